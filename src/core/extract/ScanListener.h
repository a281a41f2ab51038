// What the digit-run scan reports while it walks a text: the byte it is about to examine,
// each digit it reads inside a run, and every run of an accepted length.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvel::core {

class ScanListener {
public:
    virtual ~ScanListener() = default;

    // Before the byte at pos (of size bytes; -1 while a stream has not ended) is examined.
    virtual void examining(std::int64_t size, std::int64_t pos) = 0;
    // After each digit read inside a run.
    virtual void insideRun() = 0;
    // A run whose length is accepted, in the order of the text.
    virtual void accepted(std::string_view run) = 0;
};

} // namespace tarvel::core
