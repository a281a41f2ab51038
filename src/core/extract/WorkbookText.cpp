// The archive and its parts through the shared zip and XML walk (ZipArchive, XmlPart): each
// part inflated in blocks and counted as it inflates, whatever its header says, its XML fed to
// QXmlStreamReader block by block, so that a sheet is never held whole: only the shared strings
// are kept, bounded as a part is. The shared strings are read on a thread of their own, over an
// archive of their own, while the first sheet's tokens are read: the two take about as long, and
// a sheet's cells only name the strings by number.
#include "WorkbookText.h"

#include "XmlPart.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace tarvel::core {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::WorkbookText)
};

constexpr std::size_t kInflateBlock = std::size_t{64} * 1024;
// How often the wait for the shared strings lets the window's messages through.
constexpr std::chrono::milliseconds kPaceWhileWaiting{20};
// A number's value longer than this is no number a cell holds.
constexpr std::size_t kMaxValueBytes = 64;
// The most digits a whole number may have before its point: a double ends near 1.8E308.
constexpr long kMaxWholeDigits = 309;

std::string text(const QString& reason)
{
    return reason.toStdString();
}

bool named(const QXmlStreamReader& xml, const char* name)
{
    return XmlPart::localName(xml) == QLatin1String(name);
}

// The elements of the sheets and the shared strings that give the cells' texts.
enum class Tag { Cell, Value, InlineString, Phonetic, Text, StringItem, Other };

Tag tagOf(const QXmlStreamReader& xml)
{
    const QStringView name = XmlPart::localName(xml);
    switch (name.size()) {
    case 1:
        return name[0] == u'c' ? Tag::Cell : name[0] == u'v' ? Tag::Value : name[0] == u't' ? Tag::Text : Tag::Other;
    case 2:
        return name == u"is" ? Tag::InlineString : name == u"si" ? Tag::StringItem : Tag::Other;
    case 3:
        return name == u"rPh" ? Tag::Phonetic : Tag::Other;
    default:
        return Tag::Other;
    }
}

} // namespace

// Reads the shared strings on a thread of its own, from the first call of read() on; stopped
// (at its next block) when the workbook is let go before they are in. Where no thread can be
// started, they are read at once on the caller's.
class WorkbookText::StringsLoader {
public:
    StringsLoader(int fd, std::uint64_t size, const std::string& part, const WorkbookLimits& limits)
    {
        // The thread takes none of the process's signals: a program's handler (the tool's,
        // which removes its temporary files) runs on the thread that holds them back while
        // it arms itself.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            sigdelset(&all, fault);
        }
        pthread_sigmask(SIG_BLOCK, &all, &before);
        try {
            m_thread = std::thread([this, fd, size, part, limits] { run(fd, size, part, limits); });
        } catch (const std::system_error&) {
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            run(fd, size, part, limits);
            return;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~StringsLoader()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    StringsLoader(const StringsLoader&) = delete;
    StringsLoader& operator=(const StringsLoader&) = delete;

    bool done() const { return m_done.load(std::memory_order_acquire); }

    // The strings, once they are in; pace is called now and then while they are waited for.
    // Throws what ended their reading.
    SharedStrings take(const std::function<void()>& pace)
    {
        {
            std::unique_lock lock(m_mutex);
            while (!done()) {
                if (pace) {
                    lock.unlock();
                    pace();
                    lock.lock();
                    m_ended.wait_for(lock, kPaceWhileWaiting, [this] { return done(); });
                } else {
                    m_ended.wait(lock, [this] { return done(); });
                }
            }
        }
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        return std::move(m_strings);
    }

private:
    struct Stopped {};

    void run(int fd, std::uint64_t size, const std::string& name, const WorkbookLimits& limits)
    {
        try {
            const std::function<void()> stopping = [this] {
                if (m_stop) {
                    throw Stopped{};
                }
            };
            const ZipArchive archive(fd, size);
            XmlPart part(archive, name, limits.partBytes, stopping);
            read(part);
        } catch (...) {
            m_error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_done.store(true, std::memory_order_release);
        }
        m_ended.notify_all();
    }

    void read(XmlPart& part)
    {
        int inPhonetic = 0;
        bool inText = false;
        for (QXmlStreamReader::TokenType token; (token = part.next()) != QXmlStreamReader::EndDocument;) {
            const QXmlStreamReader& xml = part.xml();
            if (token == QXmlStreamReader::StartElement) {
                const Tag tag = tagOf(xml);
                if (tag == Tag::Phonetic) {
                    ++inPhonetic;
                } else if (tag == Tag::Text) {
                    inText = inPhonetic == 0;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                const Tag tag = tagOf(xml);
                if (tag == Tag::Phonetic) {
                    --inPhonetic;
                } else if (tag == Tag::Text) {
                    inText = false;
                } else if (tag == Tag::StringItem) {
                    // The texts come from a part of at most the limit's bytes, far below 4 GiB.
                    m_strings.ends.push_back(static_cast<std::uint32_t>(m_strings.text.size()));
                }
            } else if (token == QXmlStreamReader::Characters && inText) {
                XmlPart::appendUtf8(m_strings.text, xml.text());
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::condition_variable m_ended;
    SharedStrings m_strings;
    std::exception_ptr m_error;
    std::thread m_thread;
};

namespace {

// A relationship's target as a part name: relative to the folder of the part whose
// relationships name it, or from the archive's root when it starts with "/".
std::string partName(const QString& target)
{
    const QString path = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    return QDir::cleanPath(path).toStdString();
}

// Where the relationships of xl/workbook.xml lead: the worksheets by id, and the shared strings.
struct WorkbookLinks {
    QHash<QString, std::vector<std::string>> sheets; // the part names by id, in the order given
    std::size_t sheetCount = 0;
    std::string sharedStrings;
};

// A workbook names each sheet once and cannot name more sheets than its archive holds parts:
// otherwise a small file could have one part read over and over.
[[noreturn]] void tooManySheets()
{
    throw WorkbookError(Texts::tr("the workbook names more sheets than its archive holds parts").toStdString());
}

[[noreturn]] void namedTwice(const std::string& sheet)
{
    throw WorkbookError(
        Texts::tr("the workbook names the sheet %1 more than once").arg(QString::fromStdString(sheet)).toStdString());
}

} // namespace

WorkbookText::WorkbookText() = default;
WorkbookText::~WorkbookText() = default;

std::unique_ptr<WorkbookText> WorkbookText::open(int fd, const WorkbookLimits& limits,
                                                 const std::function<void()>& pace)
{
    struct stat info {};
    char magic[4] = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::pread(fd, magic, sizeof magic, 0) != sizeof magic ||
        !ZipArchive::isZip(magic, sizeof magic)) {
        return nullptr;
    }
    auto archive = std::make_unique<ZipArchive>(fd, static_cast<std::uint64_t>(info.st_size));
    if (archive->locate("xl/workbook.xml") < 0) {
        return nullptr;
    }
    return open(std::move(archive), limits, pace);
}

std::unique_ptr<WorkbookText> WorkbookText::open(std::unique_ptr<ZipArchive> archive, const WorkbookLimits& limits,
                                                 const std::function<void()>& pace)
{
    std::unique_ptr<WorkbookText> book(new WorkbookText);
    book->m_fd = archive->fd();
    book->m_limits = limits;
    book->m_pace = pace;
    book->m_archive = std::move(archive);
    const std::uint64_t unpacked = book->m_archive->unpackedSize();
    const std::uint64_t byRatio =
        limits.textRatio != 0 && unpacked > std::numeric_limits<std::uint64_t>::max() / limits.textRatio
            ? std::numeric_limits<std::uint64_t>::max()
            : unpacked * limits.textRatio;
    book->m_byRatio = byRatio < limits.textBytes;
    book->m_mostText = std::min(byRatio, limits.textBytes);

    WorkbookLinks links;
    {
        XmlPart rels(*book->m_archive, "xl/_rels/workbook.xml.rels", limits.partBytes, book->m_pace);
        std::unordered_set<std::string> targets;
        for (QXmlStreamReader::TokenType token; (token = rels.next()) != QXmlStreamReader::EndDocument;) {
            if (token != QXmlStreamReader::StartElement || !named(rels.xml(), "Relationship")) {
                continue;
            }
            const QXmlStreamAttributes attributes = rels.xml().attributes();
            if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External")) {
                continue;
            }
            const QStringView type = attributes.value(QLatin1String("Type"));
            const QString target = attributes.value(QLatin1String("Target")).toString();
            if (type.endsWith(QLatin1String("/worksheet"))) {
                if (++links.sheetCount > book->m_archive->entries()) {
                    tooManySheets();
                }
                std::string name = partName(target);
                if (!targets.insert(name).second) {
                    namedTwice(name);
                }
                links.sheets[attributes.value(QLatin1String("Id")).toString()].push_back(std::move(name));
            } else if (type.endsWith(QLatin1String("/sharedStrings"))) {
                links.sharedStrings = partName(target);
            }
        }
    }
    {
        // The sheets in the workbook's order; a chart sheet's id leads to no worksheet.
        XmlPart workbook(*book->m_archive, "xl/workbook.xml", limits.partBytes, book->m_pace, true);
        std::unordered_set<std::string> given;
        for (QXmlStreamReader::TokenType token; (token = workbook.next()) != QXmlStreamReader::EndDocument;) {
            if (token != QXmlStreamReader::StartElement || !named(workbook.xml(), "sheet")) {
                continue;
            }
            // r:id, whichever relationships namespace the workbook uses.
            for (const QXmlStreamAttribute& attribute : workbook.xml().attributes()) {
                if (attribute.name() != QLatin1String("id") || attribute.namespaceUri().isEmpty()) {
                    continue;
                }
                const auto found = links.sheets.constFind(attribute.value().toString());
                if (found == links.sheets.cend()) {
                    continue;
                }
                for (const std::string& name : *found) {
                    if (book->m_sheets.size() == book->m_archive->entries()) {
                        tooManySheets();
                    }
                    if (!given.insert(name).second) {
                        namedTwice(name);
                    }
                    book->m_sheets.push_back(name);
                }
            }
        }
    }
    if (!links.sharedStrings.empty()) {
        // Opened once here, so that a workbook naming shared strings it cannot give is
        // refused as it is opened; read from the first read() on.
        const XmlPart strings(*book->m_archive, links.sharedStrings, limits.partBytes, book->m_pace);
        book->m_sharedStringsPart = links.sharedStrings;
    }
    return book;
}

std::uint64_t WorkbookText::archivePosition() const
{
    return m_archive->position();
}

std::uint64_t WorkbookText::archiveSize() const
{
    return m_archive->size();
}

void WorkbookText::setPace(std::function<void()> pace)
{
    m_pace = std::move(pace);
}

std::size_t WorkbookText::read(char* buffer, std::size_t capacity)
{
    while (m_outAt == m_out.size()) {
        m_out.clear();
        m_outAt = 0;
        if (!nextCellText()) {
            return 0;
        }
    }
    const std::size_t n = std::min(capacity, m_out.size() - m_outAt);
    m_given += n;
    if (m_given > m_mostText) {
        throw WorkbookError(m_byRatio
                                ? Texts::tr("the workbook gives more than %1 times the text its archive unpacks to")
                                      .arg(m_limits.textRatio)
                                      .toStdString()
                                : Texts::tr("the workbook gives more than %L1 MiB of text")
                                      .arg(m_limits.textBytes / (std::uint64_t{1024} * 1024))
                                      .toStdString());
    }
    std::memcpy(buffer, m_out.data() + m_outAt, n);
    m_outAt += n;
    return n;
}

// Reads the sheets' tokens until some text is out or the last sheet has ended.
bool WorkbookText::nextCellText()
{
    if (!m_sharedStringsPart.empty()) {
        m_loader = std::make_unique<StringsLoader>(m_fd, m_archive->size(), m_sharedStringsPart, m_limits);
        m_sharedStringsPart.clear();
        m_stringsIn = false;
    }
    while (m_out.empty()) {
        if (!m_stringsIn) {
            const std::size_t held = m_held.size() + m_heldStrings.size() * sizeof m_heldStrings.front();
            if (m_loader->done() || held >= m_limits.heldBytes) {
                takeSharedStrings();
                continue;
            }
        } else if (m_heldNext < m_heldStrings.size() || m_heldFrom < m_held.size()) {
            handOutHeld();
            continue;
        }
        if (m_part == nullptr) {
            if (m_nextSheet == m_sheets.size()) {
                if (!m_stringsIn) {
                    // A workbook whose shared strings cannot be read is refused, whether or
                    // not a cell names one.
                    takeSharedStrings();
                    continue;
                }
                return false;
            }
            m_part = std::make_unique<XmlPart>(*m_archive, m_sheets[m_nextSheet++], m_limits.partBytes, m_pace);
        }
        const QXmlStreamReader::TokenType token = m_part->next();
        const QXmlStreamReader& xml = m_part->xml();
        switch (token) {
        case QXmlStreamReader::EndDocument:
            m_part.reset();
            break;
        case QXmlStreamReader::StartElement:
            switch (tagOf(xml)) {
            case Tag::Cell: {
                if (++m_cells > m_limits.cells) {
                    throw WorkbookError(text(Texts::tr("the workbook holds more than %L1 cells").arg(m_limits.cells)));
                }
                const QStringView type = xml.attributes().value(QLatin1String("t"));
                m_type =
                    type.isEmpty() || type == QLatin1String("n") ? CellType::Number
                    : type == QLatin1String("s")                 ? CellType::SharedString
                    : type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("d")
                        ? CellType::Text
                        : CellType::None;
                m_value.clear();
                break;
            }
            case Tag::Value:
                ++m_inValue;
                break;
            case Tag::InlineString:
                ++m_inInline;
                break;
            case Tag::Phonetic:
                ++m_inPhonetic;
                break;
            case Tag::Text:
                m_inInlineText += m_inInline > 0 ? 1 : 0;
                break;
            default:
                break;
            }
            break;
        case QXmlStreamReader::EndElement:
            switch (tagOf(xml)) {
            case Tag::Cell:
                cellEnded();
                break;
            case Tag::Value:
                --m_inValue;
                break;
            case Tag::InlineString:
                --m_inInline;
                break;
            case Tag::Phonetic:
                --m_inPhonetic;
                break;
            case Tag::Text:
                m_inInlineText -= m_inInlineText > 0 ? 1 : 0;
                break;
            default:
                break;
            }
            break;
        case QXmlStreamReader::Characters:
            if (m_inPhonetic > 0) {
                break;
            }
            if (m_inInlineText > 0 || (m_inValue > 0 && m_type == CellType::Text)) {
                // A text goes out as it comes, however long.
                XmlPart::appendUtf8(m_stringsIn ? m_out : m_held, xml.text());
            } else if (m_inValue > 0 && m_value.size() <= kMaxValueBytes) {
                XmlPart::appendUtf8(m_value, xml.text());
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Puts out what a number or a shared string's index stands for, then the cell's line end.
void WorkbookText::cellEnded()
{
    std::string& out = m_stringsIn ? m_out : m_held;
    if (m_type == CellType::Number) {
        appendWholeNumber(m_value, out);
    } else if (m_type == CellType::SharedString) {
        char* end = nullptr;
        const unsigned long index = std::strtoul(m_value.c_str(), &end, 10);
        // An index past 4 Gi names no string: a part of 64 MiB holds fewer.
        if (!m_value.empty() && *end == '\0' && index <= std::numeric_limits<std::uint32_t>::max()) {
            if (m_stringsIn) {
                m_strings.append(static_cast<std::uint32_t>(index), out);
            } else {
                // The held text stays below 4 GiB: it is let out at its bound, and a cell's
                // text comes from one part; both bounds are far below that.
                m_heldStrings.emplace_back(static_cast<std::uint32_t>(m_held.size()),
                                           static_cast<std::uint32_t>(index));
            }
        }
    }
    out += '\n';
    m_type = CellType::None;
    m_value.clear();
}

// Waits for the shared strings; what was held is handed out next.
void WorkbookText::takeSharedStrings()
{
    m_strings = m_loader->take(m_pace);
    m_loader.reset();
    m_stringsIn = true;
}

// Hands out what was held while the shared strings were read, a block at a time, the strings
// in their places.
void WorkbookText::handOutHeld()
{
    while (m_out.size() < kInflateBlock && m_heldNext < m_heldStrings.size()) {
        const auto [at, index] = m_heldStrings[m_heldNext++];
        m_out.append(m_held, m_heldFrom, at - m_heldFrom);
        m_heldFrom = at;
        m_strings.append(index, m_out);
    }
    if (m_heldNext == m_heldStrings.size()) {
        m_out.append(m_held, m_heldFrom);
        std::string().swap(m_held);
        std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(m_heldStrings);
        m_heldNext = 0;
        m_heldFrom = 0;
    }
}

void WorkbookText::SharedStrings::append(std::uint32_t index, std::string& out) const
{
    if (index < ends.size()) {
        const std::uint32_t begin = index == 0 ? 0 : ends[index - 1];
        out.append(text, begin, ends[index] - begin);
    }
}

bool appendWholeNumber(std::string_view value, std::string& out)
{
    std::size_t at = 0;
    const bool negative = at < value.size() && value[at] == '-';
    if (negative || (at < value.size() && value[at] == '+')) {
        ++at;
    }
    // The significant digits, and how many of them stand before the point.
    std::string digits;
    long point = 0;
    bool seenPoint = false;
    bool any = false;
    for (; at < value.size(); ++at) {
        const char c = value[at];
        if (c >= '0' && c <= '9') {
            any = true;
            if (digits.empty() && c == '0') {
                // Leading zeros count only for the point's place.
                point -= seenPoint ? 1 : 0;
                continue;
            }
            if (digits.size() > kMaxValueBytes) {
                return false;
            }
            digits += c;
            point += seenPoint ? 0 : 1;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!any) {
        return false;
    }
    if (at < value.size()) {
        if (value[at] != 'e' && value[at] != 'E') {
            return false;
        }
        ++at;
        const bool down = at < value.size() && value[at] == '-';
        if (down || (at < value.size() && value[at] == '+')) {
            ++at;
        }
        long exponent = 0;
        const std::size_t first = at;
        for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
            exponent = std::min(exponent * 10 + (value[at] - '0'), 100000L);
        }
        if (at == first || at != value.size()) {
            return false;
        }
        point += down ? -exponent : exponent;
    }
    // Whole when no significant digit stands behind the point.
    while (!digits.empty() && digits.back() == '0' && static_cast<long>(digits.size()) > point) {
        digits.pop_back();
    }
    if (digits.empty()) {
        out += '0';
        return true;
    }
    if (static_cast<long>(digits.size()) > point || point > kMaxWholeDigits) {
        return false;
    }
    if (negative) {
        out += '-';
    }
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    return true;
}

} // namespace tarvel::core
