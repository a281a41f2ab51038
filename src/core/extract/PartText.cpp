// The part is opened as the reader is, and read from the first read() on.
#include "PartText.h"

#include "XmlPart.h"
#include "ZipArchive.h"

#include <algorithm>
#include <cstring>

namespace tarvel::core {
namespace {

// The most blanks one element of spaces gives: enough to part two words as the text does, where
// the count itself (any number a file states) could cost any memory.
constexpr std::uint64_t kMostBlanks = 64;

} // namespace

PartText::PartText(std::unique_ptr<ZipArchive> archive, const std::string& name, std::uint64_t limit,
                   const WorkbookLimits& limits, const std::function<void()>& pace)
    : m_archive(std::move(archive))
    , m_limits(limits)
    , m_pace(pace)
{
    m_part = std::make_unique<XmlPart>(*m_archive, name, limit, m_pace);
}

PartText::~PartText() = default;

std::size_t PartText::read(char* buffer, std::size_t capacity)
{
    while (m_outAt == m_out.size()) {
        m_out.clear();
        m_outAt = 0;
        if (m_ended) {
            return 0;
        }
        m_ended = !more();
    }
    const std::size_t n = std::min(capacity, m_out.size() - m_outAt);
    std::memcpy(buffer, m_out.data() + m_outAt, n);
    m_outAt += n;
    return n;
}

std::uint64_t PartText::archivePosition() const
{
    return m_archive->position();
}

std::uint64_t PartText::archiveSize() const
{
    return m_archive->size();
}

void PartText::setPace(std::function<void()> pace)
{
    m_pace = std::move(pace);
}

void PartText::appendText(QStringView text)
{
    if (!text.isEmpty()) {
        XmlPart::appendUtf8(m_out, text);
        m_lineOpen = true;
    }
}

void PartText::endLine()
{
    if (m_lineOpen) {
        m_out += '\n';
        m_lineOpen = false;
    }
}

void PartText::appendBlanks(std::uint64_t count)
{
    if (count > 0) {
        m_out.append(static_cast<std::size_t>(std::min(count, kMostBlanks)), ' ');
        m_lineOpen = true;
    }
}

} // namespace tarvel::core
