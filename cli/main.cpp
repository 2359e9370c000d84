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
#include "check.h"
#include "filecrypt.h"
#include "hardening.h"
#include "job_queue.h"
#include "messages.h"
#include "progress.h"
#include "registry.h"
#include "run_files.h"
#include "sfx.h"
#include "sha1.h"
#include "strength.h"
#include "stub_location.h"
#include "terminal.h"
#include "version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace sealwick;
using namespace sealwick::terminal;
using cli::Job;
using cli::JobQueue;

using cli::Error;
using cli::Hint;
using cli::Program;
using cli::Quoted;

constexpr std::string_view EncryptedExtension = ".DPc";

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Options {
    std::string algorithm; // empty: Blowfish to encrypt, every algorithm to decrypt
    std::vector<std::string> inputs;
    std::string output;
    std::string outputDir; // empty: each output beside its input
    PassphraseSource passphrase;
    unsigned jobs = 0; // 0: one per core
    bool force = false;
    bool quiet = false;
    bool warnWeak = false;
    bool recursive = false;
    bool follow = false;
    bool remove = false;
};

// The pass phrase from --passphrase-file, --passphrase-fd or the terminal; encrypting asks twice.
std::optional<Secret> GetPassphrase(const Options& options, bool confirm, int& exitCode)
{
    const PromptTexts texts{"Pass phrase: ", confirm ? "Confirm pass phrase: " : "",
                            "no terminal to ask for the pass phrase"};
    auto secret = AcquirePassphrase(options.passphrase, texts, Program, exitCode);
    if (secret && secret->Empty()) {
        Error("empty pass phrase");
        exitCode = ExitUsage;
        return std::nullopt;
    }
    return secret;
}

void ReportOutputExists(const std::string& output)
{
    Error("output file " + Quoted(output) + " exists");
    Hint("use --force to replace it");
}

void ReportNotAFile(const std::string& output)
{
    Error("output " + Quoted(output) + " is not a file: folders, sockets and block devices are never written");
}

// What is at the output name may be written: nothing, a file (replaced only with --force), a
// character device or FIFO (written directly: "-o /dev/null" tests a pass phrase), a link to one of
// them (written through, the link stays) or, with --force, a link to nothing (replaced itself).
// Without followLinks a link or special file is an entry like a file: replaced itself, with --force.
bool OutputAcceptable(const std::string& output, bool force, bool followLinks = true)
{
    switch (ClassifyOutput(output, followLinks)) {
    case OutputKind::okNew:
    case OutputKind::okDirect:
        return true;
    case OutputKind::okFile:
    case OutputKind::okOther:
        if (!force) {
            ReportOutputExists(output);
        }
        return force;
    case OutputKind::okDanglingLink:
        if (!force) {
            Error("output " + Quoted(output) + " is a symbolic link to nothing");
            Hint("use --force to replace the link with the file");
        }
        return force;
    case OutputKind::okNotAFile:
        ReportNotAFile(output);
        return false;
    }
    return false;
}

// What every file of a run shares: the cipher named (none: every one is tried) and the pass phrase.
struct RunContext {
    const Options& options;
    bool encrypting;
    const AlgorithmEntry* entry;
    std::string_view passphrase;
    Progress& progress;
};

// The output's name for an input: -o, else the default name beside the input or in --output-dir
// under the folder the walk found it in; for a self-extracting program, the name it carries (given
// as carried) beside it. Empty, with the error said, when none can be derived. Only looking, it
// says nothing and makes no folder.
std::string OutputFor(const Job& job, const Options& options, bool encrypting, const std::string& carried,
                      int& exitCode, bool looking = false)
{
    if (!options.output.empty()) {
        return options.output;
    }
    std::string output;
    if (encrypting) {
        output = job.input + std::string(EncryptedExtension);
    } else if (!carried.empty()) {
        // The stubs' own rule: a name they would not restore is not taken here either.
        if (!IsCarriedFileName(carried)) {
            if (!looking) {
                Error(Quoted(job.input) + " is a self-extracting program whose carried name \"" + carried +
                      "\" cannot be restored safely: it holds a control character or leads out of its folder");
                Hint("name the output with -o FILE");
            }
            exitCode = ExitFailure;
            return {};
        }
        output = (std::filesystem::path(job.input).parent_path() / carried).string();
    } else if (EndsWith(job.input, EncryptedExtension)) {
        output = job.input.substr(0, job.input.size() - EncryptedExtension.size());
        // ".DPc" alone, or "..DPc", leaves no file name to write.
        if (!IsPlainFileName(std::filesystem::path(output).filename().string())) {
            if (!looking) {
                Error("cannot derive an output name: " + Quoted(job.input) + " has no file name before \".DPc\"");
                Hint(options.inputs.size() > 1 || options.recursive ? "rename it, or decrypt it alone with -o FILE"
                                                                    : "name the output with -o FILE");
            }
            exitCode = ExitUsage;
            return {};
        }
    } else if (looking) {
        return {};
    } else {
        Error("cannot derive an output name: " + Quoted(job.input) + " does not end in \".DPc\"");
        Hint(options.inputs.size() > 1 || options.recursive ? "rename it, or decrypt it alone with -o FILE"
                                                            : "name the output with -o FILE");
        exitCode = ExitUsage;
        return {};
    }
    if (options.outputDir.empty()) {
        return output;
    }
    const std::filesystem::path folder = std::filesystem::path(options.outputDir) / job.output;
    if (looking) {
        return (folder / std::filesystem::path(output).filename()).string();
    }
    // A walk gives the files folder by folder, so a worker's next file mostly goes to the folder it
    // made for its last one, which needs no second look. The folders made are flushed with the
    // folders holding them: an input removed later must not leave its output in a folder a power
    // cut forgets.
    thread_local std::string made;
    int error = 0;
    if (folder.native() != made) {
        error = cli::MakeFolders(folder.string());
        made = error != 0 ? std::string() : folder.native();
    }
    if (error != 0) {
        Error("cannot create folder " + Quoted(folder.string()) + ": " + ErrnoText(error));
        exitCode = ExitFailure;
        return {};
    }
    return (folder / std::filesystem::path(output).filename()).string();
}

// The input is there, the output is another file and its name may be written; says why not.
bool MayWrite(const std::string& input, const std::string& output, bool force, bool followLinks = true)
{
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) {
        Error("cannot open input file " + Quoted(input) + ": " + ErrnoText(errno));
        return false;
    }
    if (SameFile(input, output)) {
        Error("input and output name the same file " + Quoted(output));
        return false;
    }
    return OutputAcceptable(output, force, followLinks);
}

// MayWrite where either end may be "-": standard output is always written, and for standard input
// or an input already open only the output's name is checked (the run itself compares an open input
// with the output).
bool MayWriteStreamed(const std::string& input, const std::string& output, bool force, bool inputOpen = false,
                      bool followLinks = true)
{
    if (output == cli::StandardStream) {
        return true;
    }
    return input == cli::StandardStream || inputOpen ? OutputAcceptable(output, force, followLinks)
                                                     : MayWrite(input, output, force, followLinks);
}

// Encrypts or decrypts one file with the keys of the thread it runs on; says why on standard error
// when it fails. The file is opened once, from its folder's descriptor, read through that one
// descriptor and removed through the folder's, so the file removed is the file that was read.
int ProcessFile(const Job& job, const RunContext& run, CipherKeys& keys, cli::InputFolders& folders)
{
    const Options& options = run.options;
    const std::string& input = job.input;
    const bool fromStdin = input == cli::StandardStream;
    int exitCode = ExitOk;

    int folder = -1;
    UniqueFd in;
    struct stat inStat {};
    if (!fromStdin) {
        folder = folders.Open(job);
        if (folder >= 0) {
            in = cli::OpenInputAt(folder, job, options.follow, inStat);
        }
        if (!in.Valid()) {
            Error("cannot open input file " + Quoted(input) + ": " + ErrnoText(errno));
            return ExitFailure;
        }
    }
    // Encryption takes the cipher named and the bytes as given; decryption reads the check block,
    // finds the cipher and the pass-phrase bytes that open it, and reads on from there.
    std::optional<cli::Opening> opening;
    KeyedCipher* keyed = nullptr;
    if (run.encrypting) {
        keyed = &keys.Keyed(0, 0);
    } else {
        opening = cli::OpenForDecryption(input, keys, options.quiet, exitCode, cli::OpenFor::ofDecrypt, std::move(in),
                                         &inStat);
        if (!opening) {
            return exitCode;
        }
        keyed = opening->keyed;
    }
    const int inFd = opening ? opening->fd : fromStdin ? STDIN_FILENO : in.Get();
    const std::string output =
        OutputFor(job, options, run.encrypting, opening ? opening->carriedName : std::string(), exitCode);
    if (output.empty()) {
        return exitCode;
    }
    // A name a program carries was chosen by whoever made it: as its stub does, it is taken as the
    // entry it is, never followed through a link or into a special file.
    const bool carriedName = opening && !opening->carriedName.empty() && options.output.empty();
    if (!MayWriteStreamed(input, output, options.force, true, !carriedName)) {
        return ExitFailure;
    }
    OutputRules rules;
    rules.replace = options.force;
    rules.followLinks = !carriedName;
    uint64_t reported = 0;
    const ProgressCallback report = [&run, &reported](uint64_t done, uint64_t total) {
        run.progress.Advance(done - reported, done, total);
        reported = done;
        return true;
    };
    UniqueFd outFd;
    if (output == cli::StandardStream) {
        outFd = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        if (!outFd.Valid()) {
            Error("cannot create output file " + cli::Shown(output, true) + ": " + ErrnoText(errno));
            return ExitFailure;
        }
    }
    // The output of a walked file goes into the folder it was opened from, and its name there is
    // never followed: a link in a tree walked (as root, perhaps) could lead anywhere.
    const bool beside = job.walked && options.outputDir.empty();
    const std::string leaf = beside ? std::filesystem::path(output).filename().string() : std::string();
    const std::string inName = fromStdin ? "standard input" : input;
    bool durable = false;
    OpenedRun opened{inFd, inName, output, std::move(outFd), beside ? folder : -1, beside ? &leaf : nullptr, &durable};
    const FileCryptResult result = run.encrypting
                                       ? EncryptOpened(std::move(opened), *keyed, rules, report)
                                       : DecryptOpened(std::move(opened), opening->stored, *keyed, rules, report);
    const int cause = errno;
    run.progress.FileDone();
    if (result != FileCryptResult::frDone) {
        run.progress.Clear();
    }

    switch (result) {
    case FileCryptResult::frDone:
        break;
    case FileCryptResult::frUnableOpen:
        Error("cannot open input file " + Quoted(input) + ": " + ErrnoText(cause));
        return ExitFailure;
    case FileCryptResult::frUnableOut:
        Error("cannot create output file " + cli::Shown(output, true) + ": " + ErrnoText(cause));
        return ExitFailure;
    case FileCryptResult::frOutputExists:
        ReportOutputExists(output);
        return ExitFailure;
    case FileCryptResult::frOutputNotFile:
        ReportNotAFile(output);
        return ExitFailure;
    case FileCryptResult::frIncorrectPass:
        // The CheckBlock was found to match; only a file changed since can get here.
        Error("incorrect pass phrase for " + cli::Shown(input) + "; nothing was written");
        return ExitIncorrectPass;
    case FileCryptResult::frNotEncrypted:
        Error(cli::Shown(input) + " is not an encrypted file: it is shorter than 32 bytes");
        return ExitFailure;
    case FileCryptResult::frSameFile:
        Error("input and output name the same file " + cli::Shown(output, true));
        return ExitFailure;
    case FileCryptResult::frCancelled:
        Error("interrupted; nothing was written");
        return ExitInterrupted;
    }
    if (options.remove) {
        if (!durable) {
            Error("kept " + Quoted(input) + ": its output " + Quoted(output) + " could not be flushed to disk");
            return ExitFailure;
        }
        switch (cli::RemoveInput(folder, job, options.follow, inFd, inStat)) {
        case cli::Removal::rmRemoved:
            break;
        case cli::Removal::rmChanged:
            Error("kept " + Quoted(input) + ": it changed or was replaced while it was read; " + Quoted(output) +
                  " holds the version read");
            return ExitFailure;
        case cli::Removal::rmFailed:
            Error("cannot remove " + Quoted(input) + ": " + ErrnoText(errno));
            return ExitFailure;
        }
    }
    return ExitOk;
}

// What an exception that ended a file says: the cause as the other messages give it.
std::string FailureText(const std::exception& e)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&e);
        system != nullptr &&
        (system->code().category() == std::generic_category() || system->code().category() == std::system_category())) {
        return ErrnoText(system->code().value());
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return ErrnoText(ENOMEM);
    }
    return e.what();
}

// ProcessFile, with a failure that ends the file midway (a read error, memory running out, a
// thread that cannot start) said, with the file it ended, and counted as that file's, so that the
// run goes on with the others.
int ProcessFileOrSay(const Job& job, const RunContext& run, CipherKeys& keys, cli::InputFolders& folders)
{
    try {
        return ProcessFile(job, run, keys, folders);
    } catch (const FileIoError& e) {
        run.progress.FileDone();
        run.progress.Clear();
        Error(e.what()); // it names the file
    } catch (const std::exception& e) {
        run.progress.FileDone();
        run.progress.Clear();
        Error(std::string(run.encrypting ? "cannot encrypt " : "cannot decrypt ") + cli::Shown(job.input) + ": " +
              FailureText(e));
    }
    return ExitFailure;
}

// Which files a walk of a folder takes: decrypt the encrypted ones, encrypt the others, so that a
// second run over a tree does not encrypt its encrypted files again.
bool WalkTakes(const std::filesystem::path& path, bool encrypting)
{
    return EndsWith(path.filename().string(), EncryptedExtension) != encrypting;
}

// What a clash of names found before a file is written says.
std::string ClashText(cli::RunNames::Clash clash, const std::string& input, const std::string& output,
                      const std::string& other)
{
    const std::string head = "passed over " + Quoted(input) + ": ";
    switch (clash) {
    case cli::RunNames::Clash::cSameOutput:
        return head + "its output " + Quoted(output) + " is the output of " + Quoted(other) + " too";
    case cli::RunNames::Clash::cOutputIsInput:
        return head + "its output " + Quoted(output) + " is an input of this run";
    case cli::RunNames::Clash::cInputIsOutput:
        return head + "it is the output of " + Quoted(other) + " in this run";
    case cli::RunNames::Clash::cNone:
        break;
    }
    return head;
}

// What the walks of one run share: the names read and written, and the folders walked.
struct WalkShared {
    cli::RunNames& names;
    std::string outputDirKey; // --output-dir with its links resolved, when given
    std::set<std::pair<dev_t, ino_t>> walked;
};

// The files a folder holds, walked to any depth, folder by folder: each folder's files are read
// before any of them is handed on, so an output that would land on another input of the same run is
// found before anything is written. Links are followed only with --follow, and a folder reached
// again (a link back up the tree) is passed over; special files are passed over with a note. A
// folder that cannot be read is a failure of its own and the walk goes on. Job::output holds the
// folder, relative to --output-dir, that the output goes to.
class FolderWalk {
public:
    FolderWalk(const Options& runOptions, bool encrypts, JobQueue& queue, const std::atomic<Progress*>& shown,
               WalkShared& walkShared)
        : options(runOptions), encrypting(encrypts), jobs(queue), progress(shown), shared(walkShared)
    {}

    // The failures: folders that could not be read, files passed over for a clash of names.
    size_t Run(const std::string& given)
    {
        namespace fs = std::filesystem;
        root = given;
        fs::path top = fs::path(root).lexically_normal();
        if (top.filename().empty()) {
            top = top.parent_path();
        }
        base = top.filename() == "." || top.filename() == ".." ? fs::path() : top.filename();
        UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid()) {
            Tell("error: ", "cannot walk folder " + Quoted(root) + ": " + ErrnoText(errno));
            return 1;
        }
        Walk(std::move(folder), fs::path(root), fs::path(), cli::CanonicalFolder(root));
        return failures;
    }

private:
    using Names = std::vector<std::string>;

    // The run may already show its progress line, which what the walk says must not run into; and
    // nothing is said between the pass-phrase prompt and its answer.
    void Tell(const char* prefix, const std::string& text)
    {
        if (!jobs.Pause()) {
            return;
        }
        if (Progress* line = progress.load()) {
            line->Clear();
        }
        Say(Program, prefix, text);
    }

    void Note(const std::string& text)
    {
        if (!options.quiet) {
            Tell("note: ", text);
        }
    }

    void Fail(const std::string& text)
    {
        Tell("error: ", text);
        ++failures;
    }

    // Walks the folder open as folder, found at path (rel below the root); key is its path with its
    // links resolved. False once the run was stopped.
    bool Walk(UniqueFd folder, const std::filesystem::path& path, const std::filesystem::path& rel,
              const std::string& key)
    {
        struct stat st {};
        if (::fstat(folder.Get(), &st) != 0) {
            Fail("cannot read folder " + Quoted(path.string()) + ": " + ErrnoText(errno));
            return true;
        }
        if (!shared.walked.emplace(st.st_dev, st.st_ino).second) {
            Note("passed over " + Quoted(path.string()) + ": a folder walked already");
            return true;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder.Get()), ::closedir);
        if (!dir) {
            Fail("cannot read folder " + Quoted(path.string()) + ": " + ErrnoText(errno));
            return true;
        }
        static_cast<void>(folder.Release()); // the DIR owns it now
        Names files;
        Names folders;
        if (!Read(dir.get(), path, files, folders) || !Take(files, path, rel, key)) {
            return false;
        }
        const int noFollow = options.follow ? 0 : O_NOFOLLOW;
        for (const std::string& name : folders) {
            UniqueFd sub(::openat(::dirfd(dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
            const std::filesystem::path subPath = path / name;
            if (!sub.Valid()) {
                Fail("cannot open folder " + Quoted(subPath.string()) + ": " + ErrnoText(errno));
                continue;
            }
            const std::string subKey =
                options.follow ? cli::CanonicalFolder(subPath.string()) : cli::NameKey(key, name);
            if (!Walk(std::move(sub), subPath, rel / name, subKey)) {
                return false;
            }
        }
        return true;
    }

    // Sorts a folder's entries into the files the run takes and the folders to walk.
    bool Read(DIR* dir, const std::filesystem::path& path, Names& files, Names& folders)
    {
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            unsigned char type = entry->d_type;
            // The folder read gave each entry's type; only a link followed is asked again.
            if (type == DT_UNKNOWN || (type == DT_LNK && options.follow)) {
                struct stat st {};
                type = ::fstatat(::dirfd(dir), name.c_str(), &st, options.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0
                           ? DT_UNKNOWN
                       : S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
            }
            if (type == DT_LNK) {
                Note("passed over symbolic link " + Quoted((path / name).string()));
            } else if (type == DT_DIR) {
                folders.push_back(name);
            } else if (type != DT_REG) {
                Note("passed over " + Quoted((path / name).string()) + ": not a regular file");
            } else if (WalkTakes(name, encrypting)) {
                files.push_back(name);
            }
            if (jobs.Stopped()) {
                return false;
            }
            errno = 0;
        }
        if (errno != 0) {
            Fail("cannot read folder " + Quoted(path.string()) + ": " + ErrnoText(errno));
        }
        return true;
    }

    // Hands a folder's files on, all of them known as inputs before any output is claimed.
    bool Take(const Names& files, const std::filesystem::path& path, const std::filesystem::path& rel,
              const std::string& key)
    {
        if (files.empty()) {
            return true;
        }
        const std::string output = (base / rel).lexically_normal().string();
        for (const std::string& name : files) {
            shared.names.AddInput(cli::NameKey(key, name), (path / name).string());
        }
        const std::string outputFolderKey =
            options.outputDir.empty()
                ? key
                : (std::filesystem::path(shared.outputDirKey) / output).lexically_normal().string();
        for (const std::string& name : files) {
            Job job{(path / name).string(), output, path.string(), root.size(), name, true};
            int ignored = ExitOk;
            const std::string target = OutputFor(job, options, encrypting, std::string(), ignored, true);
            std::string other;
            const cli::RunNames::Clash clash = shared.names.Claim(
                cli::NameKey(key, name),
                cli::NameKey(outputFolderKey, std::filesystem::path(target).filename().string()), other);
            if (clash != cli::RunNames::Clash::cNone) {
                Fail(ClashText(clash, job.input, target, other));
            } else if (!jobs.Pause() || !jobs.Add(std::move(job))) {
                return false;
            }
        }
        return true;
    }

    const Options& options;
    bool encrypting;
    JobQueue& jobs;
    const std::atomic<Progress*>& progress;
    WalkShared& shared;
    std::string root;
    std::filesystem::path base;
    size_t failures = 0;
};

// The rules of "-" as the input or the output, checked before anything is read or asked.
int CheckStreams(const Options& options, bool encrypting)
{
    const bool toStdout = options.output == cli::StandardStream;
    const auto stdinCount = std::count(options.inputs.begin(), options.inputs.end(), cli::StandardStream);
    if (stdinCount == 0 && !toStdout) {
        return ExitOk;
    }
    if (stdinCount > 1) {
        Error("standard input (-) is named more than once, but it can be read only once");
        return ExitUsage;
    }
    if (stdinCount == 1 && options.inputs.size() > 1) {
        Error("standard input (-) has no name to derive an output name from, so it is read only alone with -o");
        Hint("run it on its own: sealwick-cli " + std::string(encrypting ? "encrypt" : "decrypt") + " - -o OUT");
        return ExitUsage;
    }
    if (stdinCount == 1 && options.output.empty()) {
        Error("standard input (-) has no name to derive an output name from");
        Hint("name the output with -o FILE, or -o - for standard output");
        return ExitUsage;
    }
    if (options.remove) {
        Error(stdinCount == 1 ? "--remove has nothing to remove: the input is standard input"
                              : "--remove removes an input only once its output is on disk, which standard "
                                "output is not");
        return ExitUsage;
    }
    if (stdinCount == 1 && cli::PassphraseFromStandardInput(options.passphrase)) {
        Error("the pass phrase cannot come from standard input: it carries the data");
        Hint("use --passphrase-fd N, --passphrase-file FILE, or type it on the terminal");
        return ExitUsage;
    }
    if (toStdout && encrypting && ::isatty(STDOUT_FILENO) == 1 && !options.force) {
        Error("standard output is a terminal: the encrypted bytes would garble it");
        Hint("redirect standard output to a file or a pipe, or use --force");
        return ExitUsage;
    }
    return ExitOk;
}

// Claims the outputs of the files named on the command line, every one of them known as an input
// first; a file whose output clashes is said, left out and counted.
size_t ClaimNamedOutputs(std::vector<Job>& named, const Options& options, bool encrypting, WalkShared& shared)
{
    // Named files mostly share a folder, whose links are resolved once.
    std::string lastFolder;
    std::string lastKey;
    const auto folderKey = [&lastFolder, &lastKey](const std::string& folder) {
        if (lastKey.empty() || folder != lastFolder) {
            lastFolder = folder;
            lastKey = cli::CanonicalFolder(folder);
        }
        return lastKey;
    };
    for (const Job& job : named) {
        if (job.input != cli::StandardStream) {
            shared.names.AddInput(cli::NameKey(folderKey(job.folder), job.name), job.input);
        }
    }
    std::vector<Job> kept;
    for (Job& job : named) {
        if (job.input == cli::StandardStream) {
            kept.push_back(std::move(job));
            continue;
        }
        const bool program = !encrypting && !EndsWith(job.input, EncryptedExtension);
        int ignored = ExitOk;
        const std::string output =
            OutputFor(job, options, encrypting, program ? cli::CarriedNameOf(job.input) : std::string(), ignored, true);
        if (output.empty()) {
            kept.push_back(std::move(job)); // the run says why
            continue;
        }
        const std::string outputFolder = options.outputDir.empty() ? folderKey(job.folder) : shared.outputDirKey;
        std::string other;
        const cli::RunNames::Clash clash =
            shared.names.Claim(cli::NameKey(folderKey(job.folder), job.name),
                               cli::NameKey(outputFolder, std::filesystem::path(output).filename().string()), other);
        if (clash != cli::RunNames::Clash::cNone) {
            Error(ClashText(clash, job.input, output, other));
        } else {
            kept.push_back(std::move(job));
        }
    }
    const size_t failures = named.size() - kept.size();
    named = std::move(kept);
    return failures;
}

// Runs work(worker) on as many threads, each from the first file on only once all of them have
// started; when one cannot start, none takes a file, the run is stopped, and every thread started
// is joined before false is returned.
template <class F>
bool RunWorkers(size_t workers, const F& work, JobQueue& jobs)
{
    std::promise<bool> started;
    const std::shared_future<bool> go = started.get_future().share();
    std::vector<std::thread> threads;
    threads.reserve(workers);
    bool allStarted = true;
    try {
        for (size_t t = 0; t < workers; ++t) {
            threads.emplace_back([&work, go, t] {
                if (go.get()) {
                    work(t);
                }
            });
        }
    } catch (const std::exception& e) {
        Error("cannot start a worker thread: " + FailureText(e));
        jobs.Stop();
        allStarted = false;
    }
    started.set_value(allStarted);
    for (std::thread& thread : threads) {
        thread.join();
    }
    return allStarted;
}

int RunFileCommand(const Options& options, bool encrypting)
{
    const std::string algorithm = options.algorithm.empty() && encrypting ? "Blowfish" : options.algorithm;
    const bool detect = !encrypting && (algorithm.empty() || cli::IsAuto(algorithm));
    const AlgorithmEntry* entry = detect ? nullptr : FindAlgorithm(algorithm);
    if (entry == nullptr && !detect) {
        Error("unknown algorithm " + Quoted(algorithm));
        Hint("'sealwick-cli algorithms' lists them");
        return ExitUsage;
    }
    if (const int refused = CheckStreams(options, encrypting); refused != ExitOk) {
        return refused;
    }
    if (!options.output.empty() && (options.inputs.size() > 1 || options.recursive)) {
        Error("-o names one output, but there is more than one input");
        Hint("leave out -o for outputs beside the inputs, or use --output-dir DIR");
        return ExitUsage;
    }

    int worst = ExitOk;
    size_t failed = 0;
    const auto fail = [&worst, &failed](int status, size_t count = 1) {
        if (count > 0) {
            worst = std::max(worst, status);
            failed += count;
        }
    };
    std::mutex results; // worst and failed, from the workers and the walk
    JobQueue jobs;
    std::vector<std::string> folders;
    std::atomic<size_t> done{0};
    std::atomic<Progress*> shown{nullptr}; // the progress line, while there is one
    std::vector<Job> named;
    for (const std::string& input : options.inputs) {
        struct stat st {};
        if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (options.recursive) {
                folders.push_back(input);
            } else {
                Error(Quoted(input) + " is a folder");
                Hint("use -r to encrypt or decrypt the files in it");
                fail(ExitFailure);
            }
        } else {
            const std::string folder = input == cli::StandardStream ? std::string() : FolderOf(input);
            named.push_back(
                {input, "", folder, folder.size(), std::filesystem::path(input).filename().string(), false});
        }
    }
    cli::RunNames names;
    WalkShared walkShared{
        names, options.outputDir.empty() ? std::string() : cli::CanonicalFolder(options.outputDir), {}};
    if (options.output.empty() && (options.inputs.size() > 1 || options.recursive)) {
        fail(ExitFailure, ClaimNamedOutputs(named, options, encrypting, walkShared));
    }
    for (Job& job : named) {
        jobs.Add(std::move(job));
    }
    const bool several = options.inputs.size() > 1 || !folders.empty() || failed > 0;
    const unsigned cores = UsableCores();
    const size_t wanted = options.jobs > 0 ? options.jobs : cores;

    // With several workers the walk goes on beside them on a thread of its own; it stops at the
    // first file found until the pass phrase is known, so that a walk that finds nothing asks for
    // none. With one worker it walks first, and the run stays on one thread.
    const auto walkAll = [&] {
        for (const std::string& folder : folders) {
            const size_t failures = FolderWalk(options, encrypting, jobs, shown, walkShared).Run(folder);
            const std::lock_guard<std::mutex> hold(results);
            fail(ExitFailure, failures);
        }
        jobs.Close();
    };
    std::thread walker;
    struct EndWalk {
        JobQueue& jobs;
        std::thread& walker;
        ~EndWalk()
        {
            if (walker.joinable()) {
                jobs.Stop();
                walker.join();
            }
        }
    } endWalk{jobs, walker};
    if (wanted > 1 && !folders.empty()) {
        try {
            walker = std::thread([&] {
                try {
                    walkAll();
                } catch (const std::exception& e) {
                    Error(e.what());
                    const std::lock_guard<std::mutex> hold(results);
                    fail(ExitFailure);
                    jobs.Close();
                }
            });
        } catch (const std::exception& e) {
            Error("cannot start a thread: " + FailureText(e));
            return ExitFailure;
        }
    } else {
        jobs.Release();
        walkAll();
    }

    // A single file's problems are said before the pass phrase is asked; the run itself refuses too
    // when the name is taken meanwhile.
    if (!several && jobs.WaitFor(1) == 1 && options.outputDir.empty()) {
        int exitCode = ExitOk;
        const std::string& input = jobs.Front().input;
        const std::string carried = encrypting || !options.output.empty() ? std::string() : cli::CarriedNameOf(input);
        const std::string output = OutputFor(jobs.Front(), options, encrypting, carried, exitCode);
        if (output.empty()) {
            return exitCode;
        }
        if (!MayWriteStreamed(input, output, options.force, false, carried.empty())) {
            return ExitFailure;
        }
    }

    if (const size_t first = jobs.WaitFor(1); first > 0) {
        int exitCode = ExitOk;
        const auto passphrase = GetPassphrase(options, encrypting, exitCode);
        if (!passphrase) {
            return exitCode;
        }
        if (encrypting) {
            cli::WarnIfWeak(passphrase->View(), options.passphrase.file.empty() && options.passphrase.fd < 0,
                            options.warnWeak);
        }
        jobs.Release();
        struct stat st {};
        const std::string& input = jobs.Front().input;
        const bool sizeKnown =
            several || ((input == cli::StandardStream ? ::fstat(STDIN_FILENO, &st) : ::stat(input.c_str(), &st)) == 0 &&
                        S_ISREG(st.st_mode));
        // As many workers as files, up to the number wanted: a single file runs on this thread and
        // gets the cores for itself.
        const size_t found = jobs.WaitFor(wanted);
        Progress progress(!options.quiet, sizeKnown, found);
        shown = &progress;
        const RunContext run{options, encrypting, entry, passphrase->View(), progress};

        // One file at a time per worker, each streaming through its own bounded buffers. The workers
        // share the cores: with as many workers as cores each file runs on its worker's thread
        // alone, so -j2 on two cores is two busy threads.
        const size_t workers = std::min(wanted, found);
        if (workers > 1) {
            SetFileThreads(static_cast<unsigned>(std::max<size_t>(1, cores / workers)));
        }
        const auto work = [&](size_t worker) {
            CipherKeys keys(entry, run.passphrase);
            cli::InputFolders inputFolders(options.follow);
            size_t total = found;
            for (const Job* job = jobs.Next(worker, total); job != nullptr; job = jobs.Next(worker, total)) {
                progress.SetFileTotal(total);
                const int status = ProcessFileOrSay(*job, run, keys, inputFolders);
                if (status == ExitOk) {
                    done.fetch_add(1);
                } else {
                    const std::lock_guard<std::mutex> hold(results);
                    fail(status);
                }
            }
        };
        if (workers <= 1) {
            work(0);
        } else if (!RunWorkers(workers, work, jobs)) {
            // Nothing was started: what the walk found stays as it is.
            if (walker.joinable()) {
                walker.join();
            }
            shown = nullptr;
            return ExitFailure;
        }
        if (walker.joinable()) {
            walker.join();
        }
        shown = nullptr;
    }
    if (several && (!options.quiet || failed > 0)) {
        Say(Program, "", std::to_string(done.load()) + " done, " + std::to_string(failed) + " failed");
    }
    return worst;
}

int RunSelfTest()
{
    bool all = true;
    const auto report = [&all](std::string_view name, bool ok) {
        std::printf("%-10.*s %s\n", static_cast<int>(name.size()), name.data(), ok ? "ok" : "FAILED");
        all = all && ok;
    };
    report(Sha1::ClassAlgorithm, Sha1::RunSelfTest());
    for (const AlgorithmEntry& entry : Algorithms()) {
        report(entry.name, entry.runSelfTest());
    }
    return all ? ExitOk : ExitFailure;
}

int ListAlgorithms()
{
    std::printf("%-10s %4s %6s %8s\n", "name", "id", "block", "max key");
    for (const AlgorithmEntry& entry : Algorithms()) {
        std::printf("%-10.*s %4d %6d %8d\n", static_cast<int>(entry.name.size()), entry.name.data(), entry.id,
                    entry.blockSize, entry.maxKeySize);
    }
    return ExitOk;
}

// A whole number no smaller than least. CLI11's own range checks give the largest double as the
// upper end, a number of 309 digits. Text that is no whole number is left to the conversion's error.
CLI::Validator AtLeast(long long least, const std::string& description)
{
    return CLI::Validator(
        [least](std::string& text) -> std::string {
            long long value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || stop != end || value >= least) {
                return {};
            }
            return "must be " + std::to_string(least) + " or more";
        },
        description);
}

void AddPassphraseOptions(CLI::App& command, PassphraseSource& source)
{
    // A carriage return before the newline goes too: a file written on Windows ends its line so.
    auto* file = command.add_option(
        "--passphrase-file", source.file,
        "read the pass phrase from FILE (one trailing newline removed, with a carriage return before it)");
    auto* fd = command
                   .add_option("--passphrase-fd", source.fd,
                               "read the pass phrase from descriptor N, up to its first newline (a carriage "
                               "return before it removed)")
                   ->check(AtLeast(0, "NONNEGATIVE"));
    file->excludes(fd);
}

void AddFileOptions(CLI::App& command, Options& options)
{
    command.add_option("-a,--algorithm", options.algorithm, "cipher, in any letter case (default: Blowfish)");
    command.add_option("-o,--output", options.output, "output file; - for standard output");
    command.add_flag("-f,--force", options.force,
                     "replace an existing output file; let -o - write ciphertext to a terminal");
    AddPassphraseOptions(command, options.passphrase);
    command.add_flag("-q,--quiet", options.quiet, "no progress line");
    command.add_option("-j,--jobs", options.jobs, "files done at once (default: one per core)")
        ->check(AtLeast(1, "POSITIVE"));
    command.add_flag("-r,--recursive", options.recursive, "walk folders and take the files in them");
    command.add_flag("--follow", options.follow, "follow symbolic links in folders walked with -r");
    command.add_option("--output-dir", options.outputDir,
                       "write the outputs into DIR, keeping the layout of the folders walked");
    command.add_flag("--remove", options.remove, "remove each input once its output is complete and on disk");
    command.get_option("--output")->excludes("--output-dir");
    command.add_option("IN", options.inputs, "input files, or folders with -r; - for standard input")->required();
}

struct SfxOptions {
    std::string algorithm = "blowfish";
    std::string system = "linux";
    std::string output;
    std::string plainName;
    std::string encrypted;
    PassphraseSource passphrase;
};

// Whether the stub's cipher opens the encrypted file under the pass phrase: a program built
// otherwise could never restore it, and building consumes the encrypted file. Says why not.
int CheckStubOpens(const SfxOptions& options, std::string_view stubCipher)
{
    Options asking;
    asking.passphrase = options.passphrase;
    int exitCode = ExitOk;
    const auto passphrase = GetPassphrase(asking, false, exitCode);
    if (!passphrase) {
        return exitCode;
    }
    const auto cipher = FindAlgorithm(stubCipher)->create();
    switch (CheckEncryptedFileForms(options.encrypted, passphrase->View(), *cipher)) {
    case FileCryptResult::frDone:
        return ExitOk;
    case FileCryptResult::frUnableOpen:
        Error("cannot open encrypted file " + Quoted(options.encrypted) + ": " + ErrnoText(errno));
        return ExitFailure;
    case FileCryptResult::frNotEncrypted:
        Error(Quoted(options.encrypted) + " is not an encrypted file: it is shorter than 32 bytes");
        return ExitFailure;
    default:
        break;
    }
    const std::string_view match = MatchingAlgorithm(options.encrypted, passphrase->View());
    if (match.empty()) {
        Error("the pass phrase does not open " + Quoted(options.encrypted) + " with " + std::string(stubCipher) +
              " nor with any other algorithm; nothing was built");
        Hint("check the pass phrase");
    } else {
        Error(Quoted(options.encrypted) + " was encrypted with " + std::string(match) + ", not with " +
              std::string(stubCipher) + ": such a program could never restore it; nothing was built");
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
        return ExitOk;
    }
    Hint("rename the encrypted file");
    return ExitFailure;
}

// Builds a self-extracting program from an encrypted file, as the tool's Make SFX does; the
// encrypted file is consumed on success and kept on every failure.
int RunSfxCommand(const SfxOptions& options)
{
    const bool twofish = options.algorithm == "twofish";
    const SfxSystem system = options.system == "windows" ? SfxSystem::ssWindows : SfxSystem::ssLinux;
    const SfxStub& stub = SfxStubFor(twofish, system);
    // The tool's text for a stub that is not there.
    const std::string_view notFoundText = twofish ? "TwoFish.BIN not FOUND" : "BlowFish.BIN not FOUND";
    struct stat st {};
    if (::stat(options.encrypted.c_str(), &st) != 0) {
        Error("cannot open encrypted file " + Quoted(options.encrypted) + ": " + ErrnoText(errno));
        return ExitFailure;
    }
    std::string plain = options.plainName;
    if (plain.empty()) {
        plain = EndsWith(options.encrypted, EncryptedExtension)
                    ? options.encrypted.substr(0, options.encrypted.size() - EncryptedExtension.size())
                    : options.encrypted;
    }
    const std::string target = options.output.empty() ? SfxTargetName(plain) : options.output;
    // The stub programs ship beside sealwick-cli or in the installed data folder.
    const std::string stubPath = LocateStub(OwnFolder(), stub.fileName);
    if (::lstat(target.c_str(), &st) == 0) {
        Error("output file " + Quoted(target) + " exists");
        Hint("name the program with -o PROGRAM");
        return ExitFailure;
    }
    if (const int named = ReportSfxName(CheckSfxName(options.encrypted, system), options.encrypted, system);
        named != ExitOk) {
        return named;
    }
    if (const int checked = CheckStubOpens(options, twofish ? "Twofish" : "Blowfish"); checked != ExitOk) {
        return checked;
    }

    switch (const SfxResult built = BuildSfx(stubPath, stub.stubLength, target, options.encrypted, system)) {
    case SfxResult::sfxDone:
        if (::lstat(options.encrypted.c_str(), &st) == 0) {
            Hint("the folder could not be flushed to disk, so " + Quoted(options.encrypted) + " was kept");
        }
        return ExitOk;
    case SfxResult::sfxDoneKept:
        cli::Note(Quoted(options.encrypted) + " changed while the program was built and was kept; " + Quoted(target) +
                  " carries the version read before");
        return ExitOk;
    case SfxResult::sfxUnableOpen:
        Error("cannot open encrypted file " + Quoted(options.encrypted) + ": " + ErrnoText(errno));
        return ExitFailure;
    case SfxResult::sfxStubMissing:
        Error(std::string(notFoundText) + ": no usable stub " + Quoted(stubPath));
        Hint("the stub programs ship with sealwick-cli; reinstall them");
        return ExitFailure;
    case SfxResult::sfxOutputExists:
        Error("output file " + Quoted(target) + " exists");
        Hint("name the program with -o PROGRAM");
        return ExitFailure;
    case SfxResult::sfxUnableOut:
        Error("cannot create " + Quoted(target) + ": " + ErrnoText(errno));
        return ExitFailure;
    case SfxResult::sfxNameTooLong:
    case SfxResult::sfxNameUnusable:
        return ReportSfxName(built, options.encrypted, system);
    }
    return ExitFailure;
}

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
               "  sealwick-cli sfx -a twofish report.doc.DPc        writes report.exe\n"
               "  sealwick-cli sfx --system windows report.doc.DPc  writes report.exe for Windows\n"
               "  sealwick-cli decrypt report.exe                   restores report.doc without running it\n"
               "  tar c dir | sealwick-cli encrypt --passphrase-fd 3 - -o - 3<key > dir.tar.DPc\n\n"
               "Outputs: an existing file is replaced only with --force and keeps its permissions and owner; a\n"
               "new one is never more readable than its input, and an encrypted one takes the plain file's\n"
               "permissions (under the umask): a private file stays private through encryption and back. A\n"
               "character device or FIFO (-o /dev/null) is written directly, a symbolic link is written\n"
               "through; nothing is left behind when a run fails or is interrupted.\n\n"
               "Exit status: 0 success, 1 failure, 2 usage error, 3 incorrect pass phrase or algorithm,\n"
               "130 interrupted (Ctrl-C; 128 + the signal's number for SIGHUP, SIGPIPE, SIGTERM and the like:\n"
               "129, 141, 143).");

    Options options;
    auto* encrypt = app.add_subcommand("encrypt", "encrypt IN into IN.DPc (or -o OUT)");
    AddFileOptions(*encrypt, options);
    encrypt->add_flag("--warn-weak", options.warnWeak,
                      "warn of a weak pass phrase from a file or descriptor too (one typed is always judged)");
    auto* decrypt = app.add_subcommand(
        "decrypt", "decrypt IN.DPc into IN (or -o OUT), or restore the file a self-extracting program IN carries");
    AddFileOptions(*decrypt, options);
    decrypt->get_option("--algorithm")
        ->description("try only this cipher, in any letter case, or auto for every one (default: auto)");
    cli::CheckOptions checkOptions;
    auto* check = cli::AddCheckCommand(app, checkOptions);
    cli::GenerateOptions generateOptions;
    auto* generate = cli::AddPassphraseCommand(app, generateOptions);
    auto* selftest = app.add_subcommand("selftest", "run every algorithm's known-answer self-test");
    auto* algorithms = app.add_subcommand("algorithms", "list the algorithms: name, id, block and key size in bits");
    SfxOptions sfxOptions;
    auto* sfx = app.add_subcommand("sfx", "turn ENCRYPTED into a self-extracting program (ENCRYPTED is consumed); "
                                          "the pass phrase is asked to check that the program can restore it");
    sfx->add_option("-a,--algorithm", sfxOptions.algorithm, "the stub's cipher: blowfish (default) or twofish")
        ->transform(CLI::IsMember({"blowfish", "twofish"}, CLI::ignore_case));
    sfx->add_option("-s,--system", sfxOptions.system,
                    "the system the program runs on: linux (default) or windows (64-bit)")
        ->transform(CLI::IsMember({"linux", "windows"}, CLI::ignore_case));
    sfx->add_option("-o,--output", sfxOptions.output, "the program (default: the plain file's name with \".exe\")");
    sfx->add_option("--name", sfxOptions.plainName, "the plain file's name the default program name follows");
    AddPassphraseOptions(*sfx, sfxOptions.passphrase);
    sfx->add_option("ENCRYPTED", sfxOptions.encrypted, "the encrypted file")->required();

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
    const TerminationGuard ending(Program);
    if (*encrypt) {
        return RunFileCommand(options, true);
    }
    if (*decrypt) {
        return RunFileCommand(options, false);
    }
    if (*selftest) {
        return RunSelfTest();
    }
    if (*algorithms) {
        return ListAlgorithms();
    }
    if (*sfx) {
        return RunSfxCommand(sfxOptions);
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
