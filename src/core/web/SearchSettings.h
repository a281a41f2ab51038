// The user's settings of the web lookup, the only settings Tarvel keeps: the search address
// and the window's switch for asking the web, in group [web] of
// $XDG_CONFIG_HOME/tarvel/tarvel.conf (Qt's settings file of organisation and application
// "tarvel"), so a user whose search host moves can follow it.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace tarvel::core {

// Where the search asks, unless the user's settings say otherwise.
inline constexpr const char* kDefaultSearchUrl = "https://www.sogou.com/web?query=";

// The largest settings file read; two settings take a few dozen bytes.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{64} * 1024;

// Whether url is an http or https address naming a host: the only ones a search may use.
bool isSearchAddress(const std::string& url);

struct SearchSettings {
    // searchUrl when it is set and a search address.
    std::optional<std::string> searchUrl;
    // searchUrl when it is set and no search address: refused, the default is used.
    std::optional<std::string> refusedUrl;
    // The window asks the web for prefixes the table lacks (enabled, true unless "false").
    bool enabled = true;
    // Why a settings file that is there could not be read or parsed (UTF-8). Then nothing of
    // it counts and the web is off: a user who switched it off must never be sent to the web
    // because the file could not be read.
    std::optional<std::string> unreadable;
};

// The settings file's path, by the XDG rules as Qt reads them.
QString searchSettingsFile();
// Reads the settings as they are now; a missing file gives the defaults. Only a regular file
// (a link to one followed) of at most kSettingsFileLimit bytes in UTF-8 is read, opened
// without waiting (a FIFO never holds the caller up). Lines are "[group]", "key=value" (the
// value as it stands, commas included, less blanks around it and one pair of enclosing double
// quotes), blank or comments after ";" or "#".
SearchSettings readSearchSettings();
// Keeps the window's switch: enabled in [web], every other line of the file as it was. False,
// and the file untouched, when a file that is there cannot be read or parsed, or when it
// cannot be written.
bool writeWebEnabled(bool enabled);

} // namespace tarvel::core
