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

    // The name filters the dialog offers, in order, the first chosen at first: "Caption (*.a
    // *.b)" each. None offers every file.
    void setFilters(const QStringList& filters) { m_filters = filters; }
    QStringList filters() const { return m_filters; }

    // Shows the dialog; true and the chosen files in fileNames() when the user accepts, false
    // when the user cancels.
    bool execute();

private:
    QWidget* m_owner;
    QStringList m_filters;
    QStringList m_fileNames;
};

} // namespace tarvel::platform
