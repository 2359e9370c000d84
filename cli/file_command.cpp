#include "file_command.h"

#include "decrypt_input.h"
#include "file_names.h"
#include "file_walk.h"
#include "filecrypt.h"
#include "messages.h"
#include "passphrase_command.h"
#include "progress.h"
#include "registry.h"
#include "run_files.h"
#include "sfx.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sealwick::cli {

using namespace sealwick::terminal;

std::optional<Secret> GetPassphrase(const PassphraseSource& source, bool confirm, int& exitCode)
{
    const PromptTexts texts{"Pass phrase: ", confirm ? "Confirm pass phrase: " : "",
                            "no terminal to ask for the pass phrase"};
    auto secret = AcquirePassphrase(source, texts, Program, exitCode);
    if (secret && secret->Empty()) {
        Error("empty pass phrase");
        exitCode = ExitUsage;
        return std::nullopt;
    }
    return secret;
}

namespace {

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

} // namespace

std::string OutputFor(const Job& job, const Options& options, bool encrypting, const std::string& carried,
                      int& exitCode, bool looking)
{
    if (!options.output.empty()) {
        return options.output;
    }
    std::string output;
    if (encrypting) {
        output = EncryptedNameFor(job.input);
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
    } else if (HasEncryptedExtension(job.input)) {
        // ".DPc" alone, or "..DPc", leaves no file name to write.
        std::optional<std::string> plain = PlainNameFor(job.input);
        if (!plain) {
            if (!looking) {
                Error("cannot derive an output name: " + Quoted(job.input) + " has no file name before \".DPc\"");
                Hint(options.inputs.size() > 1 || options.recursive ? "rename it, or decrypt it alone with -o FILE"
                                                                    : "name the output with -o FILE");
            }
            exitCode = ExitUsage;
            return {};
        }
        output = std::move(*plain);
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
    const std::filesystem::path folder = std::filesystem::path(options.outputDir) / job.outputFolder;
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
        error = MakeFolders(folder.string());
        made = error != 0 ? std::string() : folder.native();
    }
    if (error != 0) {
        Error("cannot create folder " + Quoted(folder.string()) + ": " + ErrnoText(error));
        exitCode = ExitFailure;
        return {};
    }
    return (folder / std::filesystem::path(output).filename()).string();
}

namespace {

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
    if (output == StandardStream) {
        return true;
    }
    return input == StandardStream || inputOpen ? OutputAcceptable(output, force, followLinks)
                                                : MayWrite(input, output, force, followLinks);
}

// Encrypts or decrypts one file with the keys of the thread it runs on; says why on standard error
// when it fails. The file is opened once, from its folder's descriptor, read through that one
// descriptor and removed through the folder's, so the file removed is the file that was read.
int ProcessFile(const Job& job, const RunContext& run, CipherKeys& keys, InputFolders& folders)
{
    const Options& options = run.options;
    const std::string& input = job.input;
    const bool fromStdin = input == StandardStream;
    int exitCode = ExitOk;

    int folder = -1;
    UniqueFd in;
    struct stat inStat {};
    if (!fromStdin) {
        folder = folders.Open(job);
        if (folder >= 0) {
            in = OpenInputAt(folder, job, options.follow, inStat);
        }
        if (!in.Valid()) {
            Error("cannot open input file " + Quoted(input) + ": " + ErrnoText(errno));
            return ExitFailure;
        }
    }
    // Encryption takes the cipher named and the bytes as given; decryption reads the check block,
    // finds the cipher and the pass-phrase bytes that open it, and reads on from there.
    std::optional<Opening> opening;
    KeyedCipher* keyed = nullptr;
    if (run.encrypting) {
        keyed = &keys.Keyed(0, 0);
    } else {
        opening = OpenForDecryption(input, keys, options.quiet, exitCode, OpenFor::ofDecrypt, std::move(in), &inStat);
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
    if (output == StandardStream) {
        outFd = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        if (!outFd.Valid()) {
            Error("cannot create output file " + Shown(output, true) + ": " + ErrnoText(errno));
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
        Error("cannot create output file " + Shown(output, true) + ": " + ErrnoText(cause));
        return ExitFailure;
    case FileCryptResult::frOutputExists:
        ReportOutputExists(output);
        return ExitFailure;
    case FileCryptResult::frOutputNotFile:
        ReportNotAFile(output);
        return ExitFailure;
    case FileCryptResult::frIncorrectPass:
        // The CheckBlock was found to match; only a file changed since can get here.
        Error("incorrect pass phrase for " + Shown(input) + "; nothing was written");
        return ExitIncorrectPass;
    case FileCryptResult::frNotEncrypted:
        Error(Shown(input) + " is not an encrypted file: it is shorter than 32 bytes");
        return ExitFailure;
    case FileCryptResult::frSameFile:
        Error("input and output name the same file " + Shown(output, true));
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
        switch (RemoveInput(folder, job, options.follow, inFd, inStat)) {
        case Removal::rmRemoved:
            break;
        case Removal::rmChanged:
            Error("kept " + Quoted(input) + ": it changed or was replaced while it was read; " + Quoted(output) +
                  " holds the version read");
            return ExitFailure;
        case Removal::rmFailed:
            Error("cannot remove " + Quoted(input) + ": " + ErrnoText(errno));
            return ExitFailure;
        }
    }
    return ExitOk;
}

// ProcessFile, with a failure that ends the file midway (a read error, memory running out, a
// thread that cannot start) said, with the file it ended, and counted as that file's, so that the
// run goes on with the others.
int ProcessFileOrSay(const Job& job, const RunContext& run, CipherKeys& keys, InputFolders& folders)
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
        Error(std::string(run.encrypting ? "cannot encrypt " : "cannot decrypt ") + Shown(job.input) + ": " +
              FailureText(e));
    }
    return ExitFailure;
}

} // namespace

int CheckStreams(const Options& options, bool encrypting)
{
    const bool toStdout = options.output == StandardStream;
    const auto stdinCount = std::count(options.inputs.begin(), options.inputs.end(), StandardStream);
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
    if (stdinCount == 1 && PassphraseFromStandardInput(options.passphrase)) {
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

namespace {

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
            lastKey = CanonicalFolder(folder);
        }
        return lastKey;
    };
    for (const Job& job : named) {
        if (job.input != StandardStream) {
            shared.names.AddInput(NameKey(folderKey(job.folder), job.name), job.input);
        }
    }
    std::vector<Job> kept;
    for (Job& job : named) {
        if (job.input == StandardStream) {
            kept.push_back(std::move(job));
            continue;
        }
        const bool program = !encrypting && !HasEncryptedExtension(job.input);
        int ignored = ExitOk;
        const std::string output =
            OutputFor(job, options, encrypting, program ? CarriedNameOf(job.input) : std::string(), ignored, true);
        if (output.empty()) {
            kept.push_back(std::move(job)); // the run says why
            continue;
        }
        const std::string outputFolder = options.outputDir.empty() ? folderKey(job.folder) : shared.outputDirKey;
        std::string other;
        const RunNames::Clash clash =
            shared.names.Claim(NameKey(folderKey(job.folder), job.name),
                               NameKey(outputFolder, std::filesystem::path(output).filename().string()), other);
        if (clash != RunNames::Clash::cNone) {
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

// One run of encrypt or decrypt: the inputs sorted into files named and folders to walk, the walk,
// and the workers that take the files it finds. However the run ends, a walk still going is stopped
// and joined before the queue it fills goes away.
class FileRun {
public:
    FileRun(const Options& runOptions, bool encrypts, const AlgorithmEntry* algorithm)
        : options(runOptions), encrypting(encrypts), entry(algorithm)
    {}
    FileRun(const FileRun&) = delete;
    FileRun& operator=(const FileRun&) = delete;
    FileRun(FileRun&&) = delete;
    FileRun& operator=(FileRun&&) = delete;

    ~FileRun() = default;

    // Sorts the inputs into files named, queued at once (those whose outputs clash left out), and
    // folders to walk; a folder without -r fails alone.
    void SortInputs()
    {
        std::vector<Job> named;
        for (const std::string& input : options.inputs) {
            struct stat st {};
            if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                if (options.recursive) {
                    walks.Add(input);
                } else {
                    Error(Quoted(input) + " is a folder");
                    Hint("use -r to encrypt or decrypt the files in it");
                    Fail(ExitFailure);
                }
            } else {
                const std::string folder = input == StandardStream ? std::string() : FolderOf(input);
                named.push_back(
                    {input, "", folder, folder.size(), std::filesystem::path(input).filename().string(), false});
            }
        }
        walkShared.outputDirKey = options.outputDir.empty() ? std::string() : CanonicalFolder(options.outputDir);
        if (options.output.empty() && (options.inputs.size() > 1 || options.recursive)) {
            Fail(ExitFailure, ClaimNamedOutputs(named, options, encrypting, walkShared));
        }
        for (Job& job : named) {
            jobs.Add(std::move(job));
        }
        several = options.inputs.size() > 1 || !walks.Empty() || failed > 0;
    }

    // The walk, beside the workers or before them (FolderWalks::Start).
    bool StartWalk(size_t wanted) { return walks.Start(wanted); }

    // A single file's problems are said before the pass phrase is asked; the run itself refuses too
    // when the name is taken meanwhile.
    int CheckSingleFile()
    {
        if (!several && jobs.WaitFor(1) == 1 && options.outputDir.empty()) {
            int exitCode = ExitOk;
            const std::string& input = jobs.Front().input;
            const std::string carried = encrypting || !options.output.empty() ? std::string() : CarriedNameOf(input);
            const std::string output = OutputFor(jobs.Front(), options, encrypting, carried, exitCode);
            if (output.empty()) {
                return exitCode;
            }
            if (!MayWriteStreamed(input, output, options.force, false, carried.empty())) {
                return ExitFailure;
            }
        }
        return ExitOk;
    }

    // Asks for the pass phrase once a file is found and runs the files on up to wanted workers. The
    // run's status when it ended before any file was taken (no pass phrase, no worker thread).
    std::optional<int> RunJobs(unsigned cores, size_t wanted)
    {
        const size_t first = jobs.WaitFor(1);
        if (first == 0) {
            return std::nullopt;
        }
        int exitCode = ExitOk;
        const auto passphrase = GetPassphrase(options.passphrase, encrypting, exitCode);
        if (!passphrase) {
            return exitCode;
        }
        if (encrypting) {
            WarnIfWeak(passphrase->View(), options.passphrase.file.empty() && options.passphrase.fd < 0,
                       options.warnWeak);
        }
        jobs.Release();
        struct stat st {};
        const std::string& input = jobs.Front().input;
        const bool sizeKnown =
            several || ((input == StandardStream ? ::fstat(STDIN_FILENO, &st) : ::stat(input.c_str(), &st)) == 0 &&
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
            InputFolders inputFolders(options.follow);
            size_t total = found;
            for (std::optional<Job> job = jobs.Next(worker, total); job; job = jobs.Next(worker, total)) {
                progress.SetFileTotal(total);
                const int status = ProcessFileOrSay(*job, run, keys, inputFolders);
                if (status == ExitOk) {
                    done.fetch_add(1);
                } else {
                    const std::lock_guard<std::mutex> hold(results);
                    Fail(status);
                }
            }
        };
        if (workers <= 1) {
            work(0);
        } else if (!RunWorkers(workers, work, jobs)) {
            // Nothing was started: what the walk found stays as it is.
            walks.Join();
            shown = nullptr;
            return ExitFailure;
        }
        walks.Join();
        shown = nullptr;
        return std::nullopt;
    }

    // The summary of a run over several files; the run's status, the worst of its files'.
    int Finish() const
    {
        if (several && (!options.quiet || failed > 0)) {
            Say(Program, "", std::to_string(done.load()) + " done, " + std::to_string(failed) + " failed");
        }
        return worst;
    }

private:
    void Fail(int status, size_t count = 1)
    {
        if (count > 0) {
            worst = std::max(worst, status);
            failed += count;
        }
    }

    const Options& options;
    bool encrypting;
    const AlgorithmEntry* entry;
    int worst = ExitOk;
    size_t failed = 0;
    std::mutex results; // worst and failed, from the workers and the walk
    JobQueue jobs;
    std::atomic<size_t> done{0};
    std::atomic<Progress*> shown{nullptr}; // the progress line, while there is one
    RunNames names;
    WalkShared walkShared{names, {}, {}};
    bool several = false;
    // Last: a walk still going is stopped and joined before the rest goes.
    FolderWalks walks{options, encrypting, jobs, shown, walkShared, [this](size_t failures) {
                          const std::lock_guard<std::mutex> hold(results);
                          Fail(ExitFailure, failures);
                      }};
};

} // namespace

int RunFileCommand(const Options& options, bool encrypting)
{
    const std::string algorithm = options.algorithm.empty() && encrypting ? "Blowfish" : options.algorithm;
    const bool detect = !encrypting && (algorithm.empty() || IsAuto(algorithm));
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
    FileRun run(options, encrypting, entry);
    run.SortInputs();
    const unsigned cores = UsableCores();
    const size_t wanted = options.jobs > 0 ? options.jobs : cores;
    if (!run.StartWalk(wanted)) {
        return ExitFailure;
    }
    if (const int refused = run.CheckSingleFile(); refused != ExitOk) {
        return refused;
    }
    if (const std::optional<int> ended = run.RunJobs(cores, wanted)) {
        return *ended;
    }
    return run.Finish();
}

namespace {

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

} // namespace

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

} // namespace sealwick::cli
