// Takes the README's picture of Tarvel on a Chinese desktop: the main window after a batch, the
// save dialog of the CSV export, and an error box. Run by tools/screenshot-zh.sh on Xvfb.
#include "app/Startup.h"
#include "app/TFMain.h"
#include "platform/files/Paths.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/LineMemo.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

template <class Window> Window* shown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Window*>(window); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// The error Start shows when the program's folder holds no prefix table.
std::string startError()
{
    QTemporaryDir empty;
    tarvel::platform::overrideApplicationFolder(empty.path());
    std::string text;
    try {
        FMain->StartBatch();
    } catch (const std::exception& e) {
        text = e.what();
    }
    tarvel::platform::overrideApplicationFolder({});
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvel-screenshot-zh OUTPUT.png\n");
        return 2;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The save dialog opens in the working folder: one with a few earlier exports in it.
    QTemporaryDir exports(QDir::tempPath() + QStringLiteral("/导出-XXXXXX"));
    for (const char* name : {"客户资料.csv", "kunden_ö.xls", "søren.doc"}) {
        QFile file(exports.filePath(QString::fromUtf8(name)));
        file.open(QIODevice::WriteOnly);
    }
    QDir::setCurrent(exports.path());
    int startArgc = 1;
    bool saved = false;
    tarvel::app::run(startArgc, argv, [&] {
        QTimer::singleShot(0, FMain, [&] {
            FMain->Memo1->setLines("13800138000\n13912345678\n15088886666\n18612340000\n13307551234\n");
            FMain->StartBatch();
            QTest::qWait(3000);
            const std::string error = startError();
            // The save dialog waits for the user; the error box comes up over it, then the picture.
            QTimer::singleShot(1500, FMain, [&, error] {
                if (QFileDialog* dialog = shown<QFileDialog>()) {
                    dialog->move(230, 330);
                }
                QTimer::singleShot(500, FMain, [&] {
                    if (QMessageBox* box = shown<QMessageBox>()) {
                        box->move(720, 560);
                    }
                    QTest::qWait(1500);
                    saved = QGuiApplication::primaryScreen()->grabWindow(0).copy(195, 105, 1020, 640).save(output);
                    if (QMessageBox* box = shown<QMessageBox>()) {
                        box->accept();
                    }
                });
                tarvel::platform::dialogs().showException(error);
                if (QFileDialog* dialog = shown<QFileDialog>()) {
                    dialog->reject();
                }
            });
            FMain->suiButton14Click();
            FMain->close();
        });
    });
    std::fprintf(stderr, saved ? "saved %s\n" : "could not save %s\n", argv[1]);
    return saved ? 0 : 1;
}
