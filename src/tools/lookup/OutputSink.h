// Where the rows go: standard output or a file, written through one large buffer. A file is
// written under a temporary name and renamed over the target only when complete, so a run
// that fails leaves the old file as it was; SIGINT, SIGTERM and SIGHUP remove the temporary
// file, and the page file of a web fetch under way, before they end the process. One file
// sink at a time.
#pragma once

#include "ByteBuffer.h"
#include "LookupRun.h"

#include "core/web/WebFetch.h"
#include "platform/files/AtomicFile.h"

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::tools::lookup {

class OutputSink : public RowWriter {
public:
    // path "-" is standard output. Throws ToolFailure (I/O) when the file cannot be created.
    explicit OutputSink(const std::string& path);
    ~OutputSink() override;
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Adds rows to what is gathered; rows that do not fit are written at once, after it.
    // Throws ToolFailure (I/O).
    void writeRows(std::string_view rows) override;

    // Writes what is left and puts the file in place. Throws ToolFailure (I/O).
    void finish();

    // How messages name the output.
    const std::string& name() const { return m_name; }

private:
    // Small writes gather, so that a run that fails early has written nothing.
    static constexpr std::size_t kGather = std::size_t{64} * 1024;

    void flush();
    void writeAll(const char* data, std::size_t size);

    std::string m_name;
    // The file written under a temporary name, removed unless finish() puts it in place; none
    // when writing in place (standard output, a device, a pipe).
    std::optional<platform::AtomicFile> m_file;
    int m_fd = -1;
    bool m_ownsFd = false; // a device or a pipe opened here
    ByteBuffer m_gathered;
    std::size_t m_size = 0;
};

// The page file of the web fetch under way, removed by the same signals as the temporary
// output; hold() holds them on the calling thread until release(). One fetch at a time.
class PageFileCleanup : public core::PageFileWatch {
public:
    void hold() noexcept override;
    void release() noexcept override;
    void made(const std::string& path) noexcept override;
    void gone() noexcept override;

private:
    sigset_t m_before{};
};

} // namespace tarvel::tools::lookup
