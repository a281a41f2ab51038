// The errors the skeleton of the Office servers raises, in GBK like every error text.
#include "OfficeServer.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

namespace tarvel::office::server {

using platform::Error;
namespace gbk = platform::gbk;

void refuseAfterQuit(const Traits& traits, const std::string& member)
{
    throw Error(gbk::fromUtf8(traits.serverName) + gbk::fromUtf8(" 已退出, 无法调用 \"") + member + "\".");
}

void refuseNoActiveItem(const Traits& traits, const std::string& member)
{
    throw Error(gbk::fromUtf8(traits.noActiveItem) + gbk::fromUtf8(", 无法取得 \"") + member + "\".");
}

} // namespace tarvel::office::server
