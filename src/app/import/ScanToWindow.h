// The extractor's scan into the main window: the numbers a text holds appended to the input
// list in batches, the progress in status panel 1, the window's messages let through as it goes.
#pragma once

#include "core/extract/DigitRunScanner.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvel::platform {
class LineMemo;
class StatusPanels;
} // namespace tarvel::platform

namespace tarvel::import {

class WindowOutput;

class ScanToWindow {
public:
    // Thrown out of a pass when the user asked the reading to stop; thrown once per scan.
    struct Stopped {};

    // memo and statusBar: the main window's input list and status bar; either may be gone by
    // the time the scan writes to it. GUI thread only.
    // stopRequested, asked after each pass of the window's messages, ends the scan with Stopped
    // when it says yes.
    ScanToWindow(platform::LineMemo* memo, platform::StatusPanels* statusBar, std::int32_t minDigits,
                 std::int32_t maxDigits, std::function<bool()> stopRequested = {});
    ~ScanToWindow();
    ScanToWindow(const ScanToWindow&) = delete;
    ScanToWindow& operator=(const ScanToWindow&) = delete;

    // How a text's progress is shown: "提取..." size "--" position, where the position is the
    // byte the scan examines unless position gives one of its own (where the reading of a
    // workbook stands in its archive).
    struct Progress {
        std::int64_t size = 0;
        std::function<std::int64_t()> position;
    };

    // Starts a text: its progress, and whether its numbers are held. Held numbers reach the
    // input list only at commit(), so that a text refused half way adds none; others as they
    // are found.
    void begin(const Progress& progress, bool held = false);
    // The bounded stream walk over the text read hands out.
    void scan(const core::DigitRunScanner::Reader& read);
    // Appends the numbers held, in batches with the window's messages let through between.
    void commit();
    // Drops the numbers held.
    void discard();
    // Lets the window's messages through when a pass is due, showing the last progress: for
    // work between the scan's bytes.
    void pace();
    // The numbers appended to the input list so far.
    std::uint64_t added() const;
    // Sets the status panel's text (GBK).
    void showText(const std::string& text);

private:
    std::unique_ptr<WindowOutput> m_output;
    core::DigitRunScanner m_scanner;
};

} // namespace tarvel::import
