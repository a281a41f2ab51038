// A buffer whose pages are made present when it is made. Touching fresh pages one at a time
// costs a page fault each, and a fault is dear (about 11 µs on a virtual machine, against
// under 1 µs a page for one call that makes them all present); a run's buffers are reused
// throughout, so they pay once and all at once.
#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace tarvel::tools::lookup {

class ByteBuffer {
public:
    ByteBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ByteBuffer(std::size_t capacity)
        : m_capacity(capacity)
    {
        void* memory =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_data = static_cast<char*>(memory);
    }
    ~ByteBuffer()
    {
        if (m_data != nullptr) {
            ::munmap(m_data, m_capacity);
        }
    }
    ByteBuffer(ByteBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    char* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

private:
    char* m_data = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace tarvel::tools::lookup
