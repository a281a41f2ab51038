// The result columns' captions, converted once.
#include "ResultColumns.h"

#include "platform/text/Gbk.h"

namespace tarvel::core {

const std::vector<std::string>& resultColumnCaptions()
{
    // Converted once on the first call; every later call returns this same vector.
    static const std::vector<std::string> captions = {
        platform::gbk::fromUtf8("手机"),
        platform::gbk::fromUtf8("省"),
        platform::gbk::fromUtf8("市"),
        platform::gbk::fromUtf8("类型"),
    };
    return captions;
}

} // namespace tarvel::core
