/*
 * Reaches, opens and removes input files through folder descriptors, and keeps the names of a run
 * from clashing. The descriptor from InputFolders::Open serves as the folder argument of
 * OpenInputAt, whose file and stat result are what RemoveInput compares with the name's present
 * state. RunNames compares plain strings, so its keys must all be built the same way, as NameKey
 * and CanonicalFolder do. It has no lock and its callers must take turns, whereas MakeFolders
 * brings its own.
 */
#include "run_files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace sealwick::cli {

int InputFolders::Open(const Job& job)
{
    // A failed attempt leaves fd invalid, so the next job of the same folder tries again.
    if (fd.Valid() && job.folder == current) {
        return fd.Get();
    }
    fd = UniqueFd();
    current.clear();
    // The folder given is the user's own choice, links and all; below it every step is taken from
    // the descriptor of the one before, so a folder swapped for a link meanwhile is refused.
    const std::string root = job.rootLength == 0 ? std::string(".") : job.folder.substr(0, job.rootLength);
    UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int noFollow = follow ? 0 : O_NOFOLLOW;
    // For folder "docs/a/b" with rootLength 4 the root is "docs"; the first step is the empty text
    // before the slash and is skipped, then "a" and "b" are opened in turn.
    for (size_t start = job.rootLength; at.Valid() && start < job.folder.size();) {
        size_t end = job.folder.find('/', start);
        if (end == std::string::npos) {
            end = job.folder.size();
        }
        const std::string step = job.folder.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".") {
            continue;
        }
        at = UniqueFd(::openat(at.Get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
    }
    if (!at.Valid()) {
        return -1;
    }
    fd = std::move(at);
    current = job.folder;
    return fd.Get();
}

UniqueFd OpenInputAt(int folder, const Job& job, bool follow, struct stat& st)
{
    // A walked file is expected to be a regular file: O_NONBLOCK keeps a FIFO put in its place from
    // holding the run, and changes nothing for a regular file.
    const int flags = job.walked ? O_NONBLOCK | (follow ? 0 : O_NOFOLLOW) : 0;
    UniqueFd in(::openat(folder, job.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags));
    if (!in.Valid()) {
        return in;
    }
    if (::fstat(in.Get(), &st) != 0) {
        return UniqueFd();
    }
    // Opening a folder for reading succeeds, so it has to be told apart here; errno is set by hand
    // because no call failed.
    if (S_ISDIR(st.st_mode) || (job.walked && !S_ISREG(st.st_mode))) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return UniqueFd();
    }
    return in;
}

Removal RemoveInput(int folder, const Job& job, bool follow, int fd, const struct stat& before)
{
    struct stat now {};
    struct stat named {};
    // A link named by the user was followed when the file was opened, so it is followed here too;
    // otherwise the link's own inode would be compared with that of its target.
    const int nameFlags = job.walked && !follow ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstat(fd, &now) != 0 || ::fstatat(folder, job.name.c_str(), &named, nameFlags) != 0) {
        return errno == ENOENT ? Removal::rmChanged : Removal::rmFailed;
    }
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // Device and inode show that the name still leads to the open file; the change time catches a
    // rewrite whose modification time was set back.
    if (named.st_dev != now.st_dev || named.st_ino != now.st_ino || now.st_size != before.st_size ||
        !same(now.st_mtim, before.st_mtim) || !same(now.st_ctim, before.st_ctim)) {
        return Removal::rmChanged;
    }
    return ::unlinkat(folder, job.name.c_str(), 0) == 0 ? Removal::rmRemoved : Removal::rmFailed;
}

void RunNames::AddInput(const std::string& key, const std::string& shown)
{
    inputs.emplace(key, shown);
}

RunNames::Clash RunNames::Claim(const std::string& inputKey, const std::string& outputKey, std::string& other)
{
    if (const auto writer = outputs.find(inputKey); writer != outputs.end()) {
        other = writer->second;
        return Clash::cInputIsOutput;
    }
    // An output equal to its own input is let through here; only the input of another file counts.
    if (const auto input = inputs.find(outputKey); input != inputs.end() && outputKey != inputKey) {
        other = input->second;
        return Clash::cOutputIsInput;
    }
    const auto input = inputs.find(inputKey);
    const auto [claimed, fresh] = outputs.emplace(outputKey, input != inputs.end() ? input->second : inputKey);
    // emplace changes nothing when the output is already taken, so the first claim stands and its
    // writer is the one named.
    if (!fresh) {
        other = claimed->second;
        return Clash::cSameOutput;
    }
    return Clash::cNone;
}

std::string NameKey(const std::string& canonicalFolder, const std::string& name)
{
    return canonicalFolder.empty() || canonicalFolder.back() != '/' ? canonicalFolder + "/" + name
                                                                    : canonicalFolder + name;
}

std::string CanonicalFolder(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(
        std::filesystem::absolute(folder.empty() ? std::string(".") : folder, error), error);
    return error ? std::filesystem::path(folder).lexically_normal().string() : path.lexically_normal().string();
}

int MakeFolders(const std::string& path)
{
    // One worker at a time: a folder another worker made is found only once that worker flushed it.
    static std::mutex making;
    const std::lock_guard<std::mutex> hold(making);
    std::vector<std::filesystem::path> made;
    std::filesystem::path step;
    for (const std::filesystem::path& part : std::filesystem::path(path)) {
        step /= part;
        // For "out/a" this tries "out", then "out/a". EEXIST may also mean a file of that name,
        // which the stat after the loop tells for the whole path.
        if (::mkdir(step.c_str(), 0777) == 0) {
            made.push_back(step);
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    for (const std::filesystem::path& folder : made) {
        // A new folder's entry is stored in the folder above it; a lone "out" has no parent in its
        // path, so "." is flushed.
        const std::filesystem::path above = folder.parent_path();
        const UniqueFd holder(::open(above.empty() ? "." : above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!holder.Valid() || ::fsync(holder.Get()) != 0) {
            return errno;
        }
    }
    return 0;
}

} // namespace sealwick::cli
