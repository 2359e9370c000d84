/*
 * Builds a self-extracting program or a self-decrypting page from an encrypted file and reports
 * how it went. RunSfxCommand settles the target's name, then hands over to RunWebSfx or picks a
 * stub itself. Both ways check the carried name first, then get the pass phrase and try it on the
 * encrypted file, and build last, because a build may consume that file. The result goes to
 * ReportShared, and what that leaves unanswered is reported by the caller. The checks return exit
 * codes, with ExitOk meaning go on.
 */
#include "sfx_command.h"

#include "detect.h"
#include "file_command.h"
#include "file_names.h"
#include "messages.h"
#include "registry.h"
#include "sfx.h"
#include "stub_location.h"
#include "web_page.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace sealwick::cli {

using namespace sealwick::terminal;

namespace {

// Whether the stub's cipher opens the encrypted file under the pass phrase: a program built
// otherwise could never restore it, and building consumes the encrypted file. Says why not.
int CheckStubOpens(const SfxOptions& options, std::string_view stubCipher)
{
    int exitCode = ExitOk;
    const auto passphrase = GetPassphrase(options.passphrase, false, exitCode);
    // The code GetPassphrase leaves here must not be ExitOk, which RunSfxCommand reads as leave to
    // build.
    if (!passphrase) {
        return exitCode;
    }
    // The result is used without a null test, so stubCipher must be a name the registry knows;
    // RunSfxCommand passes only "Twofish" or "Blowfish".
    const auto cipher = FindAlgorithm(stubCipher)->create();
    switch (CheckEncryptedFileForms(options.encrypted, passphrase->View(), *cipher)) {
    case FileCryptResult::frDone:
        return ExitOk;
    case FileCryptResult::frUnableOpen:
        // The text depends on errno as the check left it, so no call that may change it belongs in
        // between.
        Error("cannot open encrypted file " + Quoted(options.encrypted) + ": " + ErrnoText(errno));
        return ExitFailure;
    case FileCryptResult::frNotEncrypted:
        Error(Quoted(options.encrypted) + " is not an encrypted file: it is shorter than 32 bytes");
        return ExitFailure;
    default:
        break;
    }
    // The stub's cipher did not open the file. Trying the other algorithms tells a wrong pass
    // phrase (no match) from a wrong -a (a match under another name); both end in
    // ExitIncorrectPass, which stands for either.
    const std::string_view match = MatchingAlgorithm(options.encrypted, passphrase->View());
    if (match.empty()) {
        Error("the pass phrase does not open " + Quoted(options.encrypted) + " with " + std::string(stubCipher) +
              " nor with any other algorithm; nothing was built");
        Hint("check the pass phrase");
    } else {
        Error(Quoted(options.encrypted) + " was encrypted with " + std::string(match) + ", not with " +
              std::string(stubCipher) + ": such a program could never restore it; nothing was built");
        // The comparison is exact, so it depends on the registry's spelling of the two names. For
        // a file under another cipher no value of -a would help, hence the longer advice.
        Hint(match == "Blowfish" || match == "Twofish"
                 ? "use -a " + std::string(match)
                 : std::string("only Blowfish and Twofish programs exist: decrypt the file and encrypt it with one"));
    }
    return ExitIncorrectPass;
}

// Why a program cannot carry the encrypted file's name, said before the pass phrase is asked for;
// ExitOk when it can.
int ReportSfxName(SfxResult named, const std::string& encrypted, SfxSystem system)
{
    switch (named) {
    case SfxResult::sfxNameTooLong:
        Error("the name " + Quoted(PayloadNameFor(encrypted)) + " is longer than the 200 bytes a " +
              "self-extracting program holds");
        break;
    case SfxResult::sfxNameUnusable:
        Error("a self-extracting program cannot restore " + Quoted(encrypted) + " under its name: it carries " +
              Quoted(PayloadNameFor(encrypted)) + ", which " +
              (system == SfxSystem::ssWindows ? "the Windows stub" : "its stub") +
              " refuses (no name, a control character" +
              (system == SfxSystem::ssWindows ? ", a character or device name Windows refuses" : "") +
              "); nothing was built");
        break;
    default:
        // Results that do not concern the name count as fine. The call after the build therefore
        // passes only the two name results, or a failed build would end as ExitOk.
        return ExitOk;
    }
    Hint("rename the encrypted file");
    return ExitFailure;
}

// Why the stub cannot be used, in the command line's words (the window has its own text for it).
void ReportStubTrouble(const std::string& stubPath, uint64_t stubLength)
{
    struct stat st {};
    // The stub is examined afresh to find the cause, from the plainest to the least certain:
    // missing, not reachable, wrong type or size, and at last unreadable although it looks right.
    if (::stat(stubPath.c_str(), &st) != 0) {
        Error(errno == ENOENT ? "cannot find the self-extracting stub " + Quoted(stubPath)
                              : "cannot open the self-extracting stub " + Quoted(stubPath) + ": " + ErrnoText(errno));
    } else if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != stubLength) {
        Error("the self-extracting stub " + Quoted(stubPath) + " is damaged: it is not a file of " +
              std::to_string(stubLength) + " bytes");
    } else {
        Error("cannot read the self-extracting stub " + Quoted(stubPath));
    }
    Hint("the stub programs ship with sealwick-cli; reinstall them");
}

// What was written, read back from the program as its stub reads it: the name and size the
// recipient will be shown.
void SayBuilt(const SfxOptions& options, const std::string& target, uint64_t stubLength)
{
    SfxPayload payload;
    // With -q the program is not read back at all. If reading back fails, the line is left out and
    // the exit status stays that of the build.
    if (options.quiet || InspectSfx(target, PayloadOffsetFor(stubLength), payload) != SfxExtractResult::sxDone) {
        return;
    }
    Say(Program, "",
        "wrote " + Quoted(target) + ", a self-extracting program restoring " + Quoted(payload.restoredName) + " (" +
            std::to_string(payload.plainBytes) + (payload.plainBytes == 1 ? " byte)" : " bytes)"));
}

// The page a self-decrypting page is made of is missing or is not the page the tool ships.
void ReportPageTrouble(const std::string& pagePath)
{
    struct stat st {};
    // The result of the build does not say what was wrong with the page, so stat decides: a page
    // that can be found counts as damaged.
    if (::stat(pagePath.c_str(), &st) != 0) {
        Error(errno == ENOENT ? "cannot find the browser page " + Quoted(pagePath)
                              : "cannot open the browser page " + Quoted(pagePath) + ": " + ErrnoText(errno));
    } else {
        Error("the browser page " + Quoted(pagePath) + " is damaged: it is not the page sealwick ships");
    }
    Hint("the browser page ships with sealwick-cli as sealwick.html; reinstall it");
}

// A program and a page, as the command names them to the user.
struct BuiltKind {
    const char* making;   // "the program was built"
    const char* nameHint; // how to write it under another name
};
constexpr BuiltKind ProgramKind{"the program was built", "name the program with -o PROGRAM"};
constexpr BuiltKind PageKind{"the page was written", "name the page with -o PAGE"};

// The results a program and a page share; nullopt for one the caller says in its own words.
// sayBuilt tells what was written (unless -q).
template <typename SayWritten>
std::optional<int> ReportShared(SfxResult built, const SfxOptions& options, const std::string& target,
                                const BuiltKind& kind, SayWritten sayBuilt)
{
    struct stat st {};
    switch (built) {
    case SfxResult::sfxDone:
        sayBuilt();
        // sfxDone alone does not tell whether the encrypted file is gone, so its name is looked
        // up. lstat looks at the name itself: a link left behind counts as still there even if its
        // target is missing. The hint is given even with -q, since the user would otherwise expect
        // the file to be consumed.
        if (::lstat(options.encrypted.c_str(), &st) == 0) {
            Hint("the folder could not be flushed to disk, so " + Quoted(options.encrypted) + " was kept");
        } else if (!options.quiet) {
            Say(Program, "", "removed " + Quoted(options.encrypted));
        }
        return ExitOk;
    case SfxResult::sfxDoneKept:
        sayBuilt();
        // Said even with -q, because the program or page holds older content than the file that
        // was kept.
        cli::Note(Quoted(options.encrypted) + " changed while " + kind.making + " and was kept; " + Quoted(target) +
                  " carries the version read before");
        return ExitOk;
    case SfxResult::sfxUnableOpen:
        // This and the sfxUnableOut case print errno as the build left it, so the callers must
        // come here straight after building.
        Error("cannot open encrypted file " + Quoted(options.encrypted) + ": " + ErrnoText(errno));
        return ExitFailure;
    case SfxResult::sfxOutputExists:
        Error("output file " + Quoted(target) + " exists");
        Hint(kind.nameHint);
        return ExitFailure;
    case SfxResult::sfxUnableOut:
        Error("cannot create " + Quoted(target) + ": " + ErrnoText(errno));
        return ExitFailure;
    default:
        // The caller goes on with its own switch for these, since a missing stub and a missing
        // page need different words.
        return std::nullopt;
    }
}

int ReportPageName(const std::string& encrypted)
{
    // The carried name may hold control characters, which is one reason to end up here, so it is
    // escaped before it reaches the terminal.
    Error("a self-decrypting page cannot restore " + Quoted(encrypted) + " under its name " +
          Quoted(EscapedText(WebCarriedNameFor(encrypted))) + " (no name, or a control character); nothing was built");
    Hint("rename the encrypted file");
    return ExitFailure;
}

std::string TooLargeText(const std::string& encrypted)
{
    // Shifting by 20 bits turns bytes into whole MiB: 268435456 bytes would show as 256.
    return Quoted(encrypted) + " is too large for a self-decrypting page: browsers open pages carrying up to " +
           std::to_string(WebCarriedLimitBytes >> 20) + " MiB; nothing was built";
}

// sfx --system web: the browser page with the encrypted file inside. A page decrypts with any
// cipher, so only whether the pass phrase opens the file at all is checked.
int RunWebSfx(const SfxOptions& options, const std::string& target, const struct stat& encryptedStat)
{
    const std::string pagePath = LocateWebPage(OwnFolder());
    // Name and size are checked before the pass phrase is asked for, so nobody types one for a
    // page that cannot be made.
    if (!IsCarriedFileName(WebCarriedNameFor(options.encrypted))) {
        return ReportPageName(options.encrypted);
    }
    // A file of exactly the limit still passes.
    if (static_cast<uint64_t>(encryptedStat.st_size) > WebCarriedLimitBytes) {
        Error(TooLargeText(options.encrypted));
        Hint("send the encrypted file itself, or a Linux or Windows program");
        return ExitFailure;
    }
    int exitCode = ExitOk;
    const auto passphrase = GetPassphrase(options.passphrase, false, exitCode);
    if (!passphrase) {
        return exitCode;
    }
    // MatchingAlgorithm gives an empty name when no algorithm opens the file; which one does is of
    // no interest here, so -a plays no part in a page.
    if (MatchingAlgorithm(options.encrypted, passphrase->View()).empty()) {
        Error("the pass phrase does not open " + Quoted(options.encrypted) + " with any algorithm; nothing was built");
        Hint("check the pass phrase");
        return ExitIncorrectPass;
    }
    const SfxResult built = BuildWebSfx(pagePath, target, options.encrypted);
    const auto sayBuilt = [&] {
        if (!options.quiet) {
            Say(Program, "",
                "wrote " + Quoted(target) + ", a self-decrypting page restoring " +
                    Quoted(WebCarriedNameFor(options.encrypted)));
        }
    };
    // sayBuilt runs inside this call and only for the two results that mean a page was written.
    if (const std::optional<int> reported = ReportShared(built, options, target, PageKind, sayBuilt)) {
        return *reported;
    }
    switch (built) {
    case SfxResult::sfxStubMissing:
        ReportPageTrouble(pagePath);
        return ExitFailure;
    // The size above was taken before the pass phrase was asked for, and the file may have grown
    // since, so the build's own verdict is reported too.
    case SfxResult::sfxTooLarge:
        Error(TooLargeText(options.encrypted));
        return ExitFailure;
    case SfxResult::sfxNameTooLong:
    case SfxResult::sfxNameUnusable:
        return ReportPageName(options.encrypted);
    default:
        break;
    }
    return ExitFailure;
}

} // namespace

int RunSfxCommand(const SfxOptions& options)
{
    // The options' transforms replace what was typed by the listed lower-case spelling, so
    // "TwoFish" arrives as "twofish" and an exact comparison is enough. Values other than those
    // tested here fall back to Blowfish and Linux.
    const bool twofish = options.algorithm == "twofish";
    const SfxSystem system = options.system == "windows" ? SfxSystem::ssWindows
                             : options.system == "web"   ? SfxSystem::ssWeb
                                                         : SfxSystem::ssLinux;
    struct stat st {};
    if (::stat(options.encrypted.c_str(), &st) != 0) {
        Error("cannot open encrypted file " + Quoted(options.encrypted) + ": " + ErrnoText(errno));
        return ExitFailure;
    }
    // A copy is kept because the lstat of the target below uses st again, while RunWebSfx needs
    // the encrypted file's size.
    const struct stat encryptedStat = st;
    std::string plain = options.plainName;
    // A name from --name goes first, then the encrypted name without its extension, then the
    // encrypted name whole. For "report.doc.DPc" plain becomes "report.doc", from which the Linux
    // default "report.run" follows. With -o none of this matters.
    if (plain.empty()) {
        plain = StripEncryptedExtension(options.encrypted).value_or(options.encrypted);
    }
    const std::string target = options.output.empty() ? SfxTargetName(plain, system) : options.output;
    // lstat also finds a link whose target is missing, so such a name counts as taken. The check
    // spares the user the pass phrase; a target that appears later is left to the build, whose
    // sfxOutputExists ReportShared handles.
    if (::lstat(target.c_str(), &st) == 0) {
        Error("output file " + Quoted(target) + " exists");
        Hint(system == SfxSystem::ssWeb ? PageKind.nameHint : ProgramKind.nameHint);
        return ExitFailure;
    }
    // A page needs no stub, so this branch comes before one is chosen.
    if (system == SfxSystem::ssWeb) {
        return RunWebSfx(options, target, encryptedStat);
    }
    const SfxStub& stub = SfxStubFor(twofish, system);
    // The stub programs ship beside sealwick-cli or in the installed data folder.
    const std::string stubPath = LocateStub(OwnFolder(), stub.fileName);
    // Comes before CheckStubOpens, so that a name the program cannot carry is refused without
    // asking for the pass phrase.
    if (const int named = ReportSfxName(CheckSfxName(options.encrypted, system), options.encrypted, system);
        named != ExitOk) {
        return named;
    }
    // Must stay ahead of BuildSfx: once the encrypted file is consumed, a program with the wrong
    // cipher would be all that is left of it.
    if (const int checked = CheckStubOpens(options, twofish ? "Twofish" : "Blowfish"); checked != ExitOk) {
        return checked;
    }

    const SfxResult built = BuildSfx(stubPath, stub.stubLength, target, options.encrypted, system);
    // SayBuilt needs the stub's length to find the payload behind it, which is why the message is
    // passed in as a lambda instead of being written in ReportShared.
    if (const std::optional<int> reported =
            ReportShared(built, options, target, ProgramKind, [&] { SayBuilt(options, target, stub.stubLength); })) {
        return *reported;
    }
    switch (built) {
    case SfxResult::sfxStubMissing:
        ReportStubTrouble(stubPath, stub.stubLength);
        return ExitFailure;
    case SfxResult::sfxNameTooLong:
    case SfxResult::sfxNameUnusable:
        // Both results make ReportSfxName print its text and return ExitFailure, never ExitOk.
        return ReportSfxName(built, options.encrypted, system);
    default:
        break; // sfxTooLarge: only a page has a size limit
    }
    return ExitFailure;
}

CLI::App* AddSfxCommand(CLI::App& app, SfxOptions& options)
{
    auto* sfx = app.add_subcommand("sfx", "turn ENCRYPTED into a self-extracting program (ENCRYPTED is consumed); "
                                          "the pass phrase is asked to check that the program can restore it");
    // CLI11 keeps references to the fields of options and fills them while parsing, so the object
    // must outlive the parse. transform, unlike check, also rewrites the value to the spelling in
    // the list, on which the comparisons in RunSfxCommand depend.
    sfx->add_option("-a,--algorithm", options.algorithm, "the stub's cipher: blowfish (default) or twofish")
        ->transform(CLI::IsMember({"blowfish", "twofish"}, CLI::ignore_case));
    sfx->add_option("-s,--system", options.system,
                    "the system the program runs on: linux (default), windows (64-bit) or web (a page any "
                    "browser opens, carrying up to 256 MiB, of any algorithm)")
        ->transform(CLI::IsMember({"linux", "windows", "web"}, CLI::ignore_case));
    sfx->add_option("-o,--output", options.output,
                    "the program (default: the plain file's name with \".run\", \".exe\" for Windows, \".html\" "
                    "for web)");
    sfx->add_option("--name", options.plainName, "the plain file's name the default program name follows");
    sfx->add_flag("-q,--quiet", options.quiet, "say nothing of the program written");
    AddPassphraseOptions(*sfx, options.passphrase);
    // Being required, it makes the parse fail when left out, so RunSfxCommand is not reached
    // without an encrypted file named.
    sfx->add_option("ENCRYPTED", options.encrypted, "the encrypted file")->required();
    return sfx;
}

} // namespace sealwick::cli
