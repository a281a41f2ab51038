// Every modal dialog and the shell's "open" go through this interface, so tests replace
// them and never block on a window.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tarvel::platform {

enum class MessageIcon { None, Information, Warning, Error };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with one OK button; text and caption are GBK. Without an owner the
    // main window stays usable while the caller waits for the box.
    virtual void messageBox(QWidget* owner, const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // The framework's plain message: application-modal, captioned with the application
    // title, no icon, one OK button.
    virtual void showMessage(const std::string& text) = 0;
    // The application's display of an exception that escaped a handler.
    virtual void showException(const std::string& text) = 0;
    // The save dialog, proposing proposedName; nothing when the user cancels.
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& proposedName) = 0;
    // The open dialog, for choosing files to read, offering the name filters in order (the
    // first chosen at first; "Caption (*.a *.b)"); none when the user cancels. Stand-ins that
    // never open a file need not answer: by default nothing is chosen.
    virtual QStringList openFileNames(QWidget* parent, const QStringList& nameFilters)
    {
        (void)parent;
        (void)nameFilters;
        return {};
    }
    // A question captioned with the application title, with the buttons 是 and 否, 否 the
    // default; text is GBK. True for 是. Stand-ins that never ask need not answer: by
    // default the answer is the default button's.
    virtual bool askYesNo(QWidget* owner, const std::string& text)
    {
        (void)owner;
        (void)text;
        return false;
    }
    // The shell's "open" on a local file; its result is not examined.
    virtual void shellOpen(const QString& path) = 0;
};

// The dialogs in use; Qt's own until a test installs others.
Dialogs& dialogs();
// Installs dialogs and returns the ones it replaces.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> dialogs);

} // namespace tarvel::platform
