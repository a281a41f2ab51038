// Opening the product page in the web panel.
#include "WebPanel.h"

#include "ForumSettings.h"

#include "platform/browser/Browser.h"
#include "platform/text/Gbk.h"

namespace tarvel::forum {

void openProductPage(platform::Browser& browser)
{
    browser.setSilent(true);
    browser.navigate(platform::gbk::toUnicode(ProductPageUrl()));
}

} // namespace tarvel::forum
