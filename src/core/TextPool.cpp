// Interning by a key that keeps NULL apart from an empty text and one field from the next.
#include "TextPool.h"

namespace tarvel::core {
namespace {

void appendField(std::string& key, const std::optional<std::string>& field)
{
    if (!field) {
        key += 'N';
        return;
    }
    key += 'T';
    key += std::to_string(field->size());
    key += ':';
    key += *field;
}

} // namespace

std::uint32_t TextPool::intern(const TableTexts& texts)
{
    std::string key;
    appendField(key, texts.sec);
    appendField(key, texts.city);
    appendField(key, texts.type);
    const auto [found, fresh] = m_ids.emplace(std::move(key), static_cast<std::uint32_t>(m_texts.size()));
    if (fresh) {
        m_texts.push_back(texts);
    }
    return found->second;
}

} // namespace tarvel::core
