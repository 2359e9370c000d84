/*
 * Parses the command line of a program that carries an encrypted file at a fixed offset in itself,
 * and runs the check or the restore for a terminal or for a window. In the terminal, control goes
 * from RunInTerminal to Restore, which inspects the payload, obtains a pass phrase that passes
 * CheckPassphrase, and only then calls RestoreFile. RestoreTask runs the same RestoreFile on a
 * worker thread and shares its progress through atomics. Outcomes travel as SfxExtractResult and
 * become text and exit status in ResultText and ExitCodeFor, while unexpected failures travel as
 * exceptions.
 */
#include "stub_logic.h"

#include "filecrypt.h"
#include "progress.h"
#include "stub_texts.h"
#include "terminal.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>

#if !defined(_WIN32)
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace sealwick::stub {

namespace {

using terminal::AcquirePassphrase;
using terminal::Say;
using terminal::TerminationGuard;

// "--name VALUE" or "--name=VALUE"; advances i past a separate value.
std::optional<std::string> TakeValue(std::string_view arg, std::string_view name, int argc, const char* const* argv,
                                     int& i, std::string& error)
{
    // The length test has to come first, as it keeps arg[name.size()] inside the view.
    // "--target=a=b" gives "a=b", and "--target=" gives an empty string that the caller has to
    // refuse.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        return std::string(arg.substr(name.size() + 1));
    }
    if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
    }
    // i is the loop counter of ParseArguments, so moving it here keeps the value from being parsed
    // as an option. The value is taken whatever it looks like: "-t --check" names a folder called
    // "--check".
    ++i;
    return std::string(argv[i]);
}

// Accepts the bare name or the name followed by '='. "--targets" does not match "--target",
// because the character after the eighth is 's'. The '=' form must stay the same as in TakeValue,
// which splits what this lets through.
bool Matches(std::string_view arg, std::string_view name)
{
    return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
}

// Prints the outcome, adds a hint for those results where the user can do something about it, and
// returns the exit status, so callers can end with its return value.
int Report(const StubBuild& build, const StubOptions& options, std::string_view programName, SfxExtractResult result)
{
    if (!IsFailure(result)) {
        Say(programName, "", ResultText(result));
        return ExitOk;
    }
    Say(programName, "error: ", ResultText(result));
    switch (result) {
    case SfxExtractResult::sxIncorrectPass:
        Say(programName, "hint: ",
            "the pass phrase is wrong, or the file was not encrypted with " + std::string(build.cipherName) +
                "; nothing was written");
        break;
    case SfxExtractResult::sxUnableOut:
        Say(programName, "hint: ", "check that the folder \"" + options.target + "\" exists and can be written");
        break;
    case SfxExtractResult::sxNoPayload:
        Say(programName, "hint: ", "a self-extracting program is made with 'sealwick-cli sfx' or the tool's Make SFX");
        break;
    case SfxExtractResult::sxOutputExists:
        Say(programName, "hint: ", "use --force to replace it, or restore into another folder (--target)");
        break;
    default:
        break;
    }
    return ExitCodeFor(result);
}

// The pass phrase, asked again after a wrong one while tries are left; the one that opens the payload
// or, with the result that ends the run, nothing.
std::optional<Secret> OpeningPassphrase(const StubBuild& build, const StubOptions& options,
                                        std::string_view programName, const std::string& programPath, int& exitCode)
{
    // A negative descriptor stands for none given; ParseArguments stores only numbers from 0 up.
    const bool typed = options.passphrase.file.empty() && options.passphrase.fd < 0;
    const int tries = typed ? PassphraseTries : 1;
    const terminal::PromptTexts texts{"Password: ", "", "no display and no terminal to ask for the pass phrase"};
    // The loop has no condition of its own: each turn either returns or uses up a try, and the
    // turn where attempt equals tries returns in any case.
    for (int attempt = 1;; ++attempt) {
        // exitCode is passed on by reference because Restore returns it as the exit status when no
        // pass phrase comes back.
        std::optional<Secret> passphrase = AcquirePassphrase(options.passphrase, texts, programName, exitCode);
        if (!passphrase) {
            return std::nullopt;
        }
        const SfxExtractResult checked = CheckPassphrase(build, programPath, passphrase->View());
        if (checked == SfxExtractResult::sxDone) {
            return passphrase;
        }
        // Only a wrong pass phrase is worth another try; a damaged payload, for example, would
        // fail the same way again. With three tries the user reads "2 more tries", then "1 more
        // try", and the third miss goes to Report.
        if (checked != SfxExtractResult::sxIncorrectPass || attempt == tries) {
            exitCode = Report(build, options, programName, checked);
            return std::nullopt;
        }
        Say(programName, "error: ",
            std::string(ResultText(checked)) + "; " + std::to_string(tries - attempt) + " more " +
                (tries - attempt == 1 ? "try" : "tries"));
    }
}

// The order of the steps matters: whatever can end the run without a pass phrase comes before the
// prompt, and writing comes last, after the pass phrase has been checked.
int Restore(const StubBuild& build, const StubOptions& options, std::string_view programName,
            const std::string& programPath)
{
    // Said before asking: a stub run on its own has nothing to restore.
    SfxPayload payload;
    if (const SfxExtractResult found = InspectSfx(programPath, build.payloadOffset, payload); IsFailure(found)) {
        return Report(build, options, programName, found);
    }
    if (options.info) {
        std::fputs(InfoText(build, payload).c_str(), stdout);
        // Output to stdout may sit in a buffer, so a full disk or a closed pipe may show only at
        // the flush. Without this test such a run would still exit with 0.
        return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
    }
    Say(programName, "", (options.check ? "carries " : "restores ") + CarriedText(payload));
    // Said before asking, so nobody types a pass phrase for a restore that would be refused.
    if (!options.check && !options.force && RestoredNameTaken(options.target, payload.restoredName)) {
        return Report(build, options, programName, SfxExtractResult::sxOutputExists);
    }

    int exitCode = ExitOk;
    const std::optional<Secret> passphrase = OpeningPassphrase(build, options, programName, programPath, exitCode);
    if (!passphrase) {
        return exitCode;
    }
    if (options.check) {
        Say(programName, "", "the pass phrase is right; nothing was written");
        return ExitOk;
    }
    SfxExtractResult result = SfxExtractResult::sxDone;
    {
        // The inner block ends the life of the progress line before Report prints the outcome,
        // which is why result is declared outside it.
        terminal::Progress line(true, true, 1);
        uint64_t reported = 0;
        result = RestoreFile(build, programPath, options.target, passphrase->View(), options.force,
                             [&line, &reported](uint64_t done, uint64_t total) {
                                 // The callback receives running totals, while the first argument
                                 // here is the step since the last call: totals of 100 and then
                                 // 250 give steps of 100 and 150. Returning true lets the restore
                                 // go on.
                                 line.Advance(done - reported, done, total);
                                 reported = done;
                                 return true;
                             });
    }
    return Report(build, options, programName, result);
}

} // namespace

#if !defined(_WIN32)
// The Windows build has its own, beside its file layer (win_sfx.cpp).
bool RestoredNameTaken(const std::string& folder, const std::string& name)
{
    // O_DIRECTORY makes the open fail for anything but a folder. A failed open yields false, the
    // same answer as for a free name, so true is the only definite answer.
    const UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    return opened.Valid() && ::fstatat(opened.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}
#endif

std::string_view ResultText(SfxExtractResult result)
{
    switch (result) {
    case SfxExtractResult::sxDone:
        return texts::Done;
    case SfxExtractResult::sxNoPassword:
        return texts::NoPassword;
    case SfxExtractResult::sxNoPayload:
        return texts::NoPayload;
    case SfxExtractResult::sxDamaged:
        return texts::Damaged;
    case SfxExtractResult::sxUnableOpen:
        return texts::UnableOpen;
    case SfxExtractResult::sxUnableOut:
        return texts::UnableOut;
    case SfxExtractResult::sxIncorrectPass:
        return texts::IncorrectPass;
    case SfxExtractResult::sxCancelled:
        return texts::Interrupted;
    case SfxExtractResult::sxOutputExists:
        return texts::OutputExists;
    }
    // Reached only by a value outside the enumerators above; without it the function would run off
    // its end, which is undefined behaviour.
    return texts::UnableOpen;
}

std::string MailLinkAddress(std::string_view mail)
{
    return "mailto:" + std::string(mail) + "?subject=Your Program sealwick sfx 1.04";
}

std::string SizeText(uint64_t bytes)
{
    // Below 1000 the count is exact and has no decimal: 999 gives "999 bytes", and 1000 is the
    // first to give "1.0 kB".
    if (bytes < 1000) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr const char* Units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    size_t unit = 0;
    // 999.95 kB would print as "1000.0 kB": such a size is already the next unit's.
    while (value >= 999.95 && unit + 1 < std::size(Units)) {
        // 999949 bytes stay at 999.949 and print as "999.9 kB", while 999950 are divided once more
        // and print as "1.0 MB". The largest uint64_t ends as "18.4 EB", so the unit table covers
        // the whole range.
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, Units[unit]);
    return text;
}

std::string CarriedText(const SfxPayload& payload)
{
    return payload.restoredName + ", " + SizeText(payload.plainBytes);
}

std::string CarriedStatus(const StubBuild& build, const std::string& programPath)
{
    try {
        SfxPayload payload;
        const SfxExtractResult found = InspectSfx(programPath, build.payloadOffset, payload);
        return found == SfxExtractResult::sxDone ? "Restores " + CarriedText(payload) : std::string(ResultText(found));
    } catch (const std::exception& e) {
        // The message is copied into the returned string before the exception object is destroyed.
        return e.what();
    }
}

std::string InfoText(const StubBuild& build, const SfxPayload& payload)
{
    std::string size = std::to_string(payload.plainBytes) + (payload.plainBytes == 1 ? " byte" : " bytes");
    // The rounded size is added only where it differs from the exact count: 1234567 gives "1234567
    // bytes (1.2 MB)", while 812 would just be said twice.
    if (payload.plainBytes >= 1000) {
        size += " (" + SizeText(payload.plainBytes) + ")";
    }
    // Each key has one line, so the name goes through EscapedText: a raw newline in it would read
    // as the start of another line.
    return "name: " + terminal::EscapedText(payload.restoredName) + "\nsize: " + size +
           "\ncipher: " + std::string(build.cipherName) + "\n";
}

SfxExtractResult CheckPassphrase(const StubBuild& build, const std::string& programPath, std::string_view passphrase)
{
    // Each call makes its own cipher and frees it on return, so no key set for one try is carried
    // into the next.
    const auto cipher = build.makeCipher();
    return CheckSfxPassphrase(programPath, build.payloadOffset, passphrase, *cipher);
}

SfxExtractResult RestoreFile(const StubBuild& build, const std::string& programPath, const std::string& targetFolder,
                             std::string_view passphrase, bool replace, const ProgressCallback& progress)
{
    const auto cipher = build.makeCipher();
    return ExtractSfx(programPath, build.payloadOffset, targetFolder, passphrase, *cipher, replace, progress);
}

RestoreTask::RestoreTask(const StubBuild& build, std::string programPath, std::string targetFolder, Secret secret,
                         bool replace, std::function<void()> wakeWindow)
    : passphrase(std::move(secret)), wake(std::move(wakeWindow))
{
    // The thread starts in the constructor's body, when the members Run uses are already
    // initialised. The strings move into the lambda, but build is captured by reference and has to
    // outlive the task.
    worker = std::thread([this, &build, program = std::move(programPath), folder = std::move(targetFolder), replace] {
        Run(build, program, folder, replace);
    });
}

RestoreTask::~RestoreTask()
{
    // Cancel comes first so that Wait need not sit through the whole restore. The join is
    // required: destroying a joinable std::thread terminates the program, and Run still uses this
    // object's members. The destructor can block until the next progress call sees the flag.
    Cancel();
    Wait();
}

void RestoreTask::Wait()
{
    // Makes a second call harmless, such as the destructor's after an explicit Wait. Wait must not
    // be called from inside wake, since that runs on the worker and a thread cannot join itself.
    if (worker.joinable()) {
        worker.join();
    }
}

void RestoreTask::Run(const StubBuild& build, const std::string& programPath, const std::string& targetFolder,
                      bool replace)
{
    const auto progress = [this](uint64_t bytesDone, uint64_t bytesTotal) {
        // Both totals are stored before wake, so a window that is woken finds values at least this
        // recent.
        done.store(bytesDone);
        total.store(bytesTotal);
        // A window redrawn per chunk of a fast disk would spend its time drawing.
        const uint64_t perMille = bytesTotal > 0 ? bytesDone / (bytesTotal / 1000 + 1) : 1000;
        // Dividing by a thousandth of the total avoids the overflow that bytesDone * 1000 could
        // have, and the + 1 avoids a zero divisor for totals below 1000. Of 5000000 bytes, 2500000
        // give 2500000 / 5001 = 499, and the end gives 999. shownPerMille needs no atomic because
        // only the worker touches it after construction.
        if (perMille != shownPerMille && wake) {
            shownPerMille = perMille;
            wake();
        }
        return !cancelled.load();
    };
    // An exception leaving a thread's function would terminate the program, so each one is turned
    // into text here. result then keeps its initial sxUnableOpen.
    try {
        result = RestoreFile(build, programPath, targetFolder, passphrase.View(), replace, progress);
    } catch (const std::exception& e) {
        // An empty message is replaced because an empty Failure() means that nothing unexpected
        // happened.
        failure = *e.what() != '\0' ? e.what() : "unexpected failure";
    } catch (...) {
        failure = "unexpected failure";
    }
    // RestoreFile worked on a view into this member, so it can be replaced only after that call.
    // Doing it here means the pass phrase is not kept for as long as the window keeps the task.
    passphrase = Secret();
    // Must come after the last write to result and failure, which are plain members: a thread that
    // sees true here may then read them without a race. It must also precede the final wake, or
    // the woken window could find the task unfinished and not be told again.
    finished.store(true);
    if (wake) {
        wake();
    }
}

bool IsFailure(SfxExtractResult result)
{
    return result != SfxExtractResult::sxDone;
}

int ExitCodeFor(SfxExtractResult result)
{
    switch (result) {
    case SfxExtractResult::sxDone:
        return ExitOk;
    case SfxExtractResult::sxNoPassword:
        return ExitUsage;
    case SfxExtractResult::sxIncorrectPass:
        return ExitIncorrectPass;
    case SfxExtractResult::sxCancelled:
        return ExitInterrupted;
    // These are named instead of left to a default, so a compiler that checks enum switches can
    // point out an outcome added later.
    case SfxExtractResult::sxNoPayload:
    case SfxExtractResult::sxDamaged:
    case SfxExtractResult::sxUnableOpen:
    case SfxExtractResult::sxUnableOut:
    case SfxExtractResult::sxOutputExists:
        break;
    }
    return ExitFailure;
}

// Stops at the first error, so the message is about the leftmost bad argument. A repeated option
// overwrites the earlier value. Short options cannot be joined or take '=': "-t=DIR" ends as an
// unknown option.
ParsedArguments ParseArguments(int argc, const char* const* argv)
{
    ParsedArguments parsed;
    StubOptions& options = parsed.options;
    bool fileGiven = false;
    bool fdGiven = false;
    for (int i = 1; i < argc && parsed.error.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-V" || arg == "--version") {
            options.version = true;
        } else if (arg == "-f" || arg == "--force") {
            options.force = true;
            // Set by the options that only the terminal run acts on; help and version leave it as
            // it is.
            options.terminal = true;
        } else if (arg == "--check" || arg == "--info") {
            (arg == "--check" ? options.check : options.info) = true;
            options.terminal = true;
        } else if (arg == "-t" || Matches(arg, "--target")) {
            // The spelling the user typed is passed on, so the error names "-t" or "--target"
            // accordingly. When no value comes back, TakeValue has already set parsed.error and
            // the loop ends.
            const auto value = TakeValue(arg, arg == "-t" ? "-t" : "--target", argc, argv, i, parsed.error);
            if (value && value->empty()) {
                parsed.error = "--target needs a folder";
            } else if (value) {
                options.target = *value;
                options.terminal = true;
            }
        } else if (Matches(arg, "--passphrase-file")) {
            const auto value = TakeValue(arg, "--passphrase-file", argc, argv, i, parsed.error);
            if (value && value->empty()) {
                parsed.error = "--passphrase-file needs a file name";
            } else if (value) {
                options.passphrase.file = *value;
                options.terminal = true;
                fileGiven = true;
            }
        } else if (Matches(arg, "--passphrase-fd")) {
            const auto value = TakeValue(arg, "--passphrase-fd", argc, argv, i, parsed.error);
            if (value) {
                int fd = -1;
                const char* const end = value->data() + value->size();
                const auto [ptr, ec] = std::from_chars(value->data(), end, fd);
                // The whole value must be a decimal number that fits an int. "3x" stops before the
                // end, an empty value or one too large sets ec, and "-1" parses but is refused as
                // negative.
                if (ec != std::errc() || ptr != end || fd < 0) {
                    parsed.error = "--passphrase-fd needs a descriptor number, not \"" + *value + "\"";
                } else {
                    options.passphrase.fd = fd;
                    options.terminal = true;
                    fdGiven = true;
                }
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" lands here too. An empty argument goes to the branch below, since it has
            // no first character to test.
            parsed.error = "unknown option " + std::string(arg);
        } else {
            parsed.error = "unexpected argument \"" + std::string(arg) + "\"";
        }
    }
    // Tested after the loop, so the order of the two options does not matter, and an error found
    // earlier keeps its message.
    if (parsed.error.empty() && fileGiven && fdGiven) {
        parsed.error = "--passphrase-file and --passphrase-fd exclude each other";
    }
    if (parsed.error.empty() && options.check && options.info) {
        parsed.error = "--check and --info exclude each other";
    }
    return parsed;
}

// UsageText replaces "{}" only in the examples; the other two texts are printed as they are. The
// last one continues a sentence and gets its full stop there, so it ends without a stop or a
// newline.
const UsageSystem PosixUsage{"With a display and no options it opens its window. Without a display, or with any\n"
                             "of the options below, it works in the terminal: it asks for the pass phrase without\n"
                             "echo (three tries) and restores the file into the current folder, with a progress line\n"
                             "when standard error is a terminal.\n",
                             "Example:\n"
                             "  DISPLAY= ./{} --target ~/restored\n"
                             "  ./{} --check\n"
                             "  ./{} --passphrase-fd 3 3<secret.txt\n",
                             "130 interrupted (Ctrl-C; 128 + the signal's\n"
                             "number for SIGHUP, SIGTERM and the like)"};

const UsageSystem WindowsUsage{
    "Without options it opens its window. With any of the options below it works in the console\n"
    "it was started from: it asks for the pass phrase without echo (three tries) and restores the\n"
    "file into the current folder, with a progress line in the console.\n",
    "Examples:\n"
    "  {} --target C:\\Restored\n"
    "  {} --check\n"
    "  {} --target DIR --passphrase-file FILE\n"
    "  start /wait {} --passphrase-file FILE    (cmd.exe waits and sets ERRORLEVEL)\n",
    "130 interrupted (Ctrl-C, Ctrl-Break\n"
    "or the console closed)"};

std::string UsageText(std::string_view program, const StubBuild& build, const UsageSystem& system)
{
    std::string examples;
    for (size_t at = 0;;) {
        const size_t mark = system.examples.find("{}", at);
        // For "  {} --check" the mark is at 2: two blanks are copied, the name is added and the
        // search resumes at 4. With no mark left, npos as the length copies the rest and the loop
        // ends. The inserted name is not searched, so a "{}" in it stays.
        examples += system.examples.substr(at, mark == std::string_view::npos ? mark : mark - at);
        if (mark == std::string_view::npos) {
            break;
        }
        examples += program;
        at = mark + 2;
    }
    // The chain has to begin with a std::string, as two string literals cannot be joined with +;
    // the views are converted for a similar reason.
    return std::string(build.caption) +
           "\n"
           "Restores the file that this self-extracting program carries.\n"
           "\n"
           "Usage: " +
           std::string(program) +
           " [--target DIR] [--force] [--check | --info]\n"
           "       [--passphrase-file FILE | --passphrase-fd N]\n"
           "\n" +
           std::string(system.modes) +
           "\n"
           "Options:\n"
           "  -t, --target DIR          restore into DIR instead of the current folder\n"
           "  -f, --force               replace an entry of the restored file's name in DIR (the entry\n"
           "                            itself: a link or special file there is never followed)\n"
           "      --check               only test the pass phrase: exit status 0 when it is right, 3 when\n"
           "                            not; nothing is written\n"
           "      --info                print the carried file's name, its size and the cipher, and end\n"
           "      --passphrase-file FILE\n"
           "                            read the pass phrase from FILE (one trailing newline removed,\n"
           "                            with a carriage return before it)\n"
           "      --passphrase-fd N     read the pass phrase from descriptor N, up to its first newline\n"
           "  -h, --help                show this text\n"
           "  -V, --version             show the program's name and version\n"
           "\n" +
           examples +
           "\n"
           "Exit status: 0 restored, 1 failure, 2 usage error, 3 incorrect pass phrase\n"
           "(or a file encrypted with another cipher than " +
           std::string(build.cipherName) + "), " + std::string(system.interrupted) +
           ". An interrupted or failed run leaves nothing behind.\n";
}

int RunInTerminal(const StubBuild& build, const StubOptions& options, std::string_view programName,
                  const std::string& programPath)
{
    // A terminating signal, even during the prompt, ends the run without leaving a file behind.
    const TerminationGuard ending(programName);
    // Anything unexpected ends in one line, after the unwinding has removed what the run made.
    try {
        // The guard is declared outside the try block, so it is still in force while the handlers
        // below print their message. Both handlers then fall through to ExitFailure.
        return Restore(build, options, programName, programPath);
    } catch (const std::exception& e) {
        Say(programName, "error: ", e.what());
    } catch (...) {
        Say(programName, "error: ", "unexpected failure");
    }
    return ExitFailure;
}

} // namespace sealwick::stub
