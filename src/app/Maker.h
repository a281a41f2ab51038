// The maker of Tarvel as the program names it: the companion product it recommends, its
// download site and the host of its web site, forum and product page. One place for all.
#pragma once

namespace tarvel::maker {

// The companion customer-management product (UTF-8; convert with gbk::fromUtf8).
inline constexpr const char* kProductName = "Tarvel 客户管家";
// The label before the maker's address on the download line (UTF-8).
inline constexpr const char* kSiteLabel = "下载地址:";
// The maker's host: a reserved name that belongs to nobody until the maker has a public site.
inline constexpr const char* kHost = "tarvel.example";
// The maker's web address.
inline constexpr const char* kSiteUrl = "http://tarvel.example/";

} // namespace tarvel::maker
