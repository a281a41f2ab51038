// The addresses of the web panel and the forum: the product page bundled with the program,
// and the forum's front page and post address on the maker's host.
#pragma once

#include <string>

namespace tarvel::forum {

// The program uses the defaults; tests point the site at a loopback server of their own.
struct ForumSettings {
    // Scheme and host of the maker's web site, without a trailing '/'.
    std::string siteBase;
    // The product page shown in the web panel: a page of our own, bundled as a resource.
    std::string productPageUrl;
};
ForumSettings& forumSettings();

// The forum's front page.
std::string ForumUrl();
// The address that receives posts.
std::string ForumPostUrl();
// The page the web panel opens.
std::string ProductPageUrl();

} // namespace tarvel::forum
