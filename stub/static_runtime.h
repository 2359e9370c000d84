// What a fully static stub needs to live with on a machine it was not built for.
#pragma once

#include <X11/Xlib.h>

namespace sealwick::stub {

// The display for the windows, or null when they cannot be shown: no display can be opened, or no
// font is installed (FLTK would end the program on either instead of letting it use the terminal).
// A display that is returned has been handed to FLTK already.
[[nodiscard]] Display* OpenWindowDisplay();

} // namespace sealwick::stub
