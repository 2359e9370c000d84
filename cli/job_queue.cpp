#include "job_queue.h"

#include <algorithm>

namespace sealwick::cli {

bool JobQueue::Add(Job job)
{
    const std::lock_guard<std::mutex> hold(lock);
    if (stopped) {
        return false;
    }
    if (found == 0 || job.outputFolder != lastFolder) {
        runs.emplace_back();
        lastFolder = job.outputFolder;
    }
    runs.back().waiting.push_back(std::move(job));
    ++found;
    ++waiting;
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
    changed.wait(hold, [this] { return released || stopped || found == 0; });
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
    changed.wait(hold, [this, count] { return found >= count || closed || stopped; });
    return found;
}

size_t JobQueue::FirstWaiting() const
{
    size_t at = 0;
    while (at < runs.size() && runs[at].waiting.empty()) {
        ++at;
    }
    return at;
}

void JobQueue::DropTakenRuns()
{
    // The last run stays, so that files of its folder found later join the run a worker is in.
    while (runs.size() > 1 && runs.front().waiting.empty()) {
        runs.pop_front();
        ++firstRun;
    }
}

std::optional<Job> JobQueue::Next(size_t worker, size_t& foundSoFar)
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return waiting > 0 || closed || stopped; });
    foundSoFar = found;
    if (stopped || waiting == 0) {
        return std::nullopt;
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
    constexpr size_t Window = 64; // runs looked at from the first with a job waiting
    const size_t first = FirstWaiting();
    size_t pick = first;
    for (size_t at = first, looked = 0; at < runs.size() && looked < Window; ++at, ++looked) {
        if (!runs[at].waiting.empty() && !busyElsewhere(firstRun + at)) {
            pick = at;
            break;
        }
    }
    std::deque<Job>& run = runs[pick].waiting;
    std::optional<Job> job(std::move(run.front()));
    run.pop_front();
    --waiting;
    runOfWorker[worker] = firstRun + pick;
    DropTakenRuns();
    return job;
}

const Job& JobQueue::Front() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return runs[FirstWaiting()].waiting.front();
}

JobQueue::Holding JobQueue::Held() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return {waiting, runs.size()};
}

} // namespace sealwick::cli
