// Where the tool and sealwick-cli find the stub programs they copy.
#pragma once

#include <string>
#include <string_view>

namespace sealwick {

// The stub named fileName: beside the program in programFolder when it is there (the build tree, a
// folder unpacked by hand), otherwise in the installed data folder at its place relative to the
// program's folder. When neither holds it, the path beside the program, for the error message.
[[nodiscard]] std::string LocateStub(std::string_view programFolder, std::string_view fileName);

// The browser page sealwick.html that a self-decrypting page is made of, found as a stub is.
[[nodiscard]] std::string LocateWebPage(std::string_view programFolder);

} // namespace sealwick
