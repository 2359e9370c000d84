// The Windows stub's window: the main window with its folder chooser and the about window, drawn
// with plain Win32 controls.
#pragma once

#include "stub_logic.h"

#include <string>
#include <string_view>

namespace sealwick::stub {

// Shows the main window until it is closed; returns ExitOk after a restore, ExitFailure otherwise.
// ownProgram is the program's own file, whose folder the path box starts with.
[[nodiscard]] int RunWin32Windows(const StubBuild& build, const std::string& ownProgram);

} // namespace sealwick::stub
