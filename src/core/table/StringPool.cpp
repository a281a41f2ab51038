// Texts copied into 64 KiB blocks; a text longer than a quarter block gets a block of its own.
#include "StringPool.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace tarvel::core {
namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

std::size_t hashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

} // namespace

std::uint32_t StringPool::intern(std::string_view text)
{
    if (m_texts.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::bad_alloc(); // the ids are 32 bits; memory runs out long before
    }
    return m_index.intern(
        hashOf(text), [&](std::uint32_t held) { return m_texts[held] == text; },
        [&](std::uint32_t held) { return hashOf(m_texts[held]); },
        [&] {
            m_texts.push_back(store(text));
            return static_cast<std::uint32_t>(m_texts.size() - 1);
        });
}

std::string_view StringPool::store(std::string_view text)
{
    if (text.empty()) {
        return std::string_view(""); // empty, yet pointing somewhere
    }
    if (text.size() > kBlockSize / 4) {
        auto own = std::make_unique_for_overwrite<char[]>(text.size());
        std::memcpy(own.get(), text.data(), text.size());
        const std::string_view stored(own.get(), text.size());
        // The shared block stays last, so that its free end is still used.
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), std::move(own));
        return stored;
    }
    if (text.size() > m_blockLeft) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_blockLeft = kBlockSize;
    }
    char* at = m_blocks.back().get() + (kBlockSize - m_blockLeft);
    std::memcpy(at, text.data(), text.size());
    m_blockLeft -= text.size();
    return std::string_view(at, text.size());
}

} // namespace tarvel::core
