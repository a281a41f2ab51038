// The bar is one line rewritten in place with a carriage return.
#include "Progress.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace tarvel::tools::lookup {
namespace {

// Inputs below this finish before a bar would be worth reading.
constexpr std::uint64_t kLargeInput = 4u << 20;
constexpr auto kRedraw = std::chrono::milliseconds(200);
// Nothing is drawn in the first moments: short runs stay silent.
constexpr auto kFirstDraw = std::chrono::milliseconds(500);

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::lookup::Progress)
};

std::string counted(std::uint64_t keys)
{
    return Texts::tr("%1 numbers").arg(QString::fromStdString(groupedNumber(keys))).toStdString();
}

} // namespace

std::string groupedNumber(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

Progress::Progress(bool enabled, std::uint64_t totalBytes)
    : m_enabled(enabled)
    , m_totalBytes(totalBytes)
    , m_start(std::chrono::steady_clock::now())
{
}

Progress::~Progress()
{
    clear();
}

bool Progress::wanted(std::uint64_t totalBytes)
{
    // A pipe's length is unknown; it may be long, so it gets the counting bar.
    return ::isatty(STDERR_FILENO) == 1 && (totalBytes == 0 || totalBytes >= kLargeInput);
}

void Progress::maybeDraw(std::uint64_t bytesDone, std::uint64_t keys)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < kFirstDraw || (m_drawn && now - m_lastDraw < kRedraw)) {
        return;
    }
    m_lastDraw = now;
    m_drawn = true;
    if (m_totalBytes > 0) {
        constexpr int kWidth = 30;
        const double done = bytesDone >= m_totalBytes ? 1.0 : static_cast<double>(bytesDone) / m_totalBytes;
        const int filled = static_cast<int>(done * kWidth);
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(kWidth - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%%  %s", bar.c_str(), static_cast<int>(done * 100), counted(keys).c_str());
    } else {
        std::fprintf(stderr, "\r%s", counted(keys).c_str());
    }
    std::fflush(stderr);
}

void Progress::clear()
{
    if (m_drawn) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        m_drawn = false;
    }
}

} // namespace tarvel::tools::lookup
