// The files of a run of sealwick-cli. A folder walk adds them while the workers already take them,
// so the first files are done while the walk goes on instead of after it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sealwick::cli {

// One file of a run: what is read (as messages show it) and where its output goes.
struct Job {
    std::string input;
    // For a file found by a walk, the folder under --output-dir its output goes to: the walked
    // folder's name and the path below it. Empty for a file named, whose output goes beside it
    // or straight into --output-dir.
    std::string outputFolder;
    // Where it is opened (see InputFolders): its folder, of which the first rootLength characters
    // name the folder as given, and its entry there. Found by a walk, only a regular file is read.
    std::string folder{};
    size_t rootLength = 0;
    std::string name{};
    bool walked = false;
};

class JobQueue {
public:
    // Adds a job found; false when the run was stopped, which ends the walk.
    bool Add(Job job);
    // No more jobs will come.
    void Close();
    // Ends the run early: Add refuses and Next gives nothing more.
    void Stop();
    [[nodiscard]] bool Stopped() const;

    // Holds the walk once it has found a job, until Release: what it has to say (links passed over)
    // must not come between the pass-phrase prompt and its answer. True to go on, false when stopped.
    bool Pause();
    void Release();

    // Waits until count jobs were found or none will come; the number found.
    [[nodiscard]] size_t WaitFor(size_t count);
    // The next job for a worker, waiting while the walk may still find one; null when there is none
    // left. found is set to the number found so far. The job stays where it is until the queue goes
    // away. Workers are numbered from 0; each keeps to its own folder while there is another one.
    [[nodiscard]] const Job* Next(size_t worker, size_t& found);
    // The first job; only once WaitFor found one.
    [[nodiscard]] const Job& Front() const;

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs; // grows at the back only, so a job handed out stays put
    std::deque<bool> taken;
    size_t firstUntaken = 0;
    // Runs: files of one folder found in a row. The run of each job, where each run starts, and
    // where in each run an untaken job may be, at the earliest.
    std::deque<size_t> runOf;
    std::vector<size_t> runStart;
    std::vector<size_t> runNext;
    static constexpr size_t NoRun = ~size_t{0};
    std::vector<size_t> runOfWorker; // each worker's last job's run
    bool closed = false;
    bool stopped = false;
    bool released = false;
};

} // namespace sealwick::cli
