// What the query worker's steps need of the window's batch: the operations that answer a key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvel::app {

class WebFetchJob;

class LookupSteps {
public:
    virtual ~LookupSteps() = default;
    // A local-mode worker's step for the key dispatched as number dispatched: answers it from
    // the prefix table, or starts a web lookup for it.
    virtual void localStep(const std::string& key, std::uint64_t dispatched) = 0;
    // A web lookup's page is in or its fetch failed: cuts and stores it, and answers its key
    // and the keys that waited for the same prefix.
    virtual void webFetchEnded(const std::shared_ptr<WebFetchJob>& job) = 0;
};

// The window's batch, for the workers; set while one exists.
LookupSteps* mainSteps();
void setMainSteps(LookupSteps* steps);

} // namespace tarvel::app
