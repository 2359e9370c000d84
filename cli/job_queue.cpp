#include "job_queue.h"

#include <algorithm>

namespace sealwick::cli {

bool JobQueue::Add(Job job)
{
    const std::lock_guard<std::mutex> hold(lock);
    if (stopped) {
        return false;
    }
    if (jobs.empty() || job.outputFolder != jobs.back().outputFolder) {
        runStart.push_back(jobs.size());
        runNext.push_back(jobs.size());
    }
    jobs.push_back(std::move(job));
    taken.push_back(false);
    runOf.push_back(runStart.size() - 1);
    changed.notify_all();
    return true;
}

void JobQueue::Close()
{
    const std::lock_guard<std::mutex> hold(lock);
    closed = true;
    changed.notify_all();
}

void JobQueue::Stop()
{
    const std::lock_guard<std::mutex> hold(lock);
    stopped = true;
    changed.notify_all();
}

bool JobQueue::Stopped() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return stopped;
}

bool JobQueue::Pause()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return released || stopped || jobs.empty(); });
    return !stopped;
}

void JobQueue::Release()
{
    const std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
}

size_t JobQueue::WaitFor(size_t count)
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this, count] { return jobs.size() >= count || closed || stopped; });
    return jobs.size();
}

const Job* JobQueue::Next(size_t worker, size_t& found)
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return firstUntaken < jobs.size() || closed || stopped; });
    found = jobs.size();
    if (stopped || firstUntaken == jobs.size()) {
        return nullptr;
    }
    if (runOfWorker.size() <= worker) {
        runOfWorker.resize(worker + 1, NoRun);
    }
    // A worker keeps out of the folders the others write into while the next files hold another:
    // looking up a new name in a folder waits for its lock, which another worker holds whenever it
    // names a file there. Two workers in one folder blocked each other on about every tenth file.
    // The files of a folder come in a row (a run), so this looks at runs, not at every file.
    const auto busyElsewhere = [this, worker](size_t run) {
        for (size_t w = 0; w < runOfWorker.size(); ++w) {
            if (w != worker && runOfWorker[w] == run) {
                return true;
            }
        }
        return false;
    };
    constexpr size_t Window = 64; // runs looked at past the first untaken file's
    size_t pick = firstUntaken;
    for (size_t run = runOf[firstUntaken], looked = 0; run < runStart.size() && looked < Window; ++run, ++looked) {
        if (busyElsewhere(run)) {
            continue;
        }
        const size_t end = run + 1 < runStart.size() ? runStart[run + 1] : jobs.size();
        size_t i = std::max(runNext[run], firstUntaken);
        while (i < end && taken[i]) {
            ++i;
        }
        runNext[run] = i;
        if (i < end) {
            pick = i;
            break;
        }
    }
    taken[pick] = true;
    while (firstUntaken < jobs.size() && taken[firstUntaken]) {
        ++firstUntaken;
    }
    runOfWorker[worker] = runOf[pick];
    return &jobs[pick];
}

const Job& JobQueue::Front() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return jobs.front();
}

} // namespace sealwick::cli
