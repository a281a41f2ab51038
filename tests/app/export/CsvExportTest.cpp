// "csv" on the real main window: the exact bytes of the file, replacing an existing file (a link
// at its name kept), a file that cannot be written, a real CSV reader's view of the file, and
// the list cleared while the export lets messages through.
#include "ExportWindow.h"
#include "app/export/FinishingMessage.h"
#include "platform/widgets/LineMemo.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QProcess>

using namespace tarvel;
using exporttest::fixture;
using exporttest::readBytes;
using platform::gbk::fromUtf8;
using platform::gbk::toUtf8;

namespace {

// One list row: the number goes to addRow as the item's caption and the other three texts as its
// sub-texts, all written here in UTF-8.
struct Row {
    const char* number;
    const char* sec;
    const char* city;
    const char* type;
};

// The lists whose files are kept byte for byte in the test data.
const struct FixtureCase {
    // Name of the expected file under the test data's export folder, read back by fixture(); the
    // written file takes the same name in the test's folder.
    const char* fixture;
    // Rows put in the list before the export; an empty vector leaves only the header line, as in
    // "empty.csv".
    std::vector<Row> rows;
} kFixtureCases[] = {
    {"empty.csv", {}},
    {"one_row.csv", {{"13800138000", "北京", "北京", "中国移动"}}},
    {"comma_removed.csv", {{"13912345678", "广,东", "深,,圳,", "移动,GSM"}}},
    {"quote_doubled.csv", {{"13912345678", "say \"hi\"", "\"", "全球通"}}},
    {"empty_text.csv", {{"13912345678", "", " ", ""}}},
};

// Adds to the export window the checks and helpers the CSV tests share: the finishing box,
// refilling the list between cases, and the UTF-8 command.
class CsvExport : public exporttest::ExportWindow {
protected:
    // The box the writer ends with: the finishing message, ownerless, information icon.
    void expectFinishingBox(const testsupport::RecordedBox& box)
    {
        // Every successful export ends with one box of this kind; hadOwner false means the box was
        // shown with no owner window.
        EXPECT_EQ(box.kind, testsupport::RecordedBox::Kind::MessageBox);
        EXPECT_EQ(box.caption, "ListView2csv");
        EXPECT_EQ(box.text, exporting::finishingMessage());
        EXPECT_EQ(box.icon, platform::MessageIcon::Information);
        EXPECT_FALSE(box.hadOwner);
    }

    // An empty list, no boxes and nothing opened, then rows.
    void fillList(const std::vector<Row>& rows)
    {
        // Clearing the list, the recorded boxes and the opened names lets a loop assert "exactly
        // one box, one open" for each case on its own.
        list().clear();
        dialogs->boxes.clear();
        dialogs->opened.clear();
        for (const Row& r : rows) {
            addRow(r.number, r.sec, r.city, r.type);
        }
    }

    // 导出 CSV (UTF-8) from the result list's context menu, the dialog answering answer.
    void exportUtf8(const QString& answer)
    {
        // The UTF-8 command is reached through the list's actions, matched by its visible text; if
        // two actions carried that text, the last one found would be used.
        QAction* command = nullptr;
        for (QAction* action : form->LVUsers->actions()) {
            if (action->text() == QStringLiteral("导出 CSV (UTF-8)")) {
                command = action;
            }
        }
        // A missing command fails the test and leaves this helper before any answer is queued or
        // anything is triggered.
        ASSERT_NE(command, nullptr);
        // The command opens the same save dialog as the buttons, so its answer is queued the way
        // exportWith queues one.
        dialogs->saveAnswers = {answer};
        command->trigger();
    }
};

// Parses the file with Python's csv module reading the encoding given (Python's name); every
// record as UTF-8 texts.
std::vector<std::vector<std::string>> readWithPythonCsv(const QString& path,
                                                        const QString& encoding = QStringLiteral("gbk"))
{
    // newline='' is what the csv module needs to keep a CR or LF inside a quoted field, and
    // strict=True turns bad quoting into an exception, so a malformed file gives a non-zero exit
    // code rather than odd records.
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                                          "    json.dump(list(csv.reader(f, strict=True)), sys.stdout)\n");
    QProcess python;
    // The path becomes sys.argv[1] and the encoding sys.argv[2] of the script run with -c.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, encoding});
    EXPECT_TRUE(python.waitForFinished(30000));
    // On failure Python's error text is printed with the exit code, which shows the line csv could
    // not read.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<std::vector<std::string>> records;
    // Output that is not JSON gives a null document whose array() is empty, so records stays empty
    // and the caller's comparison fails instead of crashing.
    for (const QJsonValue& record : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        std::vector<std::string> fields;
        for (const QJsonValue& field : record.toArray()) {
            // toStdString yields UTF-8, so the records compare directly with UTF-8 literals.
            fields.push_back(field.toString().toStdString());
        }
        records.push_back(fields);
    }
    return records;
}

} // namespace

// Each fixture list is written through the csv button and compared with its stored file byte for
// byte, so quoting, separators, line ends and GBK encoding are all pinned at once.
TEST_F(CsvExport, WritesTheListByteForByte)
{
    for (const FixtureCase& c : kFixtureCases) {
        SCOPED_TRACE(c.fixture);
        fillList(c.rows);
        const QString path = pathOf(QString::fromLatin1(c.fixture));
        exportWith(form->suiButton14, path);

        // The stored fixtures hold GBK bytes, the encoding the csv button writes.
        EXPECT_EQ(readBytes(path), fixture(c.fixture));
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        expectFinishingBox(dialogs->boxes[0]);
        // The shell is asked to open exactly the path the dialog answered, once.
        EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
    }
}

// After setTag(1) and sort() the list holds the rows as 安徽, 江苏, 浙江, neither the order they were
// added in nor the order of their numbers; the file must follow that order.
TEST_F(CsvExport, WritesRowsInTheListsOrderAfterAHeaderClick)
{
    addRow("13900000002", "浙江", "杭州", "联通");
    addRow("13900000001", "江苏", "南京", "移动");
    addRow("13900000003", "安徽", "合肥", "电信");
    list().setTag(1);
    list().sort();
    const QString path = pathOf(QStringLiteral("order.csv"));
    exportWith(form->suiButton14, path);
    // The header line is unquoted, every data field is quoted, lines end in CRLF, and fromUtf8
    // turns the expected text into the GBK bytes the writer produces.
    EXPECT_EQ(readBytes(path), QByteArray::fromStdString(fromUtf8("手机,省,市,类型\r\n"
                                                                  "\"13900000003\",\"安徽\",\"合肥\",\"电信\"\r\n"
                                                                  "\"13900000001\",\"江苏\",\"南京\",\"移动\"\r\n"
                                                                  "\"13900000002\",\"浙江\",\"杭州\",\"联通\"\r\n")));
}

TEST_F(CsvExport, ReplacesAnExistingFileWhole)
{
    // The old file is 4096 bytes, far longer than the header-only output, so any tail left
    // unreplaced would show in the byte comparison.
    const QString path = pathOf(QStringLiteral("old.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    // No rows were added, so the whole expected file is the header line of "empty.csv".
    exportWith(form->suiButton14, path);
    EXPECT_EQ(readBytes(path), fixture("empty.csv"));
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
}

TEST_F(CsvExport, ALinkAtTheChosenNameStaysALinkAndItsFileIsReplaced)
{
    // The export goes through a symbolic link: the link must survive, the file it points to must
    // get the new bytes, and no other entry may appear beside them.
    const QString real = pathOf(QStringLiteral("real.csv"));
    const QString link = pathOf(QStringLiteral("link.csv"));
    {
        QFile old(real);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(QFile::link(real, link));
    exportWith(form->suiButton14, link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(real), fixture("empty.csv"));
    // Hidden and system entries are listed too, so a leftover temporary or backup file of any kind
    // would break the two-name list, which QDir sorts by name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("link.csv"), QStringLiteral("real.csv")}));
    // The name opened is the link as chosen, not the file it resolves to.
    EXPECT_EQ(dialogs->opened, std::vector<QString>{link});
}

TEST_F(CsvExport, AFileThatCannotBeWrittenShowsTheErrorAndOpensNothing)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    // A path in a folder that does not exist, and the temporary folder itself, are both paths no
    // file can be written to.
    const QString cases[] = {
        pathOf(QStringLiteral("missing-folder/out.csv")),
        folder.path(), // a folder, not a file
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        // Only the boxes are cleared per case; opened stays empty across both, so one check covers
        // both cases.
        dialogs->boxes.clear();
        exportWith(form->suiButton14, path);

        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
        // The error text is GBK, so the path is converted with fromUnicode before it is searched
        // for; the full text is printed if it is missing.
        EXPECT_NE(dialogs->boxes[0].text.find(platform::gbk::fromUnicode(path)), std::string::npos)
            << dialogs->boxes[0].text;
        EXPECT_TRUE(dialogs->opened.empty());
    }
    // The writer does not create the missing folder on its way to failing.
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("missing-folder"))));
    // The window goes on: the next export works.
    const QString good = pathOf(QStringLiteral("good.csv"));
    // The one row added at the start is still listed, so the next export must equal "one_row.csv".
    exportWith(form->suiButton14, good);
    EXPECT_EQ(readBytes(good), fixture("one_row.csv"));
}

TEST_F(CsvExport, ACsvReaderGetsBackTheListLessItsCommas)
{
    // The rows mix commas, quotes, an empty text, a space and CR/LF line breaks inside fields, so
    // Python's reader sees every quoting case at once.
    addRow("13800138000", "北京", "北京", "中国移动");
    addRow("13912345678", "广,东", "深圳", "移动,GSM");
    addRow("13600000000", "say \"hi\"", "\"", "\"全球通\"");
    addRow("13700000000", "", " ", "");
    addRow("15000000000", "两行\r\n文本", "a\nb", "末尾,");
    const QString path = pathOf(QStringLiteral("客户资料.csv"));
    exportWith(form->suiButton14, path);

    std::vector<std::vector<std::string>> expected = {{"手机", "省", "市", "类型"}};
    // The expected records come from the list itself: its texts are GBK, so each is turned into
    // UTF-8, and every comma is removed, since the writer drops commas from a field instead of
    // keeping them inside quotes; "末尾," reads back as "末尾".
    for (int i = 0; i < list().count(); ++i) {
        const platform::ListItem& item = list().item(i);
        std::vector<std::string> record = {toUtf8(item.caption)};
        for (const std::string& s : item.subItems) {
            std::string text = toUtf8(s);
            std::erase(text, ',');
            record.push_back(text);
        }
        expected.push_back(record);
    }
    // The default encoding is gbk, the encoding the csv button writes.
    EXPECT_EQ(readWithPythonCsv(path), expected);

    // The UTF-8 file, read as Python reads a file that starts with a byte-order mark, gives
    // the same records.
    const QString utf8Path = pathOf(QStringLiteral("客户资料-utf8.csv"));
    // utf-8-sig makes Python drop the leading byte-order mark, so the records compare with the
    // same expected list.
    exportUtf8(utf8Path);
    EXPECT_EQ(readWithPythonCsv(utf8Path, QStringLiteral("utf-8-sig")), expected);
}

// For each fixture the UTF-8 command must write the UTF-8 byte-order mark followed by the
// fixture's GBK bytes converted to UTF-8, propose the same name as the csv button, and end like
// it.
TEST_F(CsvExport, TheUtf8CommandWritesTheSameFileInUtf8BehindAByteOrderMark)
{
    for (const FixtureCase& c : kFixtureCases) {
        SCOPED_TRACE(c.fixture);
        fillList(c.rows);
        // Cleared per case so the check sees the single name proposed for this export.
        dialogs->proposedNames.clear();
        const QString path = pathOf(QStringLiteral("utf8-") + QString::fromLatin1(c.fixture));
        exportUtf8(path);

        const QByteArray gbk = fixture(c.fixture);
        // EF BB BF is the UTF-8 byte-order mark; toUtf8 converts the whole GBK fixture, so both
        // files differ only in encoding and that prefix.
        EXPECT_EQ(readBytes(path), QByteArray("\xEF\xBB\xBF") + QByteArray::fromStdString(toUtf8(gbk.toStdString())));
        EXPECT_EQ(dialogs->proposedNames, std::vector<QString>{QStringLiteral("客户资料.csv")});
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        expectFinishingBox(dialogs->boxes[0]);
        EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
    }
    // The csv button itself still writes GBK.
    const QString gbkPath = pathOf(QStringLiteral("gbk.csv"));
    exportWith(form->suiButton14, gbkPath);
    // std::end(kFixtureCases)[-1] is the last case, "empty_text.csv", whose rows the loop left in
    // the list.
    EXPECT_EQ(readBytes(gbkPath), fixture(std::end(kFixtureCases)[-1].fixture));
}

TEST_F(CsvExport, ClearingTheListDuringTheExportEndsItCleanly)
{
    // Row 0 holds commas, so the clear runs inside the first comma's removal.
    addRow("13000000000", "广,东", "深,圳", "移,动");
    for (int i = 1; i < 200; ++i) {
        // Numbers run from 13000000001 to 13000000199.
        addRow(std::to_string(13000000000LL + i), "北京", "北京", "中国移动");
    }
    // The hook runs once, just after the dialog answers; the click is queued, so it only happens
    // when the writer lets messages through, not before the writer starts.
    dialogs->afterSaveAnswer = [this] {
        QMetaObject::invokeMethod(
            form.get(), [this] { QTest::mouseClick(form->suiButton15, Qt::LeftButton); }, Qt::QueuedConnection);
    };
    const QString path = pathOf(QStringLiteral("cleared.csv"));
    exportWith(form->suiButton14, path);

    // The click empties both the list and the memo.
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(form->Memo1->lineCount(), 0);
    // Only the first row reaches the file, its commas removed: once the list is emptied the writer
    // stops instead of reading rows that no longer exist.
    EXPECT_EQ(readBytes(path), QByteArray::fromStdString(fromUtf8("手机,省,市,类型\r\n"
                                                                  "\"13000000000\",\"广东\",\"深圳\",\"移动\"\r\n")));
    // The export still ends normally, with the finishing box and the file opened.
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    expectFinishingBox(dialogs->boxes[0]);
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
}

TEST_F(CsvExport, AFormulaOrAScriptInAnAnswerArrivesInTheSpreadsheetAsText)
{
    // The shell opens the file in a spreadsheet: a cell that starts like a formula is kept
    // as text by a leading apostrophe; markup is no formula and stays as it is.
    addRow("13800138000", "=HYPERLINK(\"http://evil.test/\",\"click\")", ",=1", "<script>alert(1)</script>");
    addRow("13900000000", "@SUM(1+1)", "-2+3", "=cmd|' /C calc'!A0");
    // A leading plus sign, tab or carriage return is treated like "=", "@" and "-" and gets the
    // apostrophe too.
    addRow("15000000000", "+86", "\tx", "\rx");
    const QString path = pathOf(QStringLiteral("hostile.csv"));
    exportWith(form->suiButton14, path);

    // Quotes inside a field are doubled and the comma between the HYPERLINK arguments is dropped
    // like any other; the markup cell starts with "<" and is written unchanged.
    EXPECT_EQ(readBytes(path), QByteArray::fromStdString(
                                   fromUtf8("手机,省,市,类型\r\n"
                                            "\"13800138000\",\"'=HYPERLINK(\"\"http://evil.test/\"\"\"\"click\"\")\","
                                            "\"'=1\",\"<script>alert(1)</script>\"\r\n"
                                            "\"13900000000\",\"'@SUM(1+1)\",\"'-2+3\",\"'=cmd|' /C calc'!A0\"\r\n"
                                            "\"15000000000\",\"'+86\",\"'\tx\",\"'\rx\"\r\n")));
    // Read back by Python, the doubled quotes are single again, the apostrophe remains part of the
    // text, and the tab and carriage return stay inside their quoted fields.
    const std::vector<std::vector<std::string>> expected = {
        {"手机", "省", "市", "类型"},
        {"13800138000", "'=HYPERLINK(\"http://evil.test/\"\"click\")", "'=1", "<script>alert(1)</script>"},
        {"13900000000", "'@SUM(1+1)", "'-2+3", "'=cmd|' /C calc'!A0"},
        {"15000000000", "'+86", "'\tx", "'\rx"},
    };
    EXPECT_EQ(readWithPythonCsv(path), expected);
}
