// A multi-line edit seen as a list of lines of GBK text: read a line, delete a line, append,
// and put a line back where it was taken from.
#pragma once

#include <QPlainTextEdit>

#include <string>
#include <vector>

namespace tarvel::platform {

class LineMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LineMemo(QWidget* parent = nullptr);

    // The number of lines; a final line break does not start another line.
    int lineCount() const;
    std::string line(int index) const;
    void deleteLine(int index);
    // Takes up to count lines off the top in one edit and returns them in order: the cost is
    // that of the lines taken, however long the list is.
    std::vector<std::string> takeLines(int count);
    void appendLine(const std::string& text);
    // Puts text in a line of its own before line index; at lineCount() (or beyond) it appends.
    void insertLine(int index, const std::string& text);
    void clearLines();
    void setLines(const std::string& text);
};

} // namespace tarvel::platform
