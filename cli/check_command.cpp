/*
 * Checks a pass phrase against an encrypted input and reports the cipher that opens it, without
 * writing any file. AddCheckCommand binds the command line to a CheckOptions, which RunCheck reads
 * once parsing is done. RunCheck settles usage errors first, then acquires the pass phrase, then
 * tries the keys on the input. The result line goes to standard output, and the return value is
 * the process's exit status.
 */
#include "check_command.h"

#include "carried.h"
#include "filecrypt.h"
#include "messages.h"
#include "sfx.h"

#include <cstdio>
#include <optional>

namespace sealwick::cli {

using namespace sealwick::terminal;

// The options are bound by reference, so the CheckOptions object must outlive the parsing of app.
CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& options)
{
    auto* check =
        app.add_subcommand("check", "tell whether the pass phrase opens IN and with which cipher; writes nothing");
    check->footer("check tests only the 32-byte check block at the start of the file. The format has no\n"
                  "checksum over the rest: check cannot tell whether the body was damaged, cut short or\n"
                  "altered, and decrypt would then write wrong data without a word.\n\n"
                  "Exit status: 0 the pass phrase opens the file, 1 failure, 2 usage error, 3 it does not.");
    check->add_option("-a,--algorithm", options.algorithm,
                      "try only this cipher, in any letter case, or auto for every one (default: auto)");
    auto* file = check->add_option("--passphrase-file", options.passphrase.file,
                                   "read the pass phrase from FILE (one trailing newline removed)");
    auto* fd = check->add_option("--passphrase-fd", options.passphrase.fd,
                                 "read the pass phrase from descriptor N, up to its first newline");
    // CLI11 applies an exclusion in both directions, so giving both options is a parse error
    // whatever their order.
    file->excludes(fd);
    check->add_option("IN", options.input, "the encrypted file, a self-extracting program, or - for standard input")
        ->required();
    return check;
}

int RunCheck(const CheckOptions& options)
{
    // Stays null for auto, which CipherKeys receives as no restriction to one cipher.
    const AlgorithmEntry* only = nullptr;
    if (!IsAuto(options.algorithm)) {
        only = FindAlgorithm(options.algorithm);
        if (only == nullptr) {
            Error("unknown algorithm " + Quoted(options.algorithm));
            Hint("'sealwick-cli algorithms' lists them");
            return ExitUsage;
        }
    }
    // One stream cannot supply both the pass phrase and the file, so this is refused before
    // anything is read from it.
    if (options.input == StandardStream && PassphraseFromStandardInput(options.passphrase)) {
        Error("the pass phrase cannot come from standard input: it carries the file");
        Hint("use --passphrase-fd N, --passphrase-file FILE, or type it on the terminal");
        return ExitUsage;
    }
    int exitCode = ExitOk;
    const PromptTexts texts{"Pass phrase: ", "", "no terminal to ask for the pass phrase"};
    const std::optional<Secret> passphrase = AcquirePassphrase(options.passphrase, texts, Program, exitCode);
    if (!passphrase) {
        return exitCode;
    }

    CipherKeys keys(only, passphrase->View());
    std::optional<Opening> opening;
    try {
        opening = OpenForDecryption(options.input, keys, true, exitCode, OpenFor::ofCheck);
    } catch (const FileIoError& e) {
        Error(e.what());
        return ExitFailure;
    }
    // No opening without an exception leaves the status in exitCode, whereas a FileIoError returns
    // ExitFailure above.
    if (!opening) {
        return exitCode;
    }
    // A name the stubs would not restore is said here too: decrypt then needs -o.
    const std::string program =
        opening->carriedName.empty()
            ? std::string()
            : " a self-extracting program carrying " + Quoted(EscapedText(opening->carriedName)) +
                  (IsCarriedFileName(opening->carriedName) ? ";" : " (a name no stub restores);");
    // The program part brings its own leading space and closing punctuation, so an empty one still
    // gives "IN: the pass phrase opens it with ...".
    const std::string line = (options.input == StandardStream ? std::string("standard input") : options.input) + ":" +
                             program + " the pass phrase opens it with " + std::string(opening->entry->name) +
                             FormNote(opening->form) + " (the body is not checked)\n";
    // Written with fputs, not as a printf format, so a percent sign in a file name prints as it
    // is.
    std::fputs(line.c_str(), stdout);
    return ExitOk;
}

} // namespace sealwick::cli
