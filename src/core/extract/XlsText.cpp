// A streaming reader of the BIFF records over the compound file's stream: records are read in
// blocks of the stream and their cells' texts put out as they come, so that memory follows what
// the file holds, never what a sheet declares (DIMENSION, ROW, INDEX are not looked at): only
// the shared strings are kept, bounded as an .xlsx part is. Records that run on in CONTINUE
// records (the shared strings, a formula's long text) are read across them, the width of the
// characters given anew at each.
#include "XlsText.h"

#include "platform/archive/CompoundFile.h"
#include "platform/text/CodePage.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tarvel::core {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::XlsText)
};

// The records' numbers.
enum Record : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kBof = 0x0809,
};

constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kWorksheet = 0x0010;
constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr std::size_t kRecordMost = 4 + 0xFFFF;

std::uint16_t u16(const unsigned char* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t u32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
}

double f64(const unsigned char* at)
{
    const std::uint64_t bits = u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string text(const QString& reason)
{
    return reason.toStdString();
}

[[noreturn]] void damaged(const QString& reason)
{
    throw WorkbookError(text(Texts::tr("the workbook is damaged: %1").arg(reason)));
}

void appendInteger(std::int64_t value, std::string& out)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A number as the .xlsx reader gives one: its digits when it is whole, else nothing.
void appendNumber(double value, std::string& out)
{
    if (!std::isfinite(value)) {
        return;
    }
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        appendInteger(static_cast<std::int64_t>(value), out);
        return;
    }
    // The shortest text that gives the number back, as a spreadsheet writes it into .xlsx.
    char written[64];
    const auto result = std::to_chars(written, written + sizeof written, value);
    appendWholeNumber(std::string_view(written, static_cast<std::size_t>(result.ptr - written)), out);
}

// An RK value: a 30-bit integer or the high 32 bits of a double, either of them perhaps 100
// times the cell's value.
void appendRk(std::uint32_t rk, std::string& out)
{
    const bool hundredfold = (rk & 1) != 0;
    if ((rk & 2) != 0) {
        const std::int64_t whole = static_cast<std::int32_t>(rk) >> 2;
        if (!hundredfold) {
            appendInteger(whole, out);
        } else if (whole % 100 == 0) {
            appendInteger(whole / 100, out);
        }
        return;
    }
    double value = 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
    appendNumber(hundredfold ? value / 100 : value, out);
}

void appendUtf8(std::uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// The stream's records, read in blocks; one at a time, its body whole.
class XlsText::Records {
public:
    Records(platform::CompoundFile& file, const std::function<void()>& pace)
        : m_file(file)
        , m_pace(pace)
        , m_buffer(kBlock + kRecordMost)
    {
    }

    // The next record; false at the stream's end. Throws WorkbookError when the stream ends
    // inside a record. The body of the record before is gone.
    bool next()
    {
        if (!fill(4)) {
            if (m_end == m_at) {
                return false;
            }
            damaged(Texts::tr("the stream ends inside a record"));
        }
        m_type = u16(&m_buffer[m_at]);
        m_size = u16(&m_buffer[m_at + 2]);
        if (!fill(4 + m_size)) {
            damaged(Texts::tr("the stream ends inside a record"));
        }
        m_position = m_bufferAt + m_at;
        m_body = m_at + 4;
        m_at += 4 + m_size;
        return true;
    }

    // Whether the record after this one is a CONTINUE; the record's body is gone after it.
    bool continued() { return fill(4) && u16(&m_buffer[m_at]) == kContinue; }

    std::uint16_t type() const { return m_type; }
    std::size_t size() const { return m_size; }
    const unsigned char* body() const { return &m_buffer[m_body]; }
    // Where in the stream the record starts.
    std::uint64_t position() const { return m_position; }

    void seek(std::uint64_t offset)
    {
        m_file.seek(offset);
        m_bufferAt = std::min(offset, m_file.streamSize());
        m_at = 0;
        m_end = 0;
    }

private:
    // Whether count bytes stand unread in the buffer, reading on when they do not.
    bool fill(std::size_t count)
    {
        if (m_end - m_at >= count) {
            return true;
        }
        std::memmove(m_buffer.data(), &m_buffer[m_at], m_end - m_at);
        m_bufferAt += m_at;
        m_end -= m_at;
        m_at = 0;
        while (m_end < count) {
            std::size_t got = 0;
            try {
                got = m_file.read(reinterpret_cast<char*>(&m_buffer[m_end]), std::min(kBlock, m_buffer.size() - m_end));
            } catch (const platform::CompoundFileError& error) {
                throw WorkbookError(
                    text(Texts::tr("the compound file is damaged: %1").arg(QString::fromStdString(error.what()))));
            }
            if (m_pace) {
                m_pace();
            }
            if (got == 0) {
                return false;
            }
            m_end += got;
        }
        return true;
    }

    platform::CompoundFile& m_file;
    const std::function<void()>& m_pace;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_bufferAt = 0; // where in the stream m_buffer[0] stands
    std::size_t m_at = 0;         // the next record's header
    std::size_t m_end = 0;
    std::size_t m_body = 0;
    std::uint16_t m_type = 0;
    std::uint16_t m_size = 0;
    std::uint64_t m_position = 0;
};

// A record's body from an offset on, and the bodies of the CONTINUE records after it, as one
// run of bytes; a string's characters are read across them with the width each gives.
class XlsText::Pieces {
public:
    Pieces(Records& records, std::size_t from)
        : m_records(records)
        , m_at(records.body() + std::min(from, records.size()))
        , m_end(records.body() + records.size())
    {
    }

    bool byte(std::uint8_t& value)
    {
        if (m_at == m_end && !nextPiece()) {
            return false;
        }
        value = *m_at++;
        return true;
    }

    bool word(std::uint16_t& value)
    {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        if (!byte(low) || !byte(high)) {
            return false;
        }
        value = static_cast<std::uint16_t>(low | high << 8);
        return true;
    }

    bool dword(std::uint32_t& value)
    {
        std::uint16_t low = 0;
        std::uint16_t high = 0;
        if (!word(low) || !word(high)) {
            return false;
        }
        value = low | static_cast<std::uint32_t>(high) << 16;
        return true;
    }

    bool skip(std::uint64_t count)
    {
        while (count > 0) {
            if (m_at == m_end && !nextPiece()) {
                return false;
            }
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_end - m_at));
            m_at += n;
            count -= n;
        }
        return true;
    }

    // Appends count characters (16 bits wide or 8, the low byte of a UTF-16 unit) in UTF-8.
    // A CONTINUE record that carries on the characters starts with their width.
    bool characters(std::uint32_t count, bool wide, std::string& out)
    {
        std::uint32_t high = 0; // a high surrogate waiting for its low one
        while (count > 0) {
            if (m_at == m_end) {
                std::uint8_t flags = 0;
                if (!nextPiece() || !byte(flags)) {
                    return false;
                }
                wide = (flags & 1) != 0;
                continue;
            }
            if (!wide) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_end - m_at));
                for (std::size_t i = 0; i < n; ++i) {
                    appendUtf8(m_at[i], out);
                }
                m_at += n;
                count -= static_cast<std::uint32_t>(n);
                continue;
            }
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, (m_end - m_at) / 2));
            if (n == 0) {
                return false; // half a character before the record's end
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t unit = u16(m_at + 2 * i);
                if (unit >= 0xD800 && unit < 0xDC00) {
                    if (high != 0) {
                        appendUtf8(0xFFFD, out);
                    }
                    high = unit;
                    continue;
                }
                if (unit >= 0xDC00 && unit < 0xE000) {
                    appendUtf8(high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD, out);
                    high = 0;
                    continue;
                }
                if (high != 0) {
                    appendUtf8(0xFFFD, out);
                    high = 0;
                }
                appendUtf8(unit, out);
            }
            m_at += 2 * n;
            count -= static_cast<std::uint32_t>(n);
        }
        if (high != 0) {
            appendUtf8(0xFFFD, out);
        }
        return true;
    }

    // Bytes of the record and its CONTINUE records read so far.
    std::uint64_t bytes() const { return m_before + static_cast<std::uint64_t>(m_at - m_start); }
    bool atEnd() { return m_at == m_end && !m_records.continued(); }

private:
    bool nextPiece()
    {
        if (!m_records.continued()) {
            return false;
        }
        m_before += static_cast<std::uint64_t>(m_end - m_start);
        m_records.next();
        m_start = m_at = m_records.body();
        m_end = m_at + m_records.size();
        return true;
    }

    Records& m_records;
    const unsigned char* m_at;
    const unsigned char* m_end;
    const unsigned char* m_start = m_at;
    std::uint64_t m_before = 0;
};

XlsText::XlsText() = default;
XlsText::~XlsText() = default;

std::unique_ptr<XlsText> XlsText::open(int fd, const WorkbookLimits& limits, const std::function<void()>& pace)
{
    std::unique_ptr<platform::CompoundFile> file;
    try {
        file = platform::CompoundFile::open(fd);
        if (file == nullptr || !file->openStream({"Workbook", "Book"})) {
            return nullptr;
        }
    } catch (const platform::CompoundFileError& error) {
        throw WorkbookError(
            text(Texts::tr("the compound file is damaged: %1").arg(QString::fromStdString(error.what()))));
    }
    std::unique_ptr<XlsText> book(new XlsText);
    book->m_file = std::move(file);
    book->m_limits = limits;
    book->m_pace = pace;
    book->m_records = std::make_unique<Records>(*book->m_file, book->m_pace);
    Records& records = *book->m_records;

    if (!records.next() || records.type() != kBof || records.size() < 4 || u16(records.body() + 2) != kGlobals) {
        damaged(Texts::tr("its stream does not begin with a workbook's BOF record"));
    }
    book->m_biff8 = u16(records.body()) != kBiff5;
    int codePage = 1252;
    for (;;) {
        if (!records.next()) {
            damaged(Texts::tr("the stream ends before the workbook's globals end"));
        }
        const std::uint16_t type = records.type();
        if (type == kEof) {
            break;
        }
        if (type == kFilePass) {
            throw WorkbookError(text(Texts::tr("the workbook is protected by a password")));
        }
        if (type == kCodePage && records.size() >= 2) {
            codePage = u16(records.body());
        } else if (type == kBoundSheet && records.size() >= 6) {
            // Worksheets (and dialog sheets, which hold no cells); charts, macro sheets and
            // modules have no cells to read.
            if (records.body()[5] == 0) {
                book->m_sheets.push_back(u32(records.body()));
            }
        } else if (type == kSst && !book->m_sharedStringsAt) {
            book->m_sharedStringsAt = records.position();
        }
    }
    // Two sheets in one place would be read twice.
    std::vector<std::uint32_t> places = book->m_sheets;
    std::sort(places.begin(), places.end());
    if (std::adjacent_find(places.begin(), places.end()) != places.end()) {
        damaged(Texts::tr("its sheets overlap"));
    }
    if (!book->m_biff8) {
        book->m_codePage = std::make_unique<platform::CodePage>(codePage == 1200 ? 1252 : codePage);
    }
    return book;
}

std::uint64_t XlsText::archivePosition() const
{
    return m_file->filePosition();
}

std::uint64_t XlsText::archiveSize() const
{
    return m_file->fileSize();
}

void XlsText::setPace(std::function<void()> pace)
{
    m_pace = std::move(pace);
}

std::size_t XlsText::read(char* buffer, std::size_t capacity)
{
    while (m_outAt == m_out.size()) {
        m_out.clear();
        m_outAt = 0;
        if (!nextCells()) {
            return 0;
        }
    }
    const std::size_t n = std::min(capacity, m_out.size() - m_outAt);
    std::memcpy(buffer, m_out.data() + m_outAt, n);
    m_outAt += n;
    return n;
}

// Reads the sheets' records until a block of text is out or the last sheet has ended.
bool XlsText::nextCells()
{
    if (m_sharedStringsAt) {
        readSharedStrings();
    }
    while (m_out.size() < kBlock) {
        if (m_depth == 0) {
            if (m_nextSheet == m_sheets.size()) {
                return !m_out.empty();
            }
            startSheet(m_sheets[m_nextSheet++]);
            continue;
        }
        if (!m_records->next()) {
            damaged(Texts::tr("the stream ends inside a sheet"));
        }
        // Sheets do not share records: more records than the stream holds are sheets read
        // over and over.
        m_sheetBytes += 4 + m_records->size();
        if (m_sheetBytes > m_file->streamSize()) {
            damaged(Texts::tr("its sheets overlap"));
        }
        switch (m_records->type()) {
        case kBof:
            ++m_depth; // a chart's records inside the sheet
            break;
        case kEof:
            if (--m_depth == 0) {
                endFormula();
            }
            break;
        default:
            if (m_depth == 1) {
                cell(m_records->type());
            }
            break;
        }
    }
    return true;
}

void XlsText::startSheet(std::uint32_t position)
{
    Records& records = *m_records;
    records.seek(position);
    if (position >= m_file->streamSize() || !records.next() || records.type() != kBof || records.size() < 4) {
        damaged(Texts::tr("no sheet begins where the workbook says one does (byte %1)").arg(position));
    }
    m_sheetBytes += 4 + records.size();
    // A chart or macro sheet named as a worksheet has no cells to read.
    if (u16(records.body() + 2) == kWorksheet) {
        m_depth = 1;
    }
}

void XlsText::readSharedStrings()
{
    Records& records = *m_records;
    records.seek(*m_sharedStringsAt);
    m_sharedStringsAt.reset();
    if (!records.next() || records.type() != kSst) {
        damaged(Texts::tr("the shared strings cannot be read"));
    }
    Pieces pieces(records, 0);
    std::uint32_t total = 0;
    std::uint32_t unique = 0;
    if (!pieces.dword(total) || !pieces.dword(unique)) {
        damaged(Texts::tr("the shared strings cannot be read"));
    }
    const std::uint64_t limit = m_limits.partBytes;
    // The declared count only ends the reading; the strings are kept as they come.
    for (std::uint32_t i = 0; i < unique && !pieces.atEnd(); ++i) {
        std::uint16_t count = 0;
        std::uint8_t flags = 0;
        std::uint16_t runs = 0;
        std::uint32_t phonetic = 0;
        const bool read = pieces.word(count) && pieces.byte(flags) && ((flags & 8) == 0 || pieces.word(runs)) &&
                          ((flags & 4) == 0 || pieces.dword(phonetic)) &&
                          pieces.characters(count, (flags & 1) != 0, m_strings) &&
                          pieces.skip(std::uint64_t{runs} * 4) && pieces.skip(phonetic);
        if (!read) {
            damaged(Texts::tr("a shared string runs past the records that hold it"));
        }
        if (m_strings.size() > limit || pieces.bytes() > limit) {
            throw WorkbookError(
                text(Texts::tr("the shared strings take more than %1 MiB").arg(limit / (std::uint64_t{1024} * 1024))));
        }
        m_stringEnds.push_back(static_cast<std::uint32_t>(m_strings.size()));
    }
}

void XlsText::counted()
{
    if (++m_cells > m_limits.cells) {
        throw WorkbookError(text(Texts::tr("the workbook holds more than %L1 cells").arg(m_limits.cells)));
    }
}

// A formula whose text result did not come gives an empty line, in its place.
void XlsText::endFormula()
{
    if (m_formulaText) {
        m_out += '\n';
        m_formulaText = false;
    }
}

// The text of a LABEL, RSTRING or STRING record, from where its length stands: UTF-16 in
// BIFF8, the code page's bytes in BIFF5.
void XlsText::appendText(Pieces& pieces)
{
    std::uint16_t count = 0;
    bool read = pieces.word(count);
    if (read && m_biff8) {
        std::uint8_t flags = 0;
        read = pieces.byte(flags) && pieces.characters(count, (flags & 1) != 0, m_out);
    } else if (read) {
        std::string bytes;
        for (std::uint16_t i = 0; read && i < count; ++i) {
            std::uint8_t c = 0;
            read = pieces.byte(c);
            bytes += static_cast<char>(c);
        }
        m_codePage->appendUtf8(bytes, m_out);
    }
    if (!read) {
        damaged(Texts::tr("a text runs past its record"));
    }
}

void XlsText::cell(std::uint16_t type)
{
    const Records& records = *m_records;
    const unsigned char* body = records.body();
    const std::size_t size = records.size();
    const auto needs = [&](std::size_t bytes) {
        if (size < bytes) {
            damaged(Texts::tr("a record of type 0x%1 is too short").arg(type, 4, 16, QLatin1Char('0')));
        }
    };
    switch (type) {
    case kString: {
        if (!m_formulaText) {
            return;
        }
        m_formulaText = false;
        Pieces pieces(*m_records, 0);
        appendText(pieces);
        m_out += '\n';
        return;
    }
    case kLabelSst:
    case kLabel:
    case kRString:
    case kNumber:
    case kRk:
    case kMulRk:
    case kFormula:
    case kBoolErr:
        endFormula();
        break;
    default:
        return;
    }
    switch (type) {
    case kLabelSst: {
        needs(10);
        counted();
        const std::uint32_t index = u32(body + 6);
        if (index < m_stringEnds.size()) {
            const std::uint32_t begin = index == 0 ? 0 : m_stringEnds[index - 1];
            m_out.append(m_strings, begin, m_stringEnds[index] - begin);
        }
        break;
    }
    case kLabel:
    case kRString: {
        needs(8);
        counted();
        Pieces pieces(*m_records, 6);
        appendText(pieces);
        break;
    }
    case kNumber:
        needs(14);
        counted();
        appendNumber(f64(body + 6), m_out);
        break;
    case kRk:
        needs(10);
        counted();
        appendRk(u32(body + 6), m_out);
        break;
    case kMulRk: {
        needs(12);
        const std::size_t count = (size - 6) / 6;
        for (std::size_t i = 0; i < count; ++i) {
            counted();
            appendRk(u32(body + 6 + 6 * i), m_out);
            if (i + 1 < count) {
                m_out += '\n';
            }
        }
        break;
    }
    case kFormula:
        needs(14);
        counted();
        if (u16(body + 12) != 0xFFFF) {
            appendNumber(f64(body + 6), m_out);
        } else if (body[6] == 0) {
            m_formulaText = true; // the text comes in the STRING record that follows
            return;
        }
        break;
    case kBoolErr:
        needs(8);
        counted();
        break;
    default:
        break;
    }
    m_out += '\n';
}

} // namespace tarvel::core
