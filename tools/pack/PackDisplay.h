// A framework with its display open in a small window, for the generators that make
// pixel buffers (the project's image writers draw into them). Opened at the first need,
// without a screen; closed when the builder ends.
#pragma once

#include <string>

namespace pack {

bool EnsureDisplay(std::string* error);
void CloseDisplay();

} // namespace pack
