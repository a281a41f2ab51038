// Reading with read(2) in 1 MiB blocks; a line that spans two blocks is carried over, up to the
// longest line handed on.
#include "InputFiles.h"

#include "core/extract/FileText.h"
#include "tools/ExitStatus.h"
#include "tools/ToolFailure.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::tools::lookup {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::lookup::InputFiles)
};

// Reads up to size bytes; 0 at the end. Throws on a read error.
std::size_t readSome(int fd, char* into, std::size_t size, const std::string& name)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw ToolFailure(tools::kExitIo, systemReason(name, errno));
        }
    }
}

// Why a file read without --extract is not read: its lines are not the bytes the line rule
// reads, so each line would be made up. Empty for a text read as it is.
std::string notLines(core::FileText::Kind kind)
{
    switch (kind) {
    case core::FileText::Kind::Text:
        return {};
    case core::FileText::Kind::Utf16Text:
        return Texts::tr("a UTF-16 text; its numbers are read with --extract").toStdString();
    case core::FileText::Kind::Workbook:
        return Texts::tr("a spreadsheet; its numbers are read with --extract").toStdString();
    case core::FileText::Kind::Document:
        return Texts::tr("a document; its numbers are read with --extract").toStdString();
    }
    return {};
}

// The same for a file that --extract refuses as well (a program, a damaged archive).
std::string notLines(const char* reason)
{
    return Texts::tr("%1; read neither as lines nor with --extract").arg(QString::fromUtf8(reason)).toStdString();
}

} // namespace

InputFiles::InputFiles(const std::vector<std::string>& names, bool toldByBytes)
{
    m_carried.reserve(kMaxLineBytes + 1);
    std::vector<std::string> all = names.empty() ? std::vector<std::string>{"-"} : names;
    bool sizesKnown = true;
    for (const std::string& name : all) {
        Input input;
        if (name == "-") {
            // Named in failure lines, in the desktop's language.
            input.name = Texts::tr("standard input").toStdString();
            input.fd = ::dup(STDIN_FILENO);
        } else {
            input.name = name;
            input.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (input.fd < 0) {
            const int error = errno;
            for (const Input& opened : m_inputs) {
                ::close(opened.fd);
            }
            throw ToolFailure(tools::kExitIo, systemReason(input.name, error));
        }
        struct stat info {};
        if (::fstat(input.fd, &info) == 0 && S_ISREG(info.st_mode)) {
            input.regular = true;
            input.size = static_cast<std::uint64_t>(info.st_size);
            m_knownSize += input.size;
        } else {
            sizesKnown = false;
        }
        if (input.regular) {
            std::string refused;
            try {
                core::FileText file = core::openFileText(input.fd);
                if (toldByBytes) {
                    input.text = std::move(file.text);
                } else {
                    refused = notLines(file.kind);
                }
            } catch (const core::WorkbookError& error) {
                refused = toldByBytes ? std::string(error.what()) : notLines(error.what());
            }
            if (!refused.empty()) {
                ::close(input.fd);
                for (const Input& opened : m_inputs) {
                    ::close(opened.fd);
                }
                throw ToolFailure(tools::kExitIo, input.name + ": " + refused);
            }
        }
        m_inputs.push_back(std::move(input));
    }
    if (!sizesKnown) {
        m_knownSize = 0;
    }
}

InputFiles::~InputFiles()
{
    for (Input& input : m_inputs) {
        // A workbook may still be reading its file on a thread of its own.
        input.text.reset();
        ::close(input.fd);
    }
}

bool InputFiles::nextChunk(char* buffer, Chunk& chunk)
{
    while (m_current < m_inputs.size()) {
        const Input& input = m_inputs[m_current];
        const std::size_t carried = m_carried.size();
        std::memcpy(buffer, m_carried.data(), carried);
        m_carried.clear();
        const std::size_t got = readSome(input.fd, buffer + carried, kBlock, input.name);
        if (got == 0) {
            // The input's end ends its last line.
            if (m_skipping) {
                ++m_longLines;
            }
            m_skipping = false;
            m_afterCr = false;
            ++m_current;
            if (carried > 0) {
                chunk = {buffer, buffer + carried, m_bytesRead};
                return true;
            }
            continue;
        }
        m_bytesRead += got;
        const char* start = buffer; // the carried line, then what was read
        const char* const end = buffer + carried + got;
        if (m_afterCr) {
            // Only set with nothing carried: the LF of a CR LF split by the block.
            m_afterCr = false;
            if (*start == '\n') {
                ++start;
            }
        }
        if (m_skipping) {
            // A line too long goes on up to its end, which may not be in this block.
            const char* p = start;
            while (p < end && *p != '\n' && *p != '\r') {
                ++p;
            }
            if (p == end) {
                continue;
            }
            ++m_longLines;
            m_skipping = false;
            if (*p == '\r') {
                if (p + 1 == end) {
                    m_afterCr = true;
                } else if (p[1] == '\n') {
                    ++p;
                }
            }
            start = p + 1;
        }
        // Cut after the last line end whose line is known to be over: a CR that ends the block
        // may be the first half of a CR LF, so it stays with the line it ends.
        const char* cut = end;
        while (cut > start && cut[-1] != '\n' && cut[-1] != '\r') {
            --cut;
        }
        if (cut == end && cut > start && cut[-1] == '\r') {
            --cut;
            while (cut > start && cut[-1] != '\n' && cut[-1] != '\r') {
                --cut;
            }
        }
        const std::size_t rest = static_cast<std::size_t>(end - cut);
        const bool restEndsInCr = rest > 0 && end[-1] == '\r';
        if (rest - (restEndsInCr ? 1 : 0) > kMaxLineBytes) {
            if (restEndsInCr) {
                // The long line ended right here.
                ++m_longLines;
                m_afterCr = true;
            } else {
                m_skipping = true;
            }
        } else {
            m_carried.assign(cut, rest);
        }
        if (cut > start) {
            chunk = {start, cut, m_bytesRead};
            return true;
        }
    }
    return false;
}

void InputFiles::forEachStream(const std::function<void(const Reader&, const Position&, std::uint64_t before)>& scan)
{
    std::uint64_t before = 0;
    for (const Input& input : m_inputs) {
        if (input.text != nullptr) {
            core::CellText& text = *input.text;
            const Reader texts = [&](char* buffer, std::size_t capacity) {
                try {
                    return text.read(buffer, capacity);
                } catch (const core::WorkbookError& error) {
                    throw ToolFailure(tools::kExitIo, input.name + ": " + error.what());
                }
            };
            scan(
                texts, [&text](std::int64_t) { return text.archivePosition(); }, before);
            before += input.size;
            continue;
        }
        std::uint64_t read = 0;
        const Reader reader = [&](char* buffer, std::size_t capacity) {
            const std::size_t got = readSome(input.fd, buffer, capacity, input.name);
            read += got;
            return got;
        };
        scan(
            reader, [](std::int64_t position) { return static_cast<std::uint64_t>(position); }, before);
        before += read;
    }
}

} // namespace tarvel::tools::lookup
