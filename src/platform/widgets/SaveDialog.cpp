// Save dialog over the dialog interface.
#include "SaveDialog.h"

#include "Dialogs.h"

#include <QWidget>

namespace tarvel::platform {

SaveDialog::SaveDialog(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

bool SaveDialog::execute()
{
    // The current m_fileName is the name the dialog proposes; when nothing is chosen it stays
    // unchanged, so fileName() still holds that proposal.
    const std::optional<QString> chosen = dialogs().saveFileName(m_owner, m_fileName);
    if (!chosen) {
        return false;
    }
    m_fileName = *chosen;
    return true;
}

} // namespace tarvel::platform
