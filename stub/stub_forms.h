// The stub's windows: StubMainForm with the folder chooser and the Decrypt command, and the about
// window StubAboutForm, on FLTK 1.3.
#pragma once

#include "stub_logic.h"

namespace sealwick::stub {

// Runs the windows on a display FLTK has already been given (fl_open_display) until the main
// window closes. Returns the exit status: 0 after a restored file, 1 when closed without one.
[[nodiscard]] int RunStubWindows(const StubBuild& build, std::string_view programName);

} // namespace sealwick::stub
