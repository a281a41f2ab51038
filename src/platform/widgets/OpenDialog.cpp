// Open dialog over the dialog interface.
#include "OpenDialog.h"

#include "Dialogs.h"

#include <QWidget>

namespace tarvel::platform {

OpenDialog::OpenDialog(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

bool OpenDialog::execute()
{
    // An empty list counts as a cancel: false is returned and fileNames() keeps whatever an
    // earlier accepted call stored.
    const QStringList chosen = dialogs().openFileNames(m_owner, m_filters);
    if (chosen.isEmpty()) {
        return false;
    }
    m_fileNames = chosen;
    return true;
}

} // namespace tarvel::platform
