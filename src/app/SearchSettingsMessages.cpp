// The boxes are ownerless, as the writers' are: the window stays usable while one is up.
#include "SearchSettingsMessages.h"

#include "platform/text/Gbk.h"
#include "platform/text/ShownText.h"
#include "platform/widgets/Dialogs.h"

#include <QFile>

namespace tarvel::app {

using platform::gbk::fromUtf8;

// Shows at most two warning boxes, one after the other, and none when the settings carry neither
// problem; the box for an unreadable file comes before the box for a refused address.
void showSearchSettingsProblems(const core::SearchSettings& settings, const std::string& searchUrl)
{
    // The path is encoded in the local 8-bit encoding, has its control characters escaped and is
    // converted to GBK, so both boxes name the file in the same form.
    const std::string file =
        fromUtf8(platform::escapeControls(QFile::encodeName(core::searchSettingsFile()).toStdString()));
    if (settings.unreadable) {
        platform::dialogs().messageBox(nullptr,
                                       fromUtf8("设置文件 ") + file + fromUtf8(" 无法读取: ") +
                                           fromUtf8(platform::escapeControls(*settings.unreadable)) +
                                           fromUtf8("\n本次查询不联网。"),
                                       "Tarvel", platform::MessageIcon::Warning);
    }
    // The replacement searchUrl is shown first, then the refused value, escaped in the same way as
    // the path.
    if (settings.refusedUrl) {
        platform::dialogs().messageBox(
            nullptr,
            fromUtf8("设置文件 ") + file + fromUtf8(" 中的搜索地址 searchUrl 不是 http 或 https 地址,已改用默认地址 ") +
                searchUrl + fromUtf8(":\n") + fromUtf8(platform::escapeControls(*settings.refusedUrl)),
            "Tarvel", platform::MessageIcon::Warning);
    }
}

} // namespace tarvel::app
