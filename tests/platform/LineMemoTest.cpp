// The memo seen as lines: counting, reading and deleting the top line, appending.
#include "platform/widgets/LineMemo.h"

#include <gtest/gtest.h>

using tarvel::platform::LineMemo;

// A trailing break ends the last line rather than starting a new one, so "a\n" is one line, yet
// "\n" is one empty line and "\n\n" two; empty text has none.
TEST(LineMemo, CountsLinesAsAListOfLines)
{
    const struct {
        const char* text;
        int lines;
    } cases[] = {
        {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\nb\n", 3}, {"\n", 1}, {"\n\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LineMemo memo;
        memo.setLines(c.text);
        EXPECT_EQ(memo.lineCount(), c.lines);
    }
}

TEST(LineMemo, ConsumesLinesFromTheTop)
{
    LineMemo memo;
    // Lines come back as raw bytes without their break, and the empty second line as an empty
    // string.
    memo.setLines("13800138000\n\n\xD6\xD0 86 139\nlast");
    const std::vector<std::string> expected = {"13800138000", "", "\xD6\xD0 86 139", "last"};
    for (const std::string& line : expected) {
        ASSERT_GT(memo.lineCount(), 0);
        EXPECT_EQ(memo.line(0), line);
        memo.deleteLine(0);
    }
    EXPECT_EQ(memo.lineCount(), 0);
    memo.deleteLine(0); // nothing left: nothing happens
    EXPECT_EQ(memo.lineCount(), 0);
}

// Taking lines in one edit leaves the memo as deleting them one by one from the top does.
TEST(LineMemo, TakingLinesAtOnceIsDeletingThemOneByOne)
{
    const struct {
        const char* text;
        int take;
    } cases[] = {
        {"", 3},       {"a", 1},        {"a", 5},    {"a\n", 1},        {"a\nb", 1},
        {"a\nb\n", 2}, {"a\n\nb\n", 2}, {"\n\n", 1}, {"a\nb\nc\nd", 3}, {"\xD6\xD0\nx\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " take " + std::to_string(c.take));
        LineMemo oneByOne;
        oneByOne.setLines(c.text);
        std::vector<std::string> deleted;
        // The loop stops when the memo is empty, so taking 5 from "a" deletes one line, and
        // takeLines must match that.
        for (int i = 0; i < c.take && oneByOne.lineCount() > 0; ++i) {
            deleted.push_back(oneByOne.line(0));
            oneByOne.deleteLine(0);
        }
        LineMemo atOnce;
        atOnce.setLines(c.text);
        // takeLines returns the removed lines top first.
        EXPECT_EQ(atOnce.takeLines(c.take), deleted);
        EXPECT_EQ(atOnce.toPlainText(), oneByOne.toPlainText());
        EXPECT_EQ(atOnce.lineCount(), oneByOne.lineCount());
    }
}

// A break is added only when the text doesn't already end in one, so "a\n" gains no empty line and
// an empty memo gets no leading break.
TEST(LineMemo, AppendsAtTheEnd)
{
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "13800138000"},
        {"a", "a\n13800138000"},
        {"a\n", "a\n13800138000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        LineMemo memo;
        memo.setLines(c.before);
        memo.appendLine("13800138000");
        EXPECT_EQ(memo.toPlainText().toStdString(), c.after);
    }
}

TEST(LineMemo, DeletesTheLastLineWithItsBreak)
{
    LineMemo memo;
    memo.setLines("a\nb");
    // Deleting the last line also drops the break before it, leaving "a" rather than "a\n".
    memo.deleteLine(1);
    EXPECT_EQ(memo.toPlainText().toStdString(), "a");
    EXPECT_EQ(memo.lineCount(), 1);
}
