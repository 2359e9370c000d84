// How sealwick-cli reaches the files of a run and what it may do to them: each file is opened from
// a descriptor of its folder, which is reached from the folder given one step at a time, so that a
// folder swapped for a symbolic link during the run never leads outside the tree; the input is
// removed through that same descriptor, and only while its name still holds the file that was read.
// The names a run reads and writes are kept, so that no two files of one run write one output and no
// output is written over an input of the same run.
#pragma once

#include "file_io.h"
#include "job_queue.h"

#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace sealwick::cli {

// A worker's way to its files' folders. The files of a folder come in a row, so the folder's
// descriptor is kept for all of them.
class InputFolders {
public:
    // follow: the folders under the one given may be reached through symbolic links (--follow).
    explicit InputFolders(bool followLinks) : follow(followLinks) {}

    // The job's folder, open; -1 with errno set when it cannot be reached without leaving the tree.
    [[nodiscard]] int Open(const Job& job);

private:
    bool follow;
    std::string current;
    UniqueFd fd;
};

// Opens the job's entry in its folder for reading; st receives what it is. A walked file is never
// reached through a link (without follow) and must be a regular file (ELOOP, EINVAL otherwise); a
// file named by the user may be a link, a FIFO or a device.
[[nodiscard]] UniqueFd OpenInputAt(int folder, const Job& job, bool follow, struct stat& st);

enum class Removal : uint8_t {
    rmRemoved,
    rmChanged, // the name holds another file now, or the file changed since it was read: kept
    rmFailed,  // errno says why
};

// Removes the job's entry from its folder once it still names the file open as fd and that file is
// as it was when opened (before: its state then).
[[nodiscard]] Removal RemoveInput(int folder, const Job& job, bool follow, int fd, const struct stat& before);

// The names one run reads and writes. Keys are absolute paths with the folders' links resolved.
class RunNames {
public:
    enum class Clash : uint8_t {
        cNone,
        cSameOutput,    // another input of the run writes this output
        cOutputIsInput, // the output would be written over an input of the run
        cInputIsOutput, // this input is the output of another file of the run
    };
    void AddInput(const std::string& key, const std::string& shown);
    // Takes the output for the input (both added before); on a clash, other names the other file.
    [[nodiscard]] Clash Claim(const std::string& inputKey, const std::string& outputKey, std::string& other);

private:
    std::unordered_map<std::string, std::string> inputs;  // key: the input as messages show it
    std::unordered_map<std::string, std::string> outputs; // key: the input that writes it
};

// The key of a folder's entry: the folder with its links resolved, then the name.
[[nodiscard]] std::string NameKey(const std::string& canonicalFolder, const std::string& name);
// A folder's path with its existing part's links resolved, absolute; computed once per folder.
[[nodiscard]] std::string CanonicalFolder(const std::string& folder);

// Makes the folders of path that are missing and flushes the folder above each one made, so that
// an output put into them stays reachable after a power cut. 0 or an errno value. Safe to call from
// several threads.
[[nodiscard]] int MakeFolders(const std::string& path);

} // namespace sealwick::cli
