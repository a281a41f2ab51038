// The export commands "csv", "excel" and "Word" on the real main window: the proposed name,
// cancel, a name without extension, the order of message and open, and an export started
// inside another.
#include "ExportWindow.h"

#include <QMetaObject>

using namespace tarvel;
using exporttest::fixture;
using exporttest::readBytes;

namespace {

class ExportCommand : public exporttest::ExportWindow {
protected:
    // Holds the trace label, the button that starts the export and the name its save dialog must
    // propose.
    struct Command {
        const char* name;
        QPushButton* button;
        QString defaultName;
    };

    std::vector<Command> commands() const
    {
        return {{"csv", form->suiButton14, QStringLiteral("客户资料.csv")},
                {"excel", form->suiButton8, QStringLiteral("客户资料.xls")},
                {"Word", form->suiButton9, QStringLiteral("客户资料.doc")}};
    }

    QStringList filesInFolder() const
    {
        // Folders count too, with . and .. left out, so a cancelled export must leave the folder
        // wholly empty.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(ExportCommand, CancelWritesNothingShowsNothingOpensNothing)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        // Cleared for each command, so each check sees only that command's proposals.
        dialogs->proposedNames.clear();
        // An empty QString answers the save dialog as a cancel.
        exportWith(c.button, QString());
        EXPECT_EQ(dialogs->proposedNames, std::vector<QString>{c.defaultName});
        EXPECT_TRUE(dialogs->boxes.empty());
        EXPECT_TRUE(dialogs->opened.empty());
        EXPECT_TRUE(filesInFolder().isEmpty());
    }
}

TEST_F(ExportCommand, TheDialogProposesTheDefaultNameEveryTime)
{
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        dialogs->proposedNames.clear();
        // The first export saves under another name. The second dialog must still propose the
        // default, not that name.
        exportWith(c.button, pathOf(QStringLiteral("其他名字")));
        exportWith(c.button, QString());
        EXPECT_EQ(dialogs->proposedNames, (std::vector<QString>{c.defaultName, c.defaultName}));
    }
}

TEST_F(ExportCommand, ANameWithoutExtensionIsUsedAsTyped)
{
    const QString path = pathOf(QStringLiteral("客户资料"));
    exportWith(form->suiButton14, path);
    // The typed name gets no .csv added.
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("客户资料")});
    EXPECT_EQ(readBytes(path), fixture("empty.csv"));
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
}

TEST_F(ExportCommand, TheFileIsCompleteWhileTheMessageIsUpAndOpenedOnlyAfterIt)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    const QString path = pathOf(QStringLiteral("one.csv"));
    QByteArray whileUp;
    // whileBoxIsUp runs while the message box is shown, so the bytes read here show the file
    // complete before the box closes.
    dialogs->whileBoxIsUp = [&] { whileUp = readBytes(path); };
    exportWith(form->suiButton14, path);

    EXPECT_EQ(whileUp, fixture("one_row.csv"));
    // The box comes first, and the file is opened only after it.
    EXPECT_EQ(dialogs->events, (std::vector<std::string>{"box ListView2csv", "open " + path.toStdString()}));
}

TEST_F(ExportCommand, AnExportStartedDuringAnotherOpensEachItsOwnFile)
{
    addRow("13800138000", "北京", "北京", "中国移动");
    const QString outer = pathOf(QStringLiteral("outer.csv"));
    const QString inner = pathOf(QStringLiteral("inner.csv"));
    // The second click arrives while the first export lets messages through; both exports
    // use the window's one save dialog.
    dialogs->afterSaveAnswer = [this] {
        // Being queued, the click runs only when the first export lets the event loop run, after
        // its save answer.
        QMetaObject::invokeMethod(
            form.get(), [this] { QTest::mouseClick(form->suiButton14, Qt::LeftButton); },
            Qt::QueuedConnection);
    };
    // Answers are used in order: the first click saves to outer, the nested one to inner.
    dialogs->saveAnswers = {outer, inner};
    QTest::mouseClick(form->suiButton14, Qt::LeftButton);

    EXPECT_EQ(readBytes(outer), fixture("one_row.csv"));
    EXPECT_EQ(readBytes(inner), fixture("one_row.csv"));
    // The inner export finishes, box and open, before the outer one shows its box.
    EXPECT_EQ(dialogs->events, (std::vector<std::string>{"box ListView2csv", "open " + inner.toStdString(),
                                                         "box ListView2csv", "open " + outer.toStdString()}));
}
