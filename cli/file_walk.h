// The walk of the folders named with -r (encrypt and decrypt): reading each folder (openat,
// fdopendir), which of its entries the run takes, every folder walked once, each file's output
// claimed among the run's names before the file is handed to the workers' queue, and the thread the
// walk runs on beside the workers. What a walk says goes through the queue's pause, so that it never
// comes between the pass-phrase prompt and its answer.
#pragma once

#include "file_command.h"
#include "job_queue.h"
#include "run_files.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace sealwick::terminal {
class Progress;
}

namespace sealwick::cli {

// What the walks and the files named of one run share: the names read and written, and the folders
// walked.
struct WalkShared {
    RunNames& names;
    std::string outputDirKey; // --output-dir with its links resolved, when given
    std::set<std::pair<dev_t, ino_t>> walked;
};

// What a clash of names found before a file is written says.
[[nodiscard]] std::string ClashText(RunNames::Clash clash, const std::string& input, const std::string& output,
                                    const std::string& other);

// The folders of one run, walked one after the other, each file found added to the queue; the queue
// is closed when the last folder is done. A folder that cannot be read and a file whose output
// clashes are failures, handed to onFailures with their count (from the walk's thread when it has
// one). However the run ends, a walk still going is stopped and joined before this goes away.
class FolderWalks {
public:
    using FailureCount = std::function<void(size_t)>;

    FolderWalks(const Options& runOptions, bool encrypts, JobQueue& queue,
                const std::atomic<terminal::Progress*>& shown, WalkShared& walkShared, FailureCount failures);
    FolderWalks(const FolderWalks&) = delete;
    FolderWalks& operator=(const FolderWalks&) = delete;
    FolderWalks(FolderWalks&&) = delete;
    FolderWalks& operator=(FolderWalks&&) = delete;
    ~FolderWalks();

    void Add(std::string folder) { folders.push_back(std::move(folder)); }
    [[nodiscard]] bool Empty() const { return folders.empty(); }

    // With several workers the walk goes on beside them on a thread of its own; it stops at the
    // first file found until the pass phrase is known, so that a walk that finds nothing asks for
    // none. With one worker it walks first, and the run stays on one thread. False, said, when its
    // thread cannot start.
    [[nodiscard]] bool Start(size_t wanted);
    // Waits for a walk on its own thread to end.
    void Join();

private:
    void WalkAll();

    const Options& options;
    bool encrypting;
    JobQueue& jobs;
    const std::atomic<terminal::Progress*>& progress;
    WalkShared& shared;
    FailureCount onFailures;
    std::vector<std::string> folders;
    std::thread walker; // last: stopped and joined before the rest goes
};

} // namespace sealwick::cli
