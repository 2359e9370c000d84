// The Windows stub's console: where its terminal mode writes and asks.
#pragma once

#include <string_view>

namespace sealwick::win {

// Started from a console, the program (a window program) writes to that console; started with its
// output redirected, it keeps those handles. Returns whether any standard output is usable.
bool UseParentConsole();

// UTF-8 text on standard output or standard error: wide characters on a console, the bytes as they
// are into a file or a pipe.
void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

} // namespace sealwick::win
