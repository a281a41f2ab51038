// The finishing message of the writers. The product, the site label and the address come
// from the one place that holds the maker's names.
#include "FinishingMessage.h"

#include "app/Maker.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"

namespace tarvel::exporting {

std::string finishingMessage()
{
    using platform::gbk::fromUtf8;
    return fromUtf8("转换结束!") + "\n " + fromUtf8("推荐使用《") + fromUtf8(maker::kProductName) + fromUtf8("》,") +
           "\n " + fromUtf8("它能导入这些客户资料, 让客户管理变得非常方便!") + "\n " + fromUtf8(maker::kSiteLabel) +
           fromUtf8(maker::kSiteUrl);
}

void showFinishingMessage(const std::string& caption)
{
    platform::dialogs().messageBox(nullptr, finishingMessage(), caption, platform::MessageIcon::Information);
}

} // namespace tarvel::exporting
