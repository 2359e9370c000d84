// sealwick-cli's side of opening a file whose cipher it is not told: the choice of cipher and
// pass-phrase bytes for decrypt, and the check command, which opens nothing but the CheckBlock.
#pragma once

#include "passphrase.h"
#include "registry.h"
#include "terminal.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sealwick::cli {

inline constexpr std::string_view AutoAlgorithm = "auto";

// The algorithm option's value means: try them all.
[[nodiscard]] bool IsAuto(std::string_view algorithm);

// The cipher and the pass-phrase bytes a file is encrypted or decrypted with.
struct CipherChoice {
    std::unique_ptr<BlockCipher> cipher;
    Secret passphrase;
};

// For decrypt: tries the named algorithm (null: every one in the list's order) with each form of
// the pass phrase and says on standard error which it found when that was not the one named or
// the bytes given. When the file's CheckBlock cannot be read the given algorithm (or the list's
// first) and bytes are handed back unchanged, so the file procedure reports why. When nothing
// matches, the error is said, exitCode set and nullopt returned.
[[nodiscard]] std::optional<CipherChoice> ChooseDecryption(const std::string& input, const AlgorithmEntry* only,
                                                           std::string_view passphrase, bool quiet, int& exitCode);

struct CheckOptions {
    std::string algorithm{AutoAlgorithm};
    std::string input;
    terminal::PassphraseSource passphrase;
};

// sealwick-cli check [-a ALGO|auto] IN: whether the pass phrase opens IN and with which cipher.
CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& options);
[[nodiscard]] int RunCheck(const CheckOptions& options);

} // namespace sealwick::cli
