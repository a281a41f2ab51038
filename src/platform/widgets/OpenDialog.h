// The file open dialog of a window: execute() asks for files to read and fileNames() then
// holds the user's choice. The dialog itself goes through the dialog interface.
#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

namespace tarvel::platform {

class OpenDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenDialog(QWidget* owner);

    QStringList fileNames() const { return m_fileNames; }

    // Shows the dialog; true and the chosen files in fileNames() when the user accepts, false
    // when the user cancels.
    bool execute();

private:
    QWidget* m_owner;
    QStringList m_fileNames;
};

} // namespace tarvel::platform
