// sealwick-cli sfx: a self-extracting program made of an encrypted file and the stub for its
// cipher and system.
#pragma once

#include "terminal.h"

#include <CLI/CLI.hpp>

#include <string>

namespace sealwick::cli {

struct SfxOptions {
    std::string algorithm = "blowfish";
    std::string system = "linux";
    std::string output;
    std::string plainName;
    std::string encrypted;
    bool quiet = false;
    terminal::PassphraseSource passphrase;
};

CLI::App* AddSfxCommand(CLI::App& app, SfxOptions& options);

// Builds a self-extracting program from an encrypted file, as the tool's Make SFX does; the
// encrypted file is consumed on success and kept on every failure.
[[nodiscard]] int RunSfxCommand(const SfxOptions& options);

} // namespace sealwick::cli
