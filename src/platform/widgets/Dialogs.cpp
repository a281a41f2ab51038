// Qt's widget dialogs behind the dialog interface.
#include "Dialogs.h"

#include "Application.h"
#include "platform/text/Gbk.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace tarvel::platform {
namespace {

QMessageBox::Icon toQt(MessageIcon icon)
{
    // Any icon without a Qt counterpart, None included, falls through to NoIcon.
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

class QtDialogs final : public Dialogs {
public:
    void messageBox(QWidget* owner, const std::string& text, const std::string& caption, MessageIcon icon) override
    {
        if (owner != nullptr) {
            QMessageBox box(toQt(icon), gbk::toUnicode(caption), gbk::toUnicode(text), QMessageBox::Ok, owner);
            // exec runs its own event loop and returns once OK is pressed or the box is closed.
            box.exec();
            return;
        }
        // An ownerless box blocks only its caller: the windows stay usable meanwhile.
        QPointer<QMessageBox> box =
            new QMessageBox(toQt(icon), gbk::toUnicode(caption), gbk::toUnicode(text), QMessageBox::Ok);
        // The box deletes itself on close, and its destroyed signal ends the local loop, so the
        // call returns only once the box is gone.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        QEventLoop loop;
        QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        box->show();
        // Events keep reaching every window while this loop runs, so other handlers can run inside
        // this call.
        loop.exec();
    }

    void showMessage(const std::string& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, Application::title(), gbk::toUnicode(text), QMessageBox::Ok);
        // Application-modal: no other window takes input until OK.
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    void showException(const std::string& text) override
    {
        QMessageBox box(QMessageBox::Critical, Application::title(), gbk::toUnicode(text), QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    bool askYesNo(QWidget* owner, const std::string& text) override
    {
        QMessageBox box(QMessageBox::Question, Application::title(), gbk::toUnicode(text),
                        QMessageBox::Yes | QMessageBox::No, owner);
        // Fixed Chinese labels take the place of Qt's own button texts.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        // No is both the default and the escape button, so Esc and closing the box answer No.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    std::optional<QString> saveFileName(QWidget* parent, const QString& proposedName) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's own file dialog rather than the platform's, the same on every system.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(proposedName);
        // An accepted dialog with no file chosen counts as a cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }

    QStringList openFileNames(QWidget* parent, const QStringList& nameFilters) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // An empty list leaves the dialog's own filter in place.
        if (!nameFilters.isEmpty()) {
            dialog.setNameFilters(nameFilters);
        }
        if (dialog.exec() != QDialog::Accepted) {
            return {};
        }
        return dialog.selectedFiles();
    }

    // openUrl's success flag is dropped.
    void shellOpen(const QString& path) override { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

std::unique_ptr<Dialogs>& current()
{
    // Built on first use; setDialogs may replace it.
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
    return dialogs;
}

} // namespace

Dialogs& dialogs()
{
    return *current();
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> dialogs)
{
    std::unique_ptr<Dialogs> old = std::move(current());
    // A null argument puts Qt's dialogs back, so dialogs() always has an object to return; the
    // replaced one goes to the caller.
    current() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
    return old;
}

} // namespace tarvel::platform
