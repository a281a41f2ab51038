// The web addresses, built from the maker's host.
#include "WebSettings.h"

#include "core/Maker.h"

namespace tarvel::web {

WebSettings& webSettings()
{
    static WebSettings settings{std::string("http://") + core::maker::kHost, "qrc:/tarvel/web/product.html"};
    return settings;
}

std::string ForumUrl()
{
    return webSettings().siteBase + "/7788";
}

std::string ForumPostUrl()
{
    return webSettings().siteBase + "/7788/postq.asp";
}

std::string ProductPageUrl()
{
    return webSettings().productPageUrl;
}

} // namespace tarvel::web
