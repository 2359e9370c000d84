// sealwick-cli: the command-line face of the file procedures.
//
// The rules of its terminal interface:
//   - The pass phrase is asked on the terminal without echo, or read from a file or a descriptor;
//     never from the command line, where other users can read it.
//   - Everything else goes to standard error with a "sealwick-cli:" prefix, lower case, no period
//     at the end; standard output carries only what was asked for (algorithms, selftest, check,
//     passphrase).
//   - Decryption needs no algorithm: without -a (or with -a auto) every one is tried.
//   - Exit status: 0 success, 1 failure, 2 usage error, 3 incorrect pass phrase (or algorithm),
//     128 + the signal's number when a terminating signal ended the run (130 for Ctrl-C).
#include "check_command.h"
#include "file_command.h"
#include "hardening.h"
#include "messages.h"
#include "passphrase_command.h"
#include "selftest_command.h"
#include "sfx_command.h"
#include "terminal.h"
#include "version.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <string>

namespace {

using namespace sealwick;
using namespace sealwick::terminal;
using cli::Error;
using cli::Hint;

// CLI11's messages begin with a capital; ours do not, but a name in capitals ("IN") stays as it is.
std::string MessageCase(std::string message)
{
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) != 0 &&
        std::islower(static_cast<unsigned char>(message[1])) != 0) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

int Run(int argc, char** argv)
{
    CLI::App app{"SEALWICK: encrypt and decrypt files under a pass phrase.", "sealwick-cli"};
    app.set_version_flag("-V,--version", std::string("sealwick-cli ") + Version);
    app.require_subcommand(1);
    app.footer("Examples:\n"
               "  sealwick-cli encrypt -a twofish report.doc        writes report.doc.DPc\n"
               "  sealwick-cli decrypt report.doc.DPc               finds the cipher, writes report.doc\n"
               "  sealwick-cli check report.doc.DPc                 says whether the pass phrase opens it\n"
               "  sealwick-cli decrypt --passphrase-fd 3 -o out.doc report.doc.DPc 3<secret.txt\n"
               "  sealwick-cli sfx -a twofish report.doc.DPc        writes report.run\n"
               "  sealwick-cli sfx --system windows report.doc.DPc  writes report.exe for Windows\n"
               "  sealwick-cli decrypt report.run                   restores report.doc without running it\n"
               "  tar c dir | sealwick-cli encrypt --passphrase-fd 3 - -o - 3<key > dir.tar.DPc\n\n"
               "Outputs: an existing file is replaced only with --force and keeps its permissions and owner; a\n"
               "new one is never more readable than its input, and an encrypted one takes the plain file's\n"
               "permissions (under the umask): a private file stays private through encryption and back. A\n"
               "character device or FIFO (-o /dev/null) is written directly, a symbolic link is written\n"
               "through; nothing is left behind when a run fails or is interrupted.\n\n"
               "Exit status: 0 success, 1 failure, 2 usage error, 3 incorrect pass phrase or algorithm,\n"
               "130 interrupted (Ctrl-C; 128 + the signal's number for SIGHUP, SIGPIPE, SIGTERM and the like:\n"
               "129, 141, 143).");

    cli::Options options;
    auto* encrypt = app.add_subcommand("encrypt", "encrypt IN into IN.DPc (or -o OUT)");
    cli::AddFileOptions(*encrypt, options);
    encrypt->add_flag("--warn-weak", options.warnWeak,
                      "warn of a weak pass phrase from a file or descriptor too (one typed is always judged)");
    auto* decrypt = app.add_subcommand(
        "decrypt", "decrypt IN.DPc into IN (or -o OUT), or restore the file a self-extracting program IN carries");
    cli::AddFileOptions(*decrypt, options);
    decrypt->get_option("--algorithm")
        ->description("try only this cipher, in any letter case, or auto for every one (default: auto)");
    cli::CheckOptions checkOptions;
    auto* check = cli::AddCheckCommand(app, checkOptions);
    cli::GenerateOptions generateOptions;
    auto* generate = cli::AddPassphraseCommand(app, generateOptions);
    auto* selftest = app.add_subcommand("selftest", "run every algorithm's known-answer self-test");
    auto* algorithms = app.add_subcommand("algorithms", "list the algorithms: name, id, block and key size in bits");
    cli::SfxOptions sfxOptions;
    auto* sfx = cli::AddSfxCommand(app, sfxOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Error(MessageCase(e.what()));
        Hint("'sealwick-cli --help' shows the usage");
        return ExitUsage;
    }

    // A terminating signal removes what the run left and ends the program with 128 + its number.
    const TerminationGuard ending(cli::Program);
    if (*encrypt) {
        return cli::RunFileCommand(options, true);
    }
    if (*decrypt) {
        return cli::RunFileCommand(options, false);
    }
    if (*selftest) {
        return cli::RunSelfTest();
    }
    if (*algorithms) {
        return cli::ListAlgorithms();
    }
    if (*sfx) {
        return cli::RunSfxCommand(sfxOptions);
    }
    if (*check) {
        return cli::RunCheck(checkOptions);
    }
    if (*generate) {
        return cli::RunPassphrase(generateOptions);
    }
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    DisableCoreDumps();
    // Anything unexpected (threads that cannot be started, memory running out) ends in one line and
    // after the clean-up of the unwinding, never in terminate().
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        Error(e.what());
    } catch (...) {
        Error("unexpected failure");
    }
    return ExitFailure;
}
