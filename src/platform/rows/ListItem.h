// One row of a list: its caption and its sub-texts, all GBK bytes. The rules that order,
// pick and write rows see this type alone, without the list model or any widget.
#pragma once

#include <string>
#include <vector>

namespace tarvel::platform {

struct ListItem {
    std::string caption;
    std::vector<std::string> subItems;
};

} // namespace tarvel::platform
