// Line access on a QPlainTextEdit's blocks.
#include "LineMemo.h"

#include "platform/text/Gbk.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tarvel::platform {

LineMemo::LineMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control, as in the system's memo; a list of numbers has no use
    // for a tab character.
    setTabChangesFocus(true);
}

int LineMemo::lineCount() const
{
    const QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

std::string LineMemo::line(int index) const
{
    return gbk::fromUnicode(document()->findBlockByNumber(index).text());
}

void LineMemo::deleteLine(int index)
{
    if (index < 0 || index >= lineCount()) {
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    const QTextBlock next = block.next();
    if (next.isValid()) {
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    } else {
        // The last line: take the line break before it along, unless it is the only one.
        if (block.previous().isValid()) {
            cursor.setPosition(block.position() - 1);
        }
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

std::vector<std::string> LineMemo::takeLines(int count)
{
    std::vector<std::string> lines;
    const int taken = std::min(count, lineCount());
    if (taken <= 0) {
        return lines;
    }
    lines.reserve(static_cast<std::size_t>(taken));
    QTextBlock block = document()->begin();
    for (int i = 0; i < taken; ++i, block = block.next()) {
        lines.push_back(gbk::fromUnicode(block.text()));
    }
    QTextCursor cursor(document());
    if (block.isValid()) {
        // Up to the first line left (an empty last line after a final line break included).
        cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    return lines;
}

void LineMemo::appendLine(const std::string& text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const bool endsWithEmptyLine = document()->lastBlock().length() <= 1;
    if (!endsWithEmptyLine) {
        cursor.insertBlock();
    }
    cursor.insertText(gbk::toUnicode(text));
}

void LineMemo::insertLine(int index, const std::string& text)
{
    if (index < 0) {
        index = 0;
    }
    if (index >= lineCount()) {
        appendLine(text);
        return;
    }
    QTextCursor cursor(document()->findBlockByNumber(index));
    cursor.insertText(gbk::toUnicode(text));
    cursor.insertBlock();
}

void LineMemo::clearLines()
{
    clear();
}

void LineMemo::setLines(const std::string& text)
{
    setPlainText(gbk::toUnicode(text));
}

} // namespace tarvel::platform
