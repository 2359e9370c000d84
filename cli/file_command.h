// sealwick-cli encrypt and decrypt: the files named and the folders walked with -r, each run by one
// of -j workers, with the names of their outputs and the refusals said before anything is asked.
#pragma once

#include "job_queue.h"
#include "terminal.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sealwick::cli {

struct Options {
    std::string algorithm; // empty: Blowfish to encrypt, every algorithm to decrypt
    std::vector<std::string> inputs;
    std::string output;
    std::string outputDir; // empty: each output beside its input
    terminal::PassphraseSource passphrase;
    unsigned jobs = 0; // 0: one per core
    bool force = false;
    bool quiet = false;
    bool warnWeak = false;
    bool recursive = false;
    bool follow = false;
    bool remove = false;
};

// The options encrypt and decrypt share; and the pass phrase's sources, which sfx takes too.
void AddFileOptions(CLI::App& command, Options& options);
void AddPassphraseOptions(CLI::App& command, terminal::PassphraseSource& source);

// The pass phrase from --passphrase-file, --passphrase-fd or the terminal; encrypting asks twice.
// An empty one is refused as a usage error.
[[nodiscard]] std::optional<Secret> GetPassphrase(const terminal::PassphraseSource& source, bool confirm,
                                                  int& exitCode);

// The output's name for an input: -o, else the default name beside the input or in --output-dir
// under the folder the walk found it in; for a self-extracting program, the name it carries (given
// as carried) beside it. Empty, with the error said, when none can be derived. Only looking, it
// says nothing and makes no folder.
[[nodiscard]] std::string OutputFor(const Job& job, const Options& options, bool encrypting, const std::string& carried,
                                    int& exitCode, bool looking = false);

// The rules of "-" as the input or the output, checked before anything is read or asked: ExitOk,
// or the usage error said.
[[nodiscard]] int CheckStreams(const Options& options, bool encrypting);

// sealwick-cli encrypt|decrypt: the exit status of the run, the worst of its files'.
[[nodiscard]] int RunFileCommand(const Options& options, bool encrypting);

} // namespace sealwick::cli
