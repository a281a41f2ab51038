// The main window's web panel: a silent browser that shows the product page.
#pragma once

namespace tarvel::platform {
class Browser;
}

namespace tarvel::forum {

// Makes the browser silent and opens the product page in it; returns at once.
void openProductPage(platform::Browser& browser);

} // namespace tarvel::forum
