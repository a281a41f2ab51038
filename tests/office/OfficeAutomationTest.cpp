// The automation layer and its two servers called directly: variant kinds, the recorder, the
// ProgID table, unknown members, and what each server writes when told to save.
#include "office/Automation.h"
#include "office/RtfWriter.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvel::platform;
using namespace tarvel::office;

TEST(OfficeAutomation, VariantsDescribeTheirKindAndCoerceAsAServerWould)
{
    struct Case {
        Variant value;
        const char* described;
    };
    // Prefixes give the kind: i for integer, d for double, b for truth value, s for byte text and
    // u for UTF-16 text, shown as UTF-8 so ö appears as \xc3\xb6. A double shows 16 significant
    // digits, as in 46.15384615384615.
    const Case cases[] = {
        {Variant(1), "i:1"},
        {Variant(-4105), "i:-4105"},
        {Variant(120 / 2.6), "d:46.15384615384615"},
        {Variant(true), "b:true"},
        {Variant(std::string("\xca\xd6\xbb\xfa")), "s:\xca\xd6\xbb\xfa"},
        {Variant(std::u16string(u"kunden_\u00f6.xls")), "u:kunden_\xc3\xb6.xls"},
        {Variant(), "empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.describe(), c.described);
    }
    // True as an integer is -1, not 1.
    EXPECT_EQ(Variant(true).toInteger(), -1);
    // A whole double becomes text with neither a decimal point nor an exponent.
    EXPECT_EQ(Variant(13800138000.0).toText(), "13800138000");
    EXPECT_EQ(Variant(8).toDouble(), 8.0);
    // A UTF-16 text is a text: GBK spells what it can, and the whole text stays at hand.
    EXPECT_TRUE(Variant(std::u16string(u"\u00f6")).isText());
    // ö has no GBK spelling and becomes '?', while toUnicodeText still gives both characters.
    EXPECT_EQ(Variant(std::u16string(u"\u624b\u00f6")).toText(), "\xca\xd6?");
    EXPECT_EQ(Variant(std::u16string(u"\u624b\u00f6")).toUnicodeText(), u"\u624b\u00f6");
    // Byte text is read as GBK when widened.
    EXPECT_EQ(Variant(std::string("\xca\xd6")).toUnicodeText(), u"\u624b");
    // A text that is not a number is no integer, and a number is no object; both raise Error.
    EXPECT_THROW(Variant("x").toInteger(), Error);
    EXPECT_THROW(Variant(1).toObject(), Error);
}

TEST(OfficeAutomation, TheRecorderSeesEveryCallInOrderWithItsShape)
{
    std::vector<std::string> calls;
    // setRecorder hands back the recorder it replaces, which is put back after the block so later
    // calls reach it again.
    const Recorder previous = setRecorder([&](const Call& call) { calls.push_back(call.describe()); });
    {
        Dispatch excel = createObject("Excel.Application");
        excel.put("Visible", true);
        // getObject is recorded as "get", function as "call ... -> result", procedure as "call"
        // with no result, and put with its value.
        excel.getObject("Workbooks").function("Add", {1});
        excel.getObject("ActiveWorkbook").getObject("Sheets", {1}).getObject("Cells", {2, 3}).procedure("Select");
        excel.function("Quit");
    }
    setRecorder(previous);
    // Each step of a chain is a separate entry, in the order the steps were made.
    EXPECT_EQ(calls, (std::vector<std::string>{"put Visible(b:true)", "get Workbooks()", "call Add(i:1) -> result",
                                               "get ActiveWorkbook()", "get Sheets(i:1)", "get Cells(i:2, i:3)",
                                               "call Select()", "call Quit() -> result"}));
}

TEST(OfficeAutomation, AMemberAnObjectDoesNotHaveRaisesAnErrorNamingIt)
{
    struct Case {
        const char* progId;
        std::function<void(const Dispatch&)> call;
        const char* member;
    };
    // A null member means the call must succeed, which shows that Documents.Add gives an object.
    const Case cases[] = {
        {"Excel.Application", [](const Dispatch& app) { app.put("Visibel", true); }, "Visibel"},
        {"Excel.Application", [](const Dispatch& app) { app.getObject("Workbooks").procedure("Open"); }, "Open"},
        // A member of the other kind of call is not there either.
        {"Excel.Application", [](const Dispatch& app) { app.get("Quit"); }, "Quit"},
        {"Word.Application", [](const Dispatch& app) { app.getObject("Documents").function("Add").toObject(); },
         nullptr},
        {"Word.Application", [](const Dispatch& app) { app.getObject("Tables"); }, "Tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " " + (c.member ? c.member : "(none)"));
        const Dispatch app = createObject(c.progId);
        if (!c.member) {
            EXPECT_NO_THROW(c.call(app));
            continue;
        }
        try {
            c.call(app);
            // Reached only if the call raised nothing.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            // Matching the member inside double quotes keeps a name found within a longer word
            // from counting. The GBK message is converted for a readable failure.
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.member + "\""), std::string::npos)
                << gbk::toUtf8(error.what());
        }
    }
}

// Each member answers its own name, exactly as spelt, and only the kinds of call it is
// declared for; a name with both a get and a put answers both.
TEST(OfficeAutomation, AMemberAnswersItsExactNameInTheKindsOfCallItTakes)
{
    struct Case {
        const char* progId;
        std::function<Variant(const Dispatch&)> call;
        const char* outcome; // the result described, or the error text
    };
    // Fetches Cells(1, 1) anew on each call, so the get sees what a separate, earlier chain put.
    const auto cell = [](const Dispatch& excel) {
        return excel.getObject("ActiveWorkbook").getObject("Sheets", {1}).getObject("Cells", {1, 1});
    };
    // Names match exactly: "visible" fails where "Visible" works. Workbooks takes no put, and
    // Visible is a property, not a function. Font answers no get of Size, though Size is put on a
    // Font further below.
    const Case cases[] = {
        {"Excel.Application",
         [](const Dispatch& app) {
             app.put("Visible", true);
             return app.get("Visible");
         },
         "b:true"},
        {"Excel.Application",
         [&](const Dispatch& app) {
             cell(app).put("Value", "x");
             return cell(app).get("Value");
         },
         "s:x"},
        {"Excel.Application", [](const Dispatch& app) { return app.getObject("Workbooks").get("Count"); }, "i:1"},
        {"Excel.Application",
         [](const Dispatch& app) {
             app.put("visible", true);
             return Variant();
         },
         "对象 Application 没有成员 \"visible\"."},
        {"Excel.Application",
         [](const Dispatch& app) {
             app.put("Workbooks", 1);
             return Variant();
         },
         "对象 Application 没有成员 \"Workbooks\"."},
        {"Excel.Application", [](const Dispatch& app) { return app.function("Visible"); },
         "对象 Application 没有成员 \"Visible\"."},
        {"Excel.Application",
         [](const Dispatch& app) {
             return app.getObject("ActiveWorkbook")
                 .getObject("Sheets", {1})
                 .getObject("Cells")
                 .getObject("Font")
                 .get("Size");
         },
         "对象 Font 没有成员 \"Size\"."},
        // A column has a width but neither a value nor a height.
        {"Excel.Application",
         [](const Dispatch& app) {
             app.getObject("Columns", {1}).put("Value", "x");
             return Variant();
         },
         "对象 Range 没有成员 \"Value\"."},
        {"Excel.Application",
         [](const Dispatch& app) {
             app.getObject("Columns", {1}).put("RowHeight", 20);
             return Variant();
         },
         "对象 Range 没有成员 \"RowHeight\"."},
        {"Word.Application",
         [](const Dispatch& app) {
             app.put("Visible", true);
             return app.get("Visible");
         },
         "b:true"},
        {"Word.Application", [](const Dispatch& app) { return app.getObject("Documents").get("Count"); }, "i:1"},
        {"Word.Application", [](const Dispatch& app) { return app.getObject("Documents").function("count"); },
         "对象 Documents 没有成员 \"count\"."},
        // Range is a method of a document but a property of the selection.
        {"Word.Application", [](const Dispatch& app) { return app.getObject("ActiveDocument").get("Range"); },
         "对象 Document 没有成员 \"Range\"."},
        {"Word.Application", [](const Dispatch& app) { return app.getObject("Selection").function("Range"); },
         "对象 Selection 没有成员 \"Range\"."},
        {"Word.Application",
         [](const Dispatch& app) { return app.getObject("Selection").getObject("Font").get("Name"); },
         "对象 Font 没有成员 \"Name\"."},
        {"Word.Application", [](const Dispatch& app) { return app.get("Quit"); },
         "对象 Application 没有成员 \"Quit\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " " + c.outcome);
        const Dispatch app = createObject(c.progId);
        // Each case starts with one open workbook or document, which is why both Count cases give
        // i:1.
        if (std::string(c.progId) == "Excel.Application") {
            app.getObject("Workbooks").function("Add", {1});
        } else {
            app.getObject("Documents").function("Add");
        }
        std::string outcome;
        try {
            // A result and an error text become one string, so a case may expect either.
            outcome = c.call(app).describe();
        } catch (const Error& error) {
            // Error texts are GBK bytes, while the expected outcomes are UTF-8 literals.
            outcome = gbk::toUtf8(error.what());
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(OfficeAutomation, TheProgIdTableCanLoseAndRegainAServer)
{
    // A misspelt ProgID is refused.
    EXPECT_THROW(createObject("Excel.Applicaton"), Error);
    // unregisterProgId hands back the factory it removed, so the same server can be put back.
    Factory excel = unregisterProgId("Excel.Application");
    ASSERT_TRUE(excel);
    EXPECT_THROW(createObject("Excel.Application"), Error);
    // Removing one ProgID leaves the other registered.
    EXPECT_NO_THROW(createObject("Word.Application"));
    // Re-registering restores Excel for the tests that run later in this process.
    registerProgId("Excel.Application", excel);
    EXPECT_NO_THROW(createObject("Excel.Application"));
}

// The two servers share their application, collection and quit; each keeps its own words
// and its own rules for arguments.
TEST(OfficeAutomation, EachServerKeepsItsOwnWordsOnTheSharedMembers)
{
    struct Case {
        const char* progId;
        std::function<Variant(const Dispatch&)> call;
        const char* outcome; // the result described, or the error text
    };
    // Builds a call that quits the application and then gets member, to reach the message for a
    // server that has quit.
    const auto quitThen = [](const char* member) {
        return [member](const Dispatch& app) {
            app.procedure("Quit");
            return app.get(member);
        };
    };
    // No Add precedes these cases, so ActiveWorkbook, Selection, Columns and ActiveDocument all
    // fail for want of an open item, each server with its own text.
    const Case cases[] = {
        {"Excel.Application", [](const Dispatch& app) { return app.get("ActiveWorkbook"); },
         "没有活动的工作簿, 无法取得 \"ActiveWorkbook\"."},
        {"Excel.Application", [](const Dispatch& app) { return app.get("Selection"); },
         "没有活动的工作簿, 无法取得 \"Selection\"."},
        {"Excel.Application", [](const Dispatch& app) { return app.get("Columns", {1}); },
         "没有活动的工作簿, 无法取得 \"Columns\"."},
        {"Word.Application", [](const Dispatch& app) { return app.get("ActiveDocument"); },
         "没有打开的文档, 无法取得 \"ActiveDocument\"."},
        {"Word.Application", [](const Dispatch& app) { return app.get("Selection"); },
         "没有打开的文档, 无法取得 \"Selection\"."},
        // The argument count is checked before the active item is looked for.
        {"Excel.Application", [](const Dispatch& app) { return app.get("ActiveWorkbook", {1}); },
         "调用 Application.ActiveWorkbook 的参数无效."},
        {"Word.Application", [](const Dispatch& app) { return app.get("Visible", {1}); },
         "调用 Application.Visible 的参数无效."},
        {"Excel.Application", quitThen("Workbooks"), "Excel 已退出, 无法调用 \"Workbooks\"."},
        {"Word.Application", quitThen("Documents"), "Word 已退出, 无法调用 \"Documents\"."},
        {"Word.Application", quitThen("Visible"), "Word 已退出, 无法调用 \"Visible\"."},
        // Excel's Quit takes no arguments, Word's takes SaveChanges and more and ignores them.
        {"Excel.Application", [](const Dispatch& app) { return app.function("Quit", {false}); },
         "调用 Application.Quit 的参数无效."},
        {"Word.Application",
         [](const Dispatch& app) {
             // Word's Quit with three arguments raises nothing and returns nothing, hence "empty".
             app.getObject("Documents").procedure("Add");
             app.procedure("Quit", {false, 1, true});
             return Variant();
         },
         "empty"},
        // Excel's Add takes at most a template, Word's anything.
        {"Excel.Application",
         [](const Dispatch& app) {
             return app.getObject("Workbooks").function("Add", {1, 2});
         },
         "调用 Workbooks.Add 的参数无效."},
        {"Word.Application",
         [](const Dispatch& app) {
             const Dispatch documents = app.getObject("Documents");
             // Word's Add accepts four arguments here and none on the next line. Both add a
             // document, giving a count of 2.
             documents.procedure("Add", {"Normal", false, 0, true});
             documents.procedure("Add");
             return documents.get("Count");
         },
         "i:2"},
        {"Excel.Application",
         [](const Dispatch& app) {
             const Dispatch books = app.getObject("Workbooks");
             // Excel's Add accepts no arguments or one; the case before shows two refused.
             books.procedure("Add");
             books.procedure("Add", {1});
             return books.get("Count");
         },
         "i:2"},
        {"Word.Application", [](const Dispatch& app) { return app.getObject("Documents").get("Count", {1}); },
         "调用 Documents.Count 的参数无效."},
        // The sizes and widths each server accepts.
        {"Excel.Application",
         [](const Dispatch& app) {
             app.getObject("Workbooks").procedure("Add");
             const Dispatch font =
                 app.getObject("ActiveWorkbook").getObject("Sheets", {1}).getObject("Cells").getObject("Font");
             // The case expects an invalid-argument error naming Font.Size. 410 follows 409 here,
             // as -1 follows 255 for a column width, 409.5 follows 409 for a row height and 0.5
             // follows 1638 for a Word font size.
             font.put("Size", 409);
             font.put("Size", 410);
             return Variant();
         },
         "调用 Font.Size 的参数无效."},
        {"Excel.Application",
         [](const Dispatch& app) {
             app.getObject("Workbooks").procedure("Add");
             app.getObject("Columns", {1}).put("ColumnWidth", 255);
             app.getObject("Columns", {1}).put("ColumnWidth", -1);
             return Variant();
         },
         "调用 Range.ColumnWidth 的参数无效."},
        {"Excel.Application",
         [](const Dispatch& app) {
             app.getObject("Workbooks").procedure("Add");
             app.getObject("Rows", {1}).put("RowHeight", 409);
             app.getObject("Rows", {1}).put("RowHeight", 409.5);
             return Variant();
         },
         "调用 Range.RowHeight 的参数无效."},
        {"Word.Application",
         [](const Dispatch& app) {
             app.getObject("Documents").procedure("Add");
             app.getObject("Selection").getObject("Font").put("Size", 1638);
             app.getObject("Selection").getObject("Font").put("Size", 0.5);
             return Variant();
         },
         "调用 Font.Size 的参数无效."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " " + c.outcome);
        const Dispatch app = createObject(c.progId);
        std::string outcome;
        try {
            outcome = c.call(app).describe();
        } catch (const Error& error) {
            outcome = gbk::toUtf8(error.what());
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(OfficeAutomation, AQuitServerAnswersNoMoreCalls)
{
    const Dispatch word = createObject("Word.Application");
    word.getObject("Documents").function("Add");
    // Taken before Quit, to show that an object already in hand stops answering too.
    const Dispatch selection = word.getObject("Selection");
    word.procedure("Quit");
    EXPECT_THROW(selection.getObject("Font"), Error);
    EXPECT_THROW(word.getObject("ActiveDocument"), Error);
}

TEST(OfficeAutomation, WordCellsOutsideTheTableAndBadArgumentsRaise)
{
    const Dispatch word = createObject("Word.Application");
    word.getObject("Documents").function("Add");
    const Dispatch range = word.getObject("Selection").getObject("Range");
    const Dispatch tables = word.getObject("ActiveDocument").getObject("Tables");
    // The first argument must be a range object; an integer there is refused.
    EXPECT_THROW(tables.procedure("Add", {1, 2, 2, 1, 0}), Error); // not a range
    // A range, 2 rows and 4 columns.
    tables.procedure("Add", {range.object(), 2, 4, 1, 0});
    // The table is reached through Item(1) and wrapped from the object it returns.
    const Dispatch table(tables.function("Item", {1}).toObject());
    // Cell takes row, then column. (2, 4) lies inside the 2-by-4 table, while (3, 1) and (1, 5)
    // lie outside it.
    EXPECT_NO_THROW(table.function("Cell", {2, 4}));
    EXPECT_THROW(table.function("Cell", {3, 1}), Error);
    EXPECT_THROW(table.function("Cell", {1, 5}), Error);
    // Only one table exists, so Item(2) raises.
    EXPECT_THROW(tables.function("Item", {2}), Error);
}

TEST(OfficeAutomation, RtfEscapesTextAndFollowsThePreferredWidths)
{
    WordDocumentModel document;
    // The 8-point size is written as \fs16, since RTF gives font sizes in half points.
    document.fontName = "MS Sans Serif";
    document.fontSize = 8;
    WordDocumentModel::Table table;
    // A width kind of 3 with 240 points becomes clftsWidth3 and 4800 twips. Kind 0 becomes
    // clftsWidth1 with no width, and its cell edge comes from the third field's 150 points: 4800 +
    // 3000 = 7800.
    table.columns = {{3, 240, 100}, {0, 0, 150}};
    table.rowCount = 1;
    // 14737632 is 0xE0E0E0, which is 224 for each of red, green and blue. That makes the one
    // colour-table entry and the shading clcbpat1, and the second cell's colour adds no entry.
    // Braces and backslashes get a backslash before them.
    table.rows = {{0, {{"a{b}\\c", 14737632}, {"\xca\xd0", -16777216}}}};
    document.tables.push_back(table);
    const std::string rtf = writeRtf(document);

    // The header declares code page 936, and the font table uses charset 134.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
    EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset134 MS Sans Serif;}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\colortbl;\\red224\\green224\\blue224;}"), std::string::npos);
    // 240 points are 4800 twips; the second column keeps the 150 points the table gave it.
    EXPECT_NE(rtf.find("\\clcbpat1\\clftsWidth3\\clwWidth4800\\cellx4800\\clftsWidth1\\cellx7800"), std::string::npos);
    EXPECT_NE(rtf.find("\\fs16 a\\{b\\}\\\\c\\cell"), std::string::npos);
    // "市" is U+5E02.
    EXPECT_NE(rtf.find("\\u24066?\\cell"), std::string::npos);
    for (const char byte : rtf) {
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80u);
    }
}

TEST(OfficeAutomation, RtfNarrowsATableWiderThanThePageToItsMargins)
{
    WordDocumentModel document;
    const struct {
        const char* what;
        // Paper of 11,906 twips less two 1,800 margins leaves 8,306. For the four equal columns,
        // 19,200 twips give 2,076.5 each, written as 2077 and 2076 in turn so the edges 2077,
        // 4153, 6230 and 8306 are whole. In the uneven case, 12,000 × 8,306 / 18,000 is 5,537.3,
        // written as 5537. Widths of 4,000 and 4,306 twips sum to exactly 8,306, so nothing
        // narrows.
        std::vector<WordDocumentModel::Column> columns;
        std::string row; // the row's definition
    } cases[] = {
        // The list's four columns of 120 pixels, 240 points each: 19,200 twips on a text width
        // of 8,306.
        {"four columns of 240 points",
         {{3, 240, 0}, {3, 240, 0}, {3, 240, 0}, {3, 240, 0}},
         "\\trowd\\trgaph108\\trleft0\\clftsWidth3\\clwWidth2077\\cellx2077\\clftsWidth3\\clwWidth2076"
         "\\cellx4153\\clftsWidth3\\clwWidth2077\\cellx6230\\clftsWidth3\\clwWidth2076\\cellx8306\n"},
        // Narrowed in proportion, the width the table gave a column included.
        {"uneven columns",
         {{3, 600, 0}, {0, 0, 300}},
         "\\trowd\\trgaph108\\trleft0\\clftsWidth3\\clwWidth5537\\cellx5537\\clftsWidth1\\cellx8306\n"},
        // Columns that fit keep their widths.
        {"columns that fit",
         {{3, 200, 0}, {3, 215.3, 0}},
         "\\trowd\\trgaph108\\trleft0\\clftsWidth3\\clwWidth4000\\cellx4000\\clftsWidth3\\clwWidth4306"
         "\\cellx8306\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WordDocumentModel::Table table;
        table.columns = c.columns;
        // Two rows declared, with no row contents given.
        table.rowCount = 2;
        document.tables = {table};
        const std::string rtf = writeRtf(document);
        // The page settings follow the closing brace of the header tables.
        EXPECT_NE(rtf.find("}\n\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\n"),
                  std::string::npos);
        // Both rows, the one never written as well.
        const size_t first = rtf.find(c.row);
        ASSERT_NE(first, std::string::npos) << rtf;
        // Searching again past the first match finds the second row's identical definition.
        EXPECT_NE(rtf.find(c.row, first + 1), std::string::npos) << rtf;
    }
}

TEST(OfficeAutomation, AWordTableOfAnyNumberOfRowsCostsOnlyTheRowsWritten)
{
    const Dispatch word = createObject("Word.Application");
    word.getObject("Documents").function("Add");
    const Dispatch range = word.getObject("Selection").getObject("Range");
    const Dispatch tables = word.getObject("ActiveDocument").getObject("Tables");
    // As many rows as the argument can say, 32,767 and 50,001 among them.
    for (const int rows : {32767, 32768, 50001, 2147483647}) {
        SCOPED_TRACE(rows);
        EXPECT_NO_THROW(tables.procedure("Add", {range.object(), rows, 4, 1, 0}));
    }
    // Zero rows and 64 columns are refused.
    EXPECT_THROW(tables.procedure("Add", {range.object(), 0, 4, 1, 0}), Error);
    EXPECT_THROW(tables.procedure("Add", {range.object(), 2, 64, 1, 0}), Error);
    const Dispatch table(tables.function("Item", {4}).toObject());
    // The last cell of the largest table can be fetched and written; column 5 lies past its four.
    const Dispatch last(table.function("Cell", {2147483647, 4}).toObject());
    last.put("Range", std::string("13800138000"));
    EXPECT_THROW(table.function("Cell", {2147483647, 5}), Error);
}

TEST(OfficeAutomation, SaveAsWritesTheFileNamedEvenWhereGbkCannotSpellIt)
{
    QTemporaryDir folder;
    const struct {
        const char* progId;
        const char* name;
    } cases[] = {
        {"Excel.Application", "kunden_\u00f6.xls"},
        {"Excel.Application", "s\u00f8ren/\u5ba2\u6237\u8d44\u6599.xls"},
        {"Word.Application", "kunden_\u00f6.doc"},
        {"Word.Application", "\u6d4b\u8bd5/ma\u00f1ana \U0001F600.doc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so its listing shows this save alone.
        const QString path = folder.filePath(QString::number(&c - cases) + u'/' + QString::fromUtf8(c.name));
        // The names hold a '/', so mkpath also makes the subfolder each one names.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        const Dispatch app = createObject(c.progId);
        if (std::string_view(c.progId) == "Excel.Application") {
            app.getObject("Workbooks").function("Add", {1});
            // Excel's SaveAs is called as a function and Word's as a procedure.
            app.getObject("ActiveWorkbook").function("SaveAs", {path.toStdU16String()});
        } else {
            app.getObject("Documents").function("Add");
            app.getObject("ActiveDocument").procedure("SaveAs", {path.toStdU16String()});
        }
        EXPECT_TRUE(QFileInfo(path).isFile());
        // The folder must hold only the named file.
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    }
}

TEST(OfficeAutomation, SavingWhereNoFileCanBeMadeRaises)
{
    QTemporaryDir folder;
    // GBK bytes naming folders that do not exist.
    const std::string missing = gbk::fromUnicode(folder.filePath(QStringLiteral("no/such/folder/x.xls")));
    const Dispatch excel = createObject("Excel.Application");
    excel.getObject("Workbooks").function("Add", {1});
    EXPECT_THROW(excel.getObject("ActiveWorkbook").function("SaveAs", {missing}), Error);

    const Dispatch word = createObject("Word.Application");
    word.getObject("Documents").function("Add");
    EXPECT_THROW(word.getObject("ActiveDocument").procedure("SaveAs", {missing}), Error);
    // Neither failed save may leave a file behind.
    EXPECT_FALSE(QFile::exists(gbk::toUnicode(missing)));
}
