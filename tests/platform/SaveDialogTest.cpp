// The save dialog of the real dialogs (Qt's own widget dialog): a name that holds a file already
// is taken only after the user has said to replace it.
#include "platform/widgets/SaveDialog.h"
#include "platform/widgets/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace tarvel;

namespace {

// Runs step on the modal widget of type T once it is up.
template <typename T> void whenUp(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            step(widget);
        }
    });
    timer->start();
}

} // namespace

TEST(SaveDialog, AnExistingFileIsReplacedOnlyAfterTheUserSaysSo)
{
    std::unique_ptr<platform::Dialogs> recording = platform::setDialogs(nullptr);
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("客户资料.csv"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    QWidget owner;
    platform::SaveDialog dialog(&owner);

    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        dialog.setFileName(existing);
        QString asked;
        whenUp<QFileDialog>([&](QFileDialog* files) {
            whenUp<QMessageBox>([&, files](QMessageBox* question) {
                asked = question->text();
                question->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                // Kept: the dialog stays up for another name, and is cancelled here.
                if (!replace) {
                    QTimer::singleShot(50, files, &QFileDialog::reject);
                }
            });
            // Through QDialog, where accept() is public: the file dialog's own runs.
            static_cast<QDialog*>(files)->accept();
        });
        const bool chosen = dialog.execute();
        EXPECT_TRUE(asked.contains(QStringLiteral("客户资料.csv"))) << asked.toStdString();
        EXPECT_EQ(chosen, replace);
        if (replace) {
            EXPECT_EQ(dialog.fileName(), existing);
        }
    }
    platform::setDialogs(std::move(recording));
}
