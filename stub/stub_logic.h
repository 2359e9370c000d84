// The stub's window-free side: what one build is, its fixed texts, its command line, and its
// terminal face, used where no display can be opened or when it is run with options.
#pragma once

#include "block_cipher.h"
#include "sfx.h"
#include "terminal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sealwick::stub {

using terminal::ExitFailure;
using terminal::ExitIncorrectPass;
using terminal::ExitInterrupted;
using terminal::ExitOk;
using terminal::ExitUsage;

// The values one stub build is compiled with.
struct StubBuild {
    std::string_view caption;    // "SEALWICK SFX (BLOWFISH) 1.0"
    std::string_view cipherName; // "Blowfish", for the hints
    uint64_t payloadOffset;      // PayloadOffsetFor(StubLength)
    std::unique_ptr<BlockCipher> (*makeCipher)();
};

// The fixed text a window shows and the terminal prints for each outcome.
[[nodiscard]] std::string_view ResultText(SfxExtractResult result);
// Whether the outcome is shown as an error (every one but sxDone).
[[nodiscard]] bool IsFailure(SfxExtractResult result);
[[nodiscard]] int ExitCodeFor(SfxExtractResult result);

// A size as a person reads it: "812 bytes", "1.2 MB" (decimal units, one decimal from kB up).
[[nodiscard]] std::string SizeText(uint64_t bytes);
// What a program restores, said before the pass phrase is asked for: "report.doc, 1.2 MB".
[[nodiscard]] std::string CarriedText(const SfxPayload& payload);

struct StubOptions {
    bool help = false;
    bool version = false;
    bool terminal = false; // an option that only the terminal face takes was given
    bool force = false;    // an existing entry of the restored file's name may be replaced
    std::string target = ".";
    terminal::PassphraseSource passphrase;
};

struct ParsedArguments {
    StubOptions options;
    std::string error; // not empty: a usage error, in the command-line message shape
};

[[nodiscard]] ParsedArguments ParseArguments(int argc, const char* const* argv);

[[nodiscard]] std::string UsageText(std::string_view program, const StubBuild& build);

// The Decrypt command in a terminal: the pass phrase from the options or asked without echo on
// /dev/tty, the file restored into options.target, every message on standard error prefixed with
// the program's name. Returns the exit status.
[[nodiscard]] int RunInTerminal(const StubBuild& build, const StubOptions& options, std::string_view programName,
                                const std::string& programPath);

} // namespace sealwick::stub
