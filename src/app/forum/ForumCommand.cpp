// The forum command's steps.
#include "ForumCommand.h"

#include "HtmlTable.h"
#include "TFBBS.h"

#include "platform/widgets/ListModel.h"

#include <QWidget>

namespace tarvel::forum {

void publishToForum(QWidget& button, const platform::ListModel& rows, std::string& postHtml,
                    std::string& lastPostedHtml, TFBBS* forum)
{
    // The command cannot start again while it renders or while the forum window is shown.
    button.setEnabled(false);
    renderPostHtml(rows, postHtml);
    if (rows.count() > 0 && forum != nullptr) {
        forum->setPostedTables(&postHtml, &lastPostedHtml);
        forum->ShowModal();
    }
    button.setEnabled(true);
}

} // namespace tarvel::forum
