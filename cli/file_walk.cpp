#include "file_walk.h"

#include "file_names.h"
#include "messages.h"
#include "progress.h"
#include "terminal.h"

#include <cerrno>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sealwick::cli {

using namespace sealwick::terminal;

std::string ClashText(RunNames::Clash clash, const std::string& input, const std::string& output,
                      const std::string& other)
{
    const std::string head = "passed over " + Quoted(input) + ": ";
    switch (clash) {
    case RunNames::Clash::cSameOutput:
        return head + "its output " + Quoted(output) + " is the output of " + Quoted(other) + " too";
    case RunNames::Clash::cOutputIsInput:
        return head + "its output " + Quoted(output) + " is an input of this run";
    case RunNames::Clash::cInputIsOutput:
        return head + "it is the output of " + Quoted(other) + " in this run";
    case RunNames::Clash::cNone:
        break;
    }
    return head;
}

namespace {

// Which files a walk of a folder takes: decrypt the encrypted ones, encrypt the others, so that a
// second run over a tree does not encrypt its encrypted files again.
bool WalkTakes(const std::filesystem::path& path, bool encrypting)
{
    return HasEncryptedExtension(path.filename().string()) != encrypting;
}

// The files a folder holds, walked to any depth, folder by folder: each folder's files are read
// before any of them is handed on, so an output that would land on another input of the same run is
// found before anything is written. Links are followed only with --follow, and a folder reached
// again (a link back up the tree) is passed over; special files are passed over with a note. A
// folder that cannot be read is a failure of its own and the walk goes on. Job::outputFolder holds
// the folder, relative to --output-dir, that the output goes to.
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
        Walk(std::move(folder), fs::path(root), fs::path(), CanonicalFolder(root));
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
            const std::string subKey = options.follow ? CanonicalFolder(subPath.string()) : NameKey(key, name);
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
            shared.names.AddInput(NameKey(key, name), (path / name).string());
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
            const RunNames::Clash clash = shared.names.Claim(
                NameKey(key, name), NameKey(outputFolderKey, std::filesystem::path(target).filename().string()), other);
            if (clash != RunNames::Clash::cNone) {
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

} // namespace

FolderWalks::FolderWalks(const Options& runOptions, bool encrypts, JobQueue& queue, const std::atomic<Progress*>& shown,
                         WalkShared& walkShared, FailureCount failures)
    : options(runOptions), encrypting(encrypts), jobs(queue), progress(shown), shared(walkShared),
      onFailures(std::move(failures))
{}

FolderWalks::~FolderWalks()
{
    if (walker.joinable()) {
        jobs.Stop();
        walker.join();
    }
}

bool FolderWalks::Start(size_t wanted)
{
    if (wanted > 1 && !folders.empty()) {
        try {
            walker = std::thread([this] {
                try {
                    WalkAll();
                } catch (const std::exception& e) {
                    Error(e.what());
                    onFailures(1);
                    jobs.Close();
                }
            });
        } catch (const std::exception& e) {
            Error("cannot start a thread: " + FailureText(e));
            return false;
        }
    } else {
        jobs.Release();
        WalkAll();
    }
    return true;
}

void FolderWalks::Join()
{
    if (walker.joinable()) {
        walker.join();
    }
}

void FolderWalks::WalkAll()
{
    for (const std::string& folder : folders) {
        onFailures(FolderWalk(options, encrypting, jobs, progress, shared).Run(folder));
    }
    jobs.Close();
}

} // namespace sealwick::cli
