// The rows of a list in order, kept in chunks so that a row can be inserted or removed at
// any position without moving every row after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tarvel::platform {

template <typename T> class RowStore {
public:
    using Ptr = std::unique_ptr<T>;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T& at(std::size_t i)
    {
        const std::size_t c = chunkOf(i);
        return *m_chunks[c][i - m_starts[c]];
    }
    const T& at(std::size_t i) const
    {
        const std::size_t c = chunkOf(i);
        return *m_chunks[c][i - m_starts[c]];
    }

    void push_back(Ptr item) { insert(m_size, std::move(item)); }

    void insert(std::size_t pos, Ptr item)
    {
        if (m_chunks.empty()) {
            m_chunks.emplace_back();
            m_starts.push_back(0);
        }
        std::size_t c = pos == m_size ? m_chunks.size() - 1 : chunkOf(pos);
        auto& chunk = m_chunks[c];
        chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(pos - m_starts[c]), std::move(item));
        ++m_size;
        if (chunk.size() > kMaxChunk) {
            split(c);
        }
        restart(c);
    }

    Ptr take(std::size_t pos)
    {
        const std::size_t c = chunkOf(pos);
        auto& chunk = m_chunks[c];
        const auto it = chunk.begin() + static_cast<std::ptrdiff_t>(pos - m_starts[c]);
        Ptr item = std::move(*it);
        chunk.erase(it);
        --m_size;
        if (chunk.empty() && m_chunks.size() > 1) {
            m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(c));
            m_starts.erase(m_starts.begin() + static_cast<std::ptrdiff_t>(c));
            restart(c == 0 ? 0 : c - 1);
        } else {
            restart(c);
        }
        return item;
    }

    // Removes count rows from pos on and hands them back, first to last.
    std::vector<Ptr> take(std::size_t pos, std::size_t count)
    {
        std::vector<Ptr> taken;
        taken.reserve(count);
        for (std::size_t c = chunkOf(pos), offset = pos - m_starts[c]; taken.size() < count; ++c, offset = 0) {
            auto& chunk = m_chunks[c];
            for (std::size_t k = offset; k < chunk.size() && taken.size() < count; ++k) {
                taken.push_back(std::move(chunk[k]));
            }
        }
        erase(pos, count);
        return taken;
    }

    // Removes count rows from pos on, chunk by chunk.
    void erase(std::size_t pos, std::size_t count)
    {
        if (count == 0) {
            return;
        }
        const std::size_t first = chunkOf(pos);
        std::size_t c = first;
        std::size_t offset = pos - m_starts[c];
        while (count > 0) {
            auto& chunk = m_chunks[c];
            const std::size_t n = std::min(count, chunk.size() - offset);
            const auto from = chunk.begin() + static_cast<std::ptrdiff_t>(offset);
            chunk.erase(from, from + static_cast<std::ptrdiff_t>(n));
            count -= n;
            m_size -= n;
            if (chunk.empty() && m_chunks.size() > 1) {
                m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(c));
                m_starts.erase(m_starts.begin() + static_cast<std::ptrdiff_t>(c));
            } else {
                ++c;
            }
            offset = 0;
        }
        restart(first == 0 ? 0 : first - 1);
    }

    void clear()
    {
        m_chunks.clear();
        m_starts.clear();
        m_size = 0;
    }

    // All rows, first to last, leaving the store empty.
    std::vector<Ptr> release()
    {
        std::vector<Ptr> all;
        all.reserve(m_size);
        for (auto& chunk : m_chunks) {
            for (auto& item : chunk) {
                all.push_back(std::move(item));
            }
        }
        clear();
        return all;
    }

    // Replaces the contents with rows, first to last.
    void assign(std::vector<Ptr> rows)
    {
        clear();
        for (std::size_t i = 0; i < rows.size(); i += kMaxChunk / 2) {
            const std::size_t end = std::min(rows.size(), i + kMaxChunk / 2);
            std::vector<Ptr> chunk;
            chunk.reserve(kMaxChunk + 1);
            for (std::size_t j = i; j < end; ++j) {
                chunk.push_back(std::move(rows[j]));
            }
            m_starts.push_back(i);
            m_chunks.push_back(std::move(chunk));
        }
        m_size = rows.size();
    }

    // The first position in [0, end) whose row goes after value by less (a strict order),
    // or end: the place where a stable sort puts value among rows that are in order. The row
    // at skip, if any, is left out, as if taken from the list: the position counts without it.
    std::size_t upperBound(std::size_t end, const T& value, const std::function<bool(const T&, const T&)>& less,
                           std::size_t skip = static_cast<std::size_t>(-1)) const
    {
        std::size_t lo = 0;
        std::size_t hi = skip < end ? end - 1 : end;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (less(value, at(mid < skip ? mid : mid + 1))) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    }

private:
    static constexpr std::size_t kMaxChunk = 512;

    std::size_t chunkOf(std::size_t i) const
    {
        // The last chunk whose start is at or before i.
        std::size_t lo = 0;
        std::size_t hi = m_starts.size();
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (m_starts[mid] <= i) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    void split(std::size_t c)
    {
        auto& chunk = m_chunks[c];
        const std::size_t half = chunk.size() / 2;
        std::vector<Ptr> tail;
        tail.reserve(kMaxChunk + 1);
        for (std::size_t j = half; j < chunk.size(); ++j) {
            tail.push_back(std::move(chunk[j]));
        }
        chunk.resize(half);
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(tail));
        m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(c + 1), 0);
    }

    // Recomputes the start positions from chunk c on.
    void restart(std::size_t c)
    {
        for (std::size_t k = c; k < m_chunks.size(); ++k) {
            m_starts[k] = k == 0 ? 0 : m_starts[k - 1] + m_chunks[k - 1].size();
        }
    }

    std::vector<std::vector<Ptr>> m_chunks;
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
};

} // namespace tarvel::platform
