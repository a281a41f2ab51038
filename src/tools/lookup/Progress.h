// A progress bar on standard error for long runs: drawn only on a terminal, at most a few
// times a second, and wiped before anything else is printed there.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvel::tools::lookup {

// A count with its thousands set apart: "1,000,000".
std::string groupedNumber(std::uint64_t value);

class Progress {
public:
    // totalBytes 0: the input's length is unknown, and the bar shows counts only.
    Progress(bool enabled, std::uint64_t totalBytes);
    ~Progress();

    // Cheap enough to call for every key; redraws when enough time has passed.
    void update(std::uint64_t bytesDone, std::uint64_t keys)
    {
        if (m_enabled && ++m_calls % 4096 == 0) {
            maybeDraw(bytesDone, keys);
        }
    }
    // Called around a slow step (a web fetch), so the bar moves even then.
    void poke(std::uint64_t bytesDone, std::uint64_t keys)
    {
        if (m_enabled) {
            maybeDraw(bytesDone, keys);
        }
    }
    void clear();

    // Whether stderr is a terminal and the input is large enough for a bar to help.
    static bool wanted(std::uint64_t totalBytes);

private:
    void maybeDraw(std::uint64_t bytesDone, std::uint64_t keys);

    bool m_enabled;
    bool m_drawn = false;
    std::uint64_t m_totalBytes;
    std::uint64_t m_calls = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

} // namespace tarvel::tools::lookup
