// The user's settings of the web lookup, the only settings Tarvel keeps: the search address
// and the window's switch for asking the web, in group [web] of
// $XDG_CONFIG_HOME/tarvel/tarvel.conf (Qt's settings file of organisation and application
// "tarvel"), so a user whose search host moves can follow it.
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace tarvel::core {

// Where the search asks, unless the user's settings say otherwise.
inline constexpr const char* kDefaultSearchUrl = "https://www.sogou.com/web?query=";

// Whether url is an http or https address naming a host: the only ones a search may use.
bool isSearchAddress(const std::string& url);

struct SearchSettings {
    // searchUrl when it is set and a search address.
    std::optional<std::string> searchUrl;
    // searchUrl when it is set and no search address: refused, the default is used.
    std::optional<std::string> refusedUrl;
    // The window asks the web for prefixes the table lacks (enabled, true unless "false").
    bool enabled = true;
};

// The settings file's path, by the XDG rules as Qt reads them.
QString searchSettingsFile();
// Reads the settings as they are now; a missing file gives the defaults.
SearchSettings readSearchSettings();
// Keeps the window's switch.
void writeWebEnabled(bool enabled);

} // namespace tarvel::core
