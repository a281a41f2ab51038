// A search page as the web lookup reads it: the location between the markers the cut looks
// for, at the offsets it counts.
#pragma once

#include "platform/text/Gbk.h"

#include <string>

namespace tarvel::testsupport {

// The page for a location (GBK): after the first "来自", two bytes, five more, the location,
// then "</nobr>" before the first "号码归属地".
inline std::string searchPage(const std::string& locationGbk)
{
    using platform::gbk::fromUtf8;
    return "<html><body>" + fromUtf8("来自") + "ab<b>:1" + locationGbk + "</nobr>" + fromUtf8("号码归属地") +
           "</body></html>";
}

} // namespace tarvel::testsupport
