// The files of a run of sealwick-cli. A folder walk adds them while the workers already take them,
// so the first files are done while the walk goes on instead of after it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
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

// The jobs found and not yet handed out, folder by folder. A job handed to a worker is the worker's
// own: the queue keeps only counts of what it handed out, so a run over a million files does not
// hold a million names.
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
    // The next job for a worker, waiting while the walk may still find one; nullopt when there is
    // none left. found is set to the number found so far. Workers are numbered from 0; each keeps to
    // its own folder while there is another one.
    [[nodiscard]] std::optional<Job> Next(size_t worker, size_t& found);
    // The first job; only once WaitFor found one and before Next handed out any. Later Adds leave it
    // in place.
    [[nodiscard]] const Job& Front() const;

    // What the queue holds now: the jobs not yet handed out, and the runs (see below) it keeps them
    // in. Neither grows with the jobs handed out: a run is dropped once its jobs are, except the
    // last and those between the first run waiting and a worker ahead of it (at most the runs Next
    // looks at).
    struct Holding {
        size_t jobs = 0;
        size_t runs = 0;
    };
    [[nodiscard]] Holding Held() const;

private:
    // A run: files of one folder found in a row, handed out in the order found. Runs are numbered
    // from 0 in the order found; the queue keeps them from firstRun on.
    struct Run {
        std::deque<Job> waiting;
    };
    // The place in runs of the first run with a job waiting; runs.size() when none.
    [[nodiscard]] size_t FirstWaiting() const;
    void DropTakenRuns();

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Run> runs;
    size_t firstRun = 0;    // the number of runs dropped: all of their jobs were handed out
    std::string lastFolder; // the outputFolder of the last job found
    size_t found = 0;
    size_t waiting = 0;
    static constexpr size_t NoRun = ~size_t{0};
    std::vector<size_t> runOfWorker; // each worker's last job's run
    bool closed = false;
    bool stopped = false;
    bool released = false;
};

} // namespace sealwick::cli
