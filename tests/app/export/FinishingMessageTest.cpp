// The finishing message the three writers show after an export.
#include "app/export/FinishingMessage.h"

#include "app/Maker.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;

// The message splits into four lines: the GBK line "转换结束!", then three lines each indented by
// exactly one space, the second naming the product in 《》, the third ending in "!", the fourth the
// site label and address.
TEST(FinishingMessage, HasFourLinesNamingTheMakersProductAndSite)
{
    const std::string message = exporting::finishingMessage();
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass takes the text up to the next LF; the text after the last LF is added below, so
    // three LFs give four lines and a trailing LF would give an empty fourth.
    for (size_t lf = message.find('\n'); lf != std::string::npos; lf = message.find('\n', start)) {
        lines.push_back(message.substr(start, lf - start));
        start = lf + 1;
    }
    lines.push_back(message.substr(start));

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], fromUtf8("转换结束!"));
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_FALSE(lines[i].empty());
        EXPECT_EQ(lines[i][0], ' ');
        // The first two characters differ from two spaces, so the indent is exactly one space.
        EXPECT_NE(lines[i].substr(0, 2), "  ");
    }
    EXPECT_NE(lines[1].find(fromUtf8("《") + fromUtf8(maker::kProductName) + fromUtf8("》")), std::string::npos);
    EXPECT_EQ(lines[2].back(), '!');
    EXPECT_EQ(lines[3], " " + fromUtf8(maker::kSiteLabel) + maker::kSiteUrl);
    // Lines are separated by LF alone, with no CR anywhere.
    EXPECT_EQ(message.find('\r'), std::string::npos);
}
