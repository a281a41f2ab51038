// The first 64 KiB are read once and looked at in turn: the zip archive's and the compound
// file's signatures, a byte-order mark, the pattern of UTF-16 text, a NUL byte.
#include "FileText.h"

#include "DocxText.h"
#include "OdfText.h"
#include "Utf16Text.h"
#include "WorkbookText.h"
#include "XlsText.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::core {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::FileText)
};

// A text holds no NUL byte: one in this many first bytes makes a file no text.
constexpr std::size_t kHeadBytes = std::size_t{64} * 1024;
// The bytes whose pattern tells UTF-16 text without a byte-order mark.
constexpr std::size_t kUtf16Sample = 4096;
constexpr std::string_view kCompoundFile = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

[[noreturn]] void refuse()
{
    throw WorkbookError(Texts::tr("not a text, spreadsheet or document file").toStdString());
}

std::string head(int fd, std::uint64_t size)
{
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw WorkbookError(QString::fromLocal8Bit(std::strerror(errno)).toStdString());
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Whether the sample looks like UTF-16 text, and which: 0 none, 1 little-endian, 2 big-endian.
// Every ASCII character of UTF-16 text has a zero byte, after it little-endian, before it
// big-endian; a CJK character seldom has one (一, U+4E00, on the other side); two zero bytes
// that make one code unit, U+0000, are no character of a text. Binary data has its zeros on
// both sides alike, and in pairs; compressed data has few. A text of CJK characters alone,
// without digits or Latin letters, may show no pattern: without a byte-order mark it is refused
// for its NUL bytes, and holds no number anyway.
int utf16Order(std::string_view bytes)
{
    const std::size_t n = std::min(bytes.size(), kUtf16Sample) / 2 * 2;
    std::size_t even = 0;
    std::size_t odd = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        const bool first = bytes[i] == '\0';
        const bool second = bytes[i + 1] == '\0';
        if (first && second) {
            return 0;
        }
        even += first ? 1 : 0;
        odd += second ? 1 : 0;
    }
    // Many zeros on one side: at least one code unit in 32, and twice those on the other.
    const std::size_t units = n / 2;
    const auto many = [units](std::size_t these, std::size_t others) {
        return these > 0 && these * 32 >= units && these >= others * 2;
    };
    return many(odd, even) ? 1 : many(even, odd) ? 2 : 0;
}

FileText archiveText(int fd, std::uint64_t size, const WorkbookLimits& limits, const std::function<void()>& pace)
{
    auto archive = std::make_unique<ZipArchive>(fd, size);
    if (archive->locate("xl/workbook.xml") >= 0) {
        return {FileText::Kind::Workbook, WorkbookText::open(std::move(archive), limits, pace)};
    }
    if (const std::optional<std::string> type = archive->head("mimetype", 128)) {
        const std::string_view name(type->data(), type->find_last_not_of(" \t\r\n") + 1);
        if (name == OdfText::kSpreadsheetType) {
            return {FileText::Kind::Workbook,
                    OdfText::open(std::move(archive), OdfText::Kind::Spreadsheet, limits, pace)};
        }
        if (name == OdfText::kTextType) {
            return {FileText::Kind::Document, OdfText::open(std::move(archive), OdfText::Kind::Text, limits, pace)};
        }
    }
    if (archive->locate("word/document.xml") >= 0) {
        return {FileText::Kind::Document, DocxText::open(std::move(archive), limits, pace)};
    }
    refuse();
}

} // namespace

FileText openFileText(int fd, const WorkbookLimits& limits, const std::function<void()>& pace)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string bytes = head(fd, size);
    if (ZipArchive::isZip(bytes.data(), bytes.size())) {
        return archiveText(fd, size, limits, pace);
    }
    if (std::string_view(bytes).substr(0, kCompoundFile.size()) == kCompoundFile) {
        if (std::unique_ptr<XlsText> book = XlsText::open(fd, limits, pace)) {
            return {FileText::Kind::Workbook, std::move(book)};
        }
        refuse();
    }
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        return {FileText::Kind::Utf16Text, std::make_unique<Utf16Text>(fd, size, 2, bytes[0] == '\xFE')};
    }
    if (const int order = utf16Order(bytes); order != 0) {
        return {FileText::Kind::Utf16Text, std::make_unique<Utf16Text>(fd, size, 0, order == 2)};
    }
    if (bytes.find('\0') != std::string::npos) {
        refuse();
    }
    return {};
}

} // namespace tarvel::core
