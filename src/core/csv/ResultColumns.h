// The columns of a lookup result, as the window's list and every export of it name them.
#pragma once

#include <string>
#include <vector>

namespace tarvel::core {

// "手机", "省", "市", "类型" as GBK: the key, then the record's Sec, City and Type.
const std::vector<std::string>& resultColumnCaptions();

} // namespace tarvel::core
