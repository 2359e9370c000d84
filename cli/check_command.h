// sealwick-cli check: whether the pass phrase opens a file, which opens nothing but the CheckBlock.
#pragma once

#include "decrypt_input.h"
#include "terminal.h"

#include <CLI/CLI.hpp>

#include <string>

namespace sealwick::cli {

struct CheckOptions {
    std::string algorithm{AutoAlgorithm};
    std::string input;
    terminal::PassphraseSource passphrase;
};

// sealwick-cli check [-a ALGO|auto] IN: whether the pass phrase opens IN and with which cipher.
CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& options);
[[nodiscard]] int RunCheck(const CheckOptions& options);

} // namespace sealwick::cli
