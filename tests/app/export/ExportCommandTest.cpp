// The export commands "csv", "excel" and "Word" on the real main window: the proposed name,
// cancel, a name without extension, names GBK cannot spell, the order of message and open, and
// an export started inside another.
#include "ExportWindow.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>

using namespace tarvel;
using exporttest::fixture;
using exporttest::readBytes;

namespace {

// Runs the same checks over the three export buttons; each Command pairs a button with the name
// its save dialog must propose.
class ExportCommand : public exporttest::ExportWindow {
protected:
    struct Command {
        const char* name;
        QPushButton* button;
        QString defaultName;
    };

    std::vector<Command> commands() const
    {
        // The three names share a stem and differ in extension: .csv, .xls and .doc.
        return {{"csv", form->suiButton14, QStringLiteral("客户资料.csv")},
                {"excel", form->suiButton8, QStringLiteral("客户资料.xls")},
                {"Word", form->suiButton9, QStringLiteral("客户资料.doc")}};
    }

    QStringList filesInFolder() const
    {
        // Folders count as well as files, so a folder created by an export would also make the
        // folder non-empty.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

} // namespace

// A null answer cancels the dialog; with a row listed, no button may write, show a box or open
// anything, yet each must still have proposed its default name.
TEST_F(ExportCommand, CancelWritesNothingShowsNothingOpensNothing)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        dialogs->proposedNames.clear();
        exportWith(c.button, QString());
        EXPECT_EQ(dialogs->proposedNames, std::vector<QString>{c.defaultName});
        EXPECT_TRUE(dialogs->boxes.empty());
        EXPECT_TRUE(dialogs->opened.empty());
        EXPECT_TRUE(filesInFolder().isEmpty());
    }
}

// The first export answers another name and writes it; the second dialog must still propose the
// default, not the name just used.
TEST_F(ExportCommand, TheDialogProposesTheDefaultNameEveryTime)
{
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        dialogs->proposedNames.clear();
        exportWith(c.button, pathOf(QStringLiteral("其他名字")));
        exportWith(c.button, QString());
        // Two exports, two proposals, both the default name.
        EXPECT_EQ(dialogs->proposedNames, (std::vector<QString>{c.defaultName, c.defaultName}));
    }
}

// No extension is appended: the folder holds exactly the name typed, and the empty list gives the
// header-only file.
TEST_F(ExportCommand, ANameWithoutExtensionIsUsedAsTyped)
{
    const QString path = pathOf(QStringLiteral("客户资料"));
    exportWith(form->suiButton14, path);
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("客户资料")});
    EXPECT_EQ(readBytes(path), fixture("empty.csv"));
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
}

// While the finishing box is up the file must already hold all its bytes, and the shell may open
// it only after the box is closed.
TEST_F(ExportCommand, TheFileIsCompleteWhileTheMessageIsUpAndOpenedOnlyAfterIt)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    const QString path = pathOf(QStringLiteral("one.csv"));
    QByteArray whileUp;
    // The hook reads the file from inside the message box call, so whileUp is what a user would
    // find while the box is still showing.
    dialogs->whileBoxIsUp = [&] { whileUp = readBytes(path); };
    exportWith(form->suiButton14, path);

    EXPECT_EQ(whileUp, fixture("one_row.csv"));
    // OrderedDialogs logs "box " plus the caption and "open " plus the path in the order they
    // happen.
    EXPECT_EQ(dialogs->events, (std::vector<std::string>{"box ListView2csv", "open " + path.toStdString()}));
}

// The second click runs inside the first export; the inner export ends first, with its own box and
// its own file opened, then the outer one ends and opens its own name.
TEST_F(ExportCommand, AnExportStartedDuringAnotherOpensEachItsOwnFile)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    const QString outer = pathOf(QStringLiteral("outer.csv"));
    const QString inner = pathOf(QStringLiteral("inner.csv"));
    // The second click arrives while the first export lets messages through; both exports
    // use the window's one save dialog.
    dialogs->afterSaveAnswer = [this] {
        QMetaObject::invokeMethod(
            form.get(), [this] { QTest::mouseClick(form->suiButton14, Qt::LeftButton); }, Qt::QueuedConnection);
    };
    // The first dialog answers outer, the second, nested one answers inner.
    dialogs->saveAnswers = {outer, inner};
    // A direct click, because exportWith would replace the two queued answers with one.
    QTest::mouseClick(form->suiButton14, Qt::LeftButton);

    EXPECT_EQ(readBytes(outer), fixture("one_row.csv"));
    EXPECT_EQ(readBytes(inner), fixture("one_row.csv"));
    EXPECT_EQ(dialogs->events, (std::vector<std::string>{"box ListView2csv", "open " + inner.toStdString(),
                                                         "box ListView2csv", "open " + outer.toStdString()}));
}

// For each command, names inside and outside GBK, with and without a subfolder, must give exactly
// one file at the very name chosen, starting as its format does.
TEST_F(ExportCommand, EachFileIsWrittenAndOpenedUnderTheNameChosenWhateverItsCharacters)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    const struct {
        const char* command;
        QPushButton* button;
        const char* name; // inside and outside GBK, in the name and in the folder
        const char* caption;
        QByteArray begins;
    } cases[] = {
        {"csv", form->suiButton14, "客户资料.csv", "ListView2csv", fixture("one_row.csv")},
        {"csv", form->suiButton14, "kunden_ö.csv", "ListView2csv", fixture("one_row.csv")},
        {"csv", form->suiButton14, "søren/mañana 😀.csv", "ListView2csv", fixture("one_row.csv")},
        {"excel", form->suiButton8, "客户资料.xls", "ListView2Excel", QByteArray("PK\x03\x04")},
        {"excel", form->suiButton8, "kunden_ö.xls", "ListView2Excel", QByteArray("PK\x03\x04")},
        {"excel", form->suiButton8, "测试/søren.xls", "ListView2Excel", QByteArray("PK\x03\x04")},
        {"Word", form->suiButton9, "客户资料.doc", "ListView2Doc", QByteArray("{\\rtf1")},
        {"Word", form->suiButton9, "kunden_ö.doc", "ListView2Doc", QByteArray("{\\rtf1")},
        {"Word", form->suiButton9, "søren/测试.doc", "ListView2Doc", QByteArray("{\\rtf1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.name);
        // A folder per case, so its listing shows this export alone.
        const QString caseFolder = pathOf(QString::number(&c - cases));
        const QString path = caseFolder + u'/' + QString::fromUtf8(c.name);
        // A name holding "/" needs its subfolder made beforehand; the writer is handed a folder
        // that exists.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        dialogs->boxes.clear();
        dialogs->opened.clear();
        exportWith(c.button, path);

        EXPECT_TRUE(readBytes(path).startsWith(c.begins));
        QStringList written;
        // Files are collected from every subfolder, so a file written under any other spelling of
        // the name would appear beside the expected one.
        QDirIterator files(caseFolder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            written << files.next();
        }
        // Exactly one file, the path chosen, whatever characters it holds.
        EXPECT_EQ(written, QStringList{path});
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].caption, c.caption);
        EXPECT_EQ(dialogs->boxes[0].icon, platform::MessageIcon::Information);
        EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
    }
}
