// What 开始 says about the user's web settings: a search address refused, or a settings file
// that could not be read, for which the web stays off in this run.
#pragma once

#include "core/web/SearchSettings.h"

#include <string>

namespace tarvel::app {

// The box for each thing wrong with settings, read at 开始; searchUrl (GBK) is the address used
// instead of a refused one. Values from the file are shown with their control characters
// escaped. Returns when the boxes are dismissed.
void showSearchSettingsProblems(const core::SearchSettings& settings, const std::string& searchUrl);

} // namespace tarvel::app
