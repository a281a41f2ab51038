// A multi-line edit seen as a list of lines of GBK text: read a line, delete a line, append.
#pragma once

#include <QPlainTextEdit>

#include <string>

namespace tarvel::platform {

class LineMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LineMemo(QWidget* parent = nullptr);

    // The number of lines; a final line break does not start another line.
    int lineCount() const;
    std::string line(int index) const;
    void deleteLine(int index);
    void appendLine(const std::string& text);
    void clearLines();
    void setLines(const std::string& text);
};

} // namespace tarvel::platform
