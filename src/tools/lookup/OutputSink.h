// Where the rows go: standard output or a file, written through one large buffer. A file is
// written under a temporary name and renamed over the target only when complete, so a run
// that fails leaves the old file as it was; SIGINT, SIGTERM and SIGHUP remove the temporary
// file before they end the process. One file sink at a time.
#pragma once

#include "LookupRun.h"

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

    // The buffer to append to; flushed by write() once it is large.
    std::string& buffer() { return m_buffer; }
    void flushIfFull()
    {
        if (m_buffer.size() >= kFlushAt) {
            flush();
        }
    }
    void write(std::string_view bytes)
    {
        m_buffer += bytes;
        flushIfFull();
    }
    // Adds rows to what is buffered; large rows are written at once, after it.
    void writeRows(std::string_view rows) override;

    // Writes what is left and puts the file in place. Throws ToolFailure (I/O).
    void finish();

    // How messages name the output.
    const std::string& name() const { return m_name; }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;

    void flush();
    void writeAll(const char* data, std::size_t size);

    std::string m_name;
    std::string m_target;    // the file to put in place; empty when writing in place
    std::string m_temporary; // the file being written, removed unless finish() succeeds
    int m_fd = -1;
    bool m_ownsFd = false;
    std::string m_buffer;
};

} // namespace tarvel::tools::lookup
