// The stub's window-free side: what one build is, its fixed texts, its command line, and its
// terminal face, used where no display can be opened or when it is run with options.
#pragma once

#include "block_cipher.h"
#include "sfx.h"
#include "terminal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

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

// What the about window's mail link hands to the opener: "mailto:", the address and the subject
// "Your Program sealwick sfx 1.04". A fixed interface text, nothing escaped; its version is neither
// the caption's nor the tool's release and stays as it is when they change.
[[nodiscard]] std::string MailLinkAddress(std::string_view mail);

// A size as a person reads it: "812 bytes", "1.2 MB" (decimal units, one decimal from kB up).
[[nodiscard]] std::string SizeText(uint64_t bytes);
// What a program restores, said before the pass phrase is asked for: "report.doc, 1.2 MB".
[[nodiscard]] std::string CarriedText(const SfxPayload& payload);

// What a window says before the pass phrase is asked for: "Restores report.doc, 1.2 MB", or why
// there is nothing to restore. Never throws: Decrypt says an unreadable program again, in a box.
[[nodiscard]] std::string CarriedStatus(const StubBuild& build, const std::string& programPath);

struct StubOptions {
    bool help = false;
    bool version = false;
    bool terminal = false; // an option that only the terminal face takes was given
    bool force = false;    // an existing entry of the restored file's name may be replaced
    bool check = false;    // only say whether the pass phrase opens the payload; write nothing
    bool info = false;     // only print what the program carries; ask nothing, write nothing
    std::string target = ".";
    terminal::PassphraseSource passphrase;
};

struct ParsedArguments {
    StubOptions options;
    std::string error; // not empty: a usage error, in the command-line message shape
};

[[nodiscard]] ParsedArguments ParseArguments(int argc, const char* const* argv);

// What the usage text says differently on each system a stub is built for: how the program chooses
// between its window and the terminal, the examples ("{}" stands for the program's name each time) and
// what ends a run as interrupted.
struct UsageSystem {
    std::string_view modes;
    std::string_view examples;
    std::string_view interrupted;
};
extern const UsageSystem PosixUsage;
extern const UsageSystem WindowsUsage;

[[nodiscard]] std::string UsageText(std::string_view program, const StubBuild& build, const UsageSystem& system);

// How often a pass phrase typed on the terminal may be tried. One read from a file or descriptor is
// tried once: typing it again would give the same bytes.
inline constexpr int PassphraseTries = 3;

// What --info prints on standard output: the carried name, the restored size and the cipher, one
// "key: value" line each.
[[nodiscard]] std::string InfoText(const StubBuild& build, const SfxPayload& payload);

// Whether the pass phrase opens the program's payload with the build's cipher, from its CheckBlock
// alone; nothing is written. sxDone when it does, else sxNoPassword, sxNoPayload, sxDamaged or
// sxIncorrectPass; a program that cannot be read throws FileIoError.
[[nodiscard]] SfxExtractResult CheckPassphrase(const StubBuild& build, const std::string& programPath,
                                               std::string_view passphrase);

// Whether the folder holds an entry of the restored name already: the entry itself, so a link counts
// whatever it points to. Only a courtesy before the pass phrase is asked; the restore refuses such an
// entry again on its own. A folder that cannot be searched is left for the restore to report.
[[nodiscard]] bool RestoredNameTaken(const std::string& folder, const std::string& name);

// The Decrypt command with a new cipher of the build. progress may be empty.
[[nodiscard]] SfxExtractResult RestoreFile(const StubBuild& build, const std::string& programPath,
                                           const std::string& targetFolder, std::string_view passphrase, bool replace,
                                           const ProgressCallback& progress = {});

// A restore on a thread of its own, so that a window stays responsive while a large file is
// decrypted: the window reads the progress and may cancel, which takes effect between chunks and,
// like every failure, leaves the folder as it was. Whatever the window toolkit, it only has to wake
// its own thread when told to and read the state there.
class RestoreTask {
public:
    // wake is called on the task's thread when the progress has moved by a thousandth or more and
    // once at the end; it must do no more than wake the window's thread (Fl::awake, PostMessage).
    RestoreTask(const StubBuild& build, std::string programPath, std::string targetFolder, Secret passphrase,
                bool replace, std::function<void()> wake = {});
    RestoreTask(const RestoreTask&) = delete;
    RestoreTask& operator=(const RestoreTask&) = delete;
    // Cancels a run still going and waits for it.
    ~RestoreTask();

    void Cancel() noexcept { cancelled.store(true); }
    [[nodiscard]] bool Finished() const noexcept { return finished.load(); }
    [[nodiscard]] uint64_t Done() const noexcept { return done.load(); }
    [[nodiscard]] uint64_t Total() const noexcept { return total.load(); }
    // Once Finished: the outcome, and the text of an unexpected failure (empty when there was none;
    // the result is then sxUnableOpen).
    [[nodiscard]] SfxExtractResult Result() const noexcept { return result; }
    [[nodiscard]] const std::string& Failure() const noexcept { return failure; }
    // Blocks until the run has ended.
    void Wait();

private:
    void Run(const StubBuild& build, const std::string& programPath, const std::string& targetFolder, bool replace);

    Secret passphrase;
    std::function<void()> wake;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    uint64_t shownPerMille = 0;
    SfxExtractResult result = SfxExtractResult::sxUnableOpen;
    std::string failure;
    std::thread worker;
};

// The Decrypt command in a terminal: the pass phrase from the options or asked without echo on
// /dev/tty (PassphraseTries times while it is wrong), the file restored into options.target with a
// progress line when standard error is a terminal, every message on standard error prefixed with
// the program's name. With options.info or options.check it does only that. Returns the exit
// status.
[[nodiscard]] int RunInTerminal(const StubBuild& build, const StubOptions& options, std::string_view programName,
                                const std::string& programPath);

} // namespace sealwick::stub
