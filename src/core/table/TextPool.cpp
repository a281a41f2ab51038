// Interning in two steps: each text to its number in the string pool (NULL to a number of its
// own), then the triple of numbers to the triple's number.
#include "TextPool.h"

namespace tarvel::core {
namespace {

std::optional<std::string_view> viewOf(const std::optional<std::string>& text)
{
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

std::optional<std::string> copyOf(const std::optional<std::string_view>& text)
{
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

std::uint32_t TextPool::field(const std::optional<std::string_view>& text)
{
    // NULL takes kNull, and StringPool refuses ids past max-2, so no real text ever shares kNull.
    // An empty text is still interned, which keeps it distinct from NULL.
    return text ? m_strings.intern(*text) : kNull;
}

std::optional<std::string_view> TextPool::text(std::uint32_t field) const
{
    return field == kNull ? std::nullopt : std::optional<std::string_view>(m_strings.at(field));
}

std::uint32_t TextPool::intern(const TableTextsView& texts)
{
    const Triple triple{field(texts.sec), field(texts.city), field(texts.type)};
    const auto hashOf = [](const Triple& t) {
        // The three numbers are mixed in turn by multiply and xor, so their order counts. A triple
        // and its reordering usually hash apart.
        return (std::size_t{t.sec} * 0x100000001B3ull ^ t.city) * 0x100000001B3ull ^ t.type;
    };
    return m_index.intern(
        hashOf(triple), [&](std::uint32_t held) { return m_triples[held] == triple; },
        [&](std::uint32_t held) { return hashOf(m_triples[held]); },
        [&] {
            // A new triple's number is its index in m_triples, so view finds it by indexing alone.
            m_triples.push_back(triple);
            return static_cast<std::uint32_t>(m_triples.size() - 1);
        });
}

std::uint32_t TextPool::intern(const TableTexts& texts)
{
    return intern(TableTextsView{viewOf(texts.sec), viewOf(texts.city), viewOf(texts.type)});
}

TableTexts TextPool::at(std::uint32_t id) const
{
    const TableTextsView v = view(id);
    return TableTexts{copyOf(v.sec), copyOf(v.city), copyOf(v.type)};
}

TableTextsView TextPool::view(std::uint32_t id) const
{
    // The id is not checked, so it must come from intern on this pool.
    const Triple& t = m_triples[id];
    return TableTextsView{text(t.sec), text(t.city), text(t.type)};
}

} // namespace tarvel::core
