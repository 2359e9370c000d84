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
#include "progress.h"
#include "registry.h"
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
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace sealwick;
using namespace sealwick::terminal;
using cli::Job;
using cli::JobQueue;

constexpr std::string_view Program = "sealwick-cli";
constexpr std::string_view EncryptedExtension = ".DPc";

void Error(const std::string& message)
{
    Say(Program, "error: ", message);
}

void Hint(const std::string& message)
{
    Say(Program, "hint: ", message);
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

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
bool OutputAcceptable(const std::string& output, bool force)
{
    switch (ClassifyOutput(output, true)) {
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
// as carried) beside it. Empty, with the error said, when none can be derived.
std::string OutputFor(const Job& job, const Options& options, bool encrypting, const std::string& carried,
                      int& exitCode)
{
    if (!options.output.empty()) {
        return options.output;
    }
    std::string output;
    if (encrypting) {
        output = job.input + std::string(EncryptedExtension);
    } else if (!carried.empty()) {
        output = (std::filesystem::path(job.input).parent_path() / carried).string();
    } else if (EndsWith(job.input, EncryptedExtension)) {
        output = job.input.substr(0, job.input.size() - EncryptedExtension.size());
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
    // A walk gives the files folder by folder, so a worker's next file mostly goes to the folder it
    // made for its last one, which needs no second look.
    thread_local std::string made;
    std::error_code error;
    if (folder.native() != made) {
        std::filesystem::create_directories(folder, error);
        made = error ? std::string() : folder.native();
    }
    if (error) {
        Error("cannot create folder " + Quoted(folder.string()) + ": " + ErrnoText(error.value()));
        exitCode = ExitFailure;
        return {};
    }
    return (folder / std::filesystem::path(output).filename()).string();
}

// The input may be removed once its output is on disk: the file and the folder entry naming it are
// flushed here, so that a power cut cannot lose both.
bool FlushOutput(const std::string& output)
{
    const UniqueFd file(::open(output.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || ::fsync(file.Get()) != 0) {
        return false;
    }
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    const std::string folderName = parent.empty() ? "." : parent.string();
    const UniqueFd folder(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.Valid() && ::fsync(folder.Get()) == 0;
}

// The input is there, the output is another file and its name may be written; says why not.
bool MayWrite(const std::string& input, const std::string& output, bool force)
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
    return OutputAcceptable(output, force);
}

// MayWrite where either end may be "-": standard output is always written, and for standard input
// or an input already open only the output's name is checked (the run itself compares an open input
// with the output).
bool MayWriteStreamed(const std::string& input, const std::string& output, bool force, bool inputOpen = false)
{
    if (output == cli::StandardStream) {
        return true;
    }
    return input == cli::StandardStream || inputOpen ? OutputAcceptable(output, force) : MayWrite(input, output, force);
}

// Runs an encryption or decryption whose ends are standard input or output, a pipe or a device,
// or a self-extracting program's payload: the input is read once, from the descriptor opened.
FileCryptResult RunOpened(const std::string& input, const std::string& output, cli::Opening* opening,
                          KeyedCipher& keyed, const OutputRules& rules, const ProgressCallback& report)
{
    UniqueFd outFd;
    if (output == cli::StandardStream) {
        outFd = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        if (!outFd.Valid()) {
            return FileCryptResult::frUnableOut;
        }
    }
    const std::string inName = input == cli::StandardStream ? "standard input" : input;
    if (opening != nullptr) {
        return DecryptOpened({opening->fd, inName, output, std::move(outFd)}, opening->stored, keyed, rules, report);
    }
    errno = 0;
    const UniqueFd owned = input == cli::StandardStream ? UniqueFd() : OpenForReading(input);
    if (input != cli::StandardStream && !owned.Valid()) {
        errno = errno != 0 ? errno : EISDIR;
        return FileCryptResult::frUnableOpen;
    }
    const int inFd = owned.Valid() ? owned.Get() : STDIN_FILENO;
    return EncryptOpened({inFd, inName, output, std::move(outFd)}, keyed, rules, report);
}

// Encrypts or decrypts one file with the keys of the thread it runs on; says why on standard error
// when it fails.
int ProcessFile(const Job& job, const RunContext& run, CipherKeys& keys)
{
    const Options& options = run.options;
    const std::string& input = job.input;
    const bool streamed = input == cli::StandardStream || options.output == cli::StandardStream;
    int exitCode = ExitOk;

    // Encryption takes the cipher named and the bytes as given; decryption opens the input once,
    // finds the cipher and the pass-phrase bytes that open it, and reads on from there.
    std::optional<cli::Opening> opening;
    KeyedCipher* keyed = nullptr;
    if (run.encrypting) {
        keyed = &keys.Keyed(0, 0);
    } else {
        opening = cli::OpenForDecryption(input, keys, options.quiet, exitCode);
        if (!opening) {
            return exitCode;
        }
        keyed = opening->keyed;
    }
    const std::string output =
        OutputFor(job, options, run.encrypting, opening ? opening->carriedName : std::string(), exitCode);
    if (output.empty()) {
        return exitCode;
    }
    if (!MayWriteStreamed(input, output, options.force, opening.has_value())) {
        return ExitFailure;
    }
    OutputRules rules;
    rules.replace = options.force;
    uint64_t reported = 0;
    const ProgressCallback report = [&run, &reported](uint64_t done, uint64_t total) {
        run.progress.Advance(done - reported, done, total);
        reported = done;
        return true;
    };
    FileCryptResult result{};
    if (streamed || opening) {
        result = RunOpened(input, output, opening ? &*opening : nullptr, *keyed, rules, report);
    } else {
        result = EncryptFile(input, output, *keyed, rules, report);
    }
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
        if (!FlushOutput(output)) {
            Error("kept " + Quoted(input) + ": its output " + Quoted(output) + " could not be flushed to disk");
            return ExitFailure;
        }
        if (::unlink(input.c_str()) != 0) {
            Error("cannot remove " + Quoted(input) + ": " + ErrnoText(errno));
            return ExitFailure;
        }
    }
    return ExitOk;
}

// ProcessFile, with a failure that ends the file midway (a read error, memory running out) said and
// counted as that file's, so that the run goes on with the others.
int ProcessFileOrSay(const Job& job, const RunContext& run, CipherKeys& keys)
{
    try {
        return ProcessFile(job, run, keys);
    } catch (const std::exception& e) {
        run.progress.FileDone();
        run.progress.Clear();
        Error(e.what());
    }
    return ExitFailure;
}

// Which files a walk of a folder takes: decrypt the encrypted ones, encrypt the others, so that a
// second run over a tree does not encrypt its encrypted files again.
bool WalkTakes(const std::filesystem::path& path, bool encrypting)
{
    return EndsWith(path.filename().string(), EncryptedExtension) != encrypting;
}

// The files a folder holds, walked to any depth; links are followed only with --follow, special
// files are passed over with a note. Job::output holds the folder, relative to --output-dir, that
// the output goes to.
bool WalkFolder(const std::string& root, const Options& options, bool encrypting, JobQueue& jobs,
                const std::atomic<Progress*>& progress)
{
    // The run may already show its progress line, which what the walk says must not run into.
    const auto say = [&progress](const char* prefix, const std::string& text) {
        if (Progress* line = progress.load()) {
            line->Clear();
        }
        Say(Program, prefix, text);
    };
    namespace fs = std::filesystem;
    fs::path top = fs::path(root).lexically_normal();
    if (top.filename().empty()) {
        top = top.parent_path();
    }
    const fs::path base = top.filename() == "." || top.filename() == ".." ? fs::path() : top.filename();
    const auto walkOptions =
        options.follow ? fs::directory_options::follow_directory_symlink : fs::directory_options::none;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, walkOptions, error);
    fs::path folder;          // the folder of the entries just walked
    std::string folderOutput; // and its output folder, made once for all of them
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (!jobs.Pause()) {
            return true;
        }
        // The walk read each entry's type with its folder: only a link followed is asked again.
        const fs::directory_entry& entry = *walk;
        const bool link = entry.is_symlink(error);
        if (error) {
            break;
        }
        if (link && !options.follow) {
            if (!options.quiet) {
                say("note: ", "passed over symbolic link " + Quoted(entry.path().string()));
            }
            continue;
        }
        std::error_code gone; // a link to nothing is neither
        if (entry.is_directory(gone)) {
            continue;
        }
        if (!entry.is_regular_file(gone)) {
            if (!options.quiet) {
                say("note: ", "passed over " + Quoted(entry.path().string()) + ": not a regular file");
            }
            continue;
        }
        if (WalkTakes(entry.path(), encrypting)) {
            if (folderOutput.empty() || entry.path().parent_path() != folder) {
                folder = entry.path().parent_path();
                folderOutput = (base / folder.lexically_relative(root)).lexically_normal().string();
            }
            if (!jobs.Add({entry.path().string(), folderOutput})) {
                return true;
            }
        }
    }
    if (error && jobs.Pause()) {
        say("error: ", "cannot walk folder " + Quoted(root) + ": " + ErrnoText(error.value()));
        return false;
    }
    return true;
}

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
    const auto fail = [&worst, &failed](int status) {
        worst = std::max(worst, status);
        ++failed;
    };
    std::mutex results; // worst and failed, from the workers and the walk
    JobQueue jobs;
    std::vector<std::string> folders;
    std::atomic<size_t> done{0};
    std::atomic<Progress*> shown{nullptr}; // the progress line, while there is one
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
            jobs.Add({input, ""});
        }
    }
    const bool several = options.inputs.size() > 1 || !folders.empty() || failed > 0;
    const unsigned cores = UsableCores();
    const size_t wanted = options.jobs > 0 ? options.jobs : cores;

    // With several workers the walk goes on beside them on a thread of its own; it stops at the
    // first file found until the pass phrase is known, so that a walk that finds nothing asks for
    // none. With one worker it walks first, and the run stays on one thread.
    const auto walkAll = [&] {
        for (const std::string& folder : folders) {
            if (!WalkFolder(folder, options, encrypting, jobs, shown)) {
                const std::lock_guard<std::mutex> hold(results);
                fail(ExitFailure);
            }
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
        if (!MayWriteStreamed(input, output, options.force)) {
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
            size_t total = found;
            for (const Job* job = jobs.Next(worker, total); job != nullptr; job = jobs.Next(worker, total)) {
                progress.SetFileTotal(total);
                const int status = ProcessFileOrSay(*job, run, keys);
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
        } else {
            std::vector<std::thread> threads;
            for (size_t t = 0; t < workers; ++t) {
                threads.emplace_back(work, t);
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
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
    switch (CheckEncryptedFile(options.encrypted, passphrase->View(), *cipher)) {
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

// Builds a self-extracting program from an encrypted file, as the tool's Make SFX does; the
// encrypted file is consumed on success and kept on every failure.
int RunSfxCommand(const SfxOptions& options)
{
    const bool twofish = options.algorithm == "twofish";
    const SfxStub& stub = SfxStubFor(twofish, options.system == "windows" ? SfxSystem::ssWindows : SfxSystem::ssLinux);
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
    if (const int checked = CheckStubOpens(options, twofish ? "Twofish" : "Blowfish"); checked != ExitOk) {
        return checked;
    }

    switch (BuildSfx(stubPath, stub.stubLength, target, options.encrypted)) {
    case SfxResult::sfxDone:
        if (::lstat(options.encrypted.c_str(), &st) == 0) {
            Hint("the folder could not be flushed to disk, so " + Quoted(options.encrypted) + " was kept");
        }
        return ExitOk;
    case SfxResult::sfxDoneKept:
        Say(Program, "note: ",
            Quoted(options.encrypted) + " changed while the program was built and was kept; " + Quoted(target) +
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
        Error("the name " + Quoted(PayloadNameFor(options.encrypted)) + " is longer than the 200 bytes a " +
              "self-extracting program holds");
        Hint("rename the encrypted file");
        return ExitFailure;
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
