// sealwick-cli's pass-phrase advice: the warning for a weak pass phrase typed for encryption, and
// the passphrase command, which makes a strong one.
#pragma once

#include <CLI/CLI.hpp>

#include <string_view>

namespace sealwick::cli {

// Warns on standard error when a graphics card would guess the pass phrase within a day. Only a
// pass phrase typed at the terminal is judged, unless forced: one from a file or a descriptor was
// chosen by a script or another program, which has nobody to warn.
void WarnIfWeak(std::string_view passphrase, bool typed, bool forced);

struct GenerateOptions {
    int length = 20;
};

// sealwick-cli passphrase [-l N]: random letters and digits from the system's random source.
CLI::App* AddPassphraseCommand(CLI::App& app, GenerateOptions& options);
[[nodiscard]] int RunPassphrase(const GenerateOptions& options);

} // namespace sealwick::cli
