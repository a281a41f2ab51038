// The web addresses, built from the maker's host.
#include "ForumSettings.h"

#include "app/Maker.h"

namespace tarvel::forum {

ForumSettings& forumSettings()
{
    static ForumSettings settings{std::string("http://") + maker::kHost, "qrc:/tarvel/web/product.html"};
    return settings;
}

std::string ForumUrl()
{
    return forumSettings().siteBase + "/7788";
}

std::string ForumPostUrl()
{
    return forumSettings().siteBase + "/7788/postq.asp";
}

std::string ProductPageUrl()
{
    return forumSettings().productPageUrl;
}

} // namespace tarvel::forum
