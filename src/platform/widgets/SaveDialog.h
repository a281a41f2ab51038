// The file save dialog of a window: a file name that execute() proposes and then holds the
// user's choice. The dialog itself goes through the dialog interface.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tarvel::platform {

class SaveDialog : public QObject {
    Q_OBJECT
public:
    explicit SaveDialog(QWidget* owner);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    // Shows the dialog proposing fileName(); true and the chosen name in fileName() when
    // the user accepts, false when the user cancels.
    bool execute();

private:
    QWidget* m_owner;
    QString m_fileName;
};

} // namespace tarvel::platform
