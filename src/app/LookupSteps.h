// What the query worker's steps need of the main window: the operations that answer a key.
#pragma once

#include <string>

namespace tarvel::app {

class LookupSteps {
public:
    virtual ~LookupSteps() = default;
    // Answers the key from the prefix table, or starts a web lookup for it.
    virtual void LookupLocal(const std::string& key) = 0;
    // Shows and stores a web answer for the key.
    virtual void StoreWebResult(const std::string& key, const std::string& answer) = 0;
    // A web lookup has ended, whether its fetch succeeded or failed: one lookup fewer is open.
    virtual void webLookupEnded() = 0;
};

// The main window, for the workers; set while the window exists.
LookupSteps* mainSteps();
void setMainSteps(LookupSteps* steps);

} // namespace tarvel::app
