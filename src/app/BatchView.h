// What the batch needs of the window it runs in: the input list it takes lines from and puts
// keys back on, the result list its answers go to, the two status texts, and the web switch.
// The main window gives its controls; tests give lists of their own.
#pragma once

#include "core/table/PrefixStatements.h"

#include <string>
#include <vector>

namespace tarvel::app {

class BatchView {
public:
    virtual ~BatchView() = default;

    // The lines of the input list (GBK).
    virtual int inputLineCount() const = 0;
    // Takes up to count lines off the top of the input list, in order, in one edit.
    virtual std::vector<std::string> takeInputLines(int count) = 0;
    // Puts a line back before line index; at the end when index is past the last line.
    virtual void insertInputLine(int index, const std::string& line) = 0;

    // Adds a result row in the list's three moves: append, the number (the list sorts), the texts.
    virtual void addRow(const std::string& number, const core::PrefixTexts& texts) = 0;

    // Status panel 0: "处理个数:" and the count (GBK).
    virtual void showProcessed(const std::string& text) = 0;
    // The operations panel's caption: "剩余:" and the open count (GBK).
    virtual void showPending(const std::string& text) = 0;

    // 联网查询: whether prefixes the table lacks go to the web.
    virtual bool webEnabled() const = 0;
};

} // namespace tarvel::app
