// Distinct texts stored once each, in large blocks, and named by dense numbers: a million
// names cost their bytes and a few words each, not a heap block and a map node apiece.
#pragma once

#include "IdIndex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tarvel::core {

class StringPool {
public:
    // The number of text, added if the pool lacks it. Numbers count from 0 in the order texts
    // were first added.
    std::uint32_t intern(std::string_view text);
    // Valid as long as the pool: blocks never move. An empty text is "", never a null view.
    std::string_view at(std::uint32_t id) const { return m_texts[id]; }
    std::size_t size() const { return m_texts.size(); }

private:
    std::string_view store(std::string_view text);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockLeft = 0; // bytes free at the end of the last block
    std::vector<std::string_view> m_texts;
    IdIndex m_index;
};

} // namespace tarvel::core
