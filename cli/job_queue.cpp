#include "job_queue.h"

namespace sealwick::cli {

bool JobQueue::Add(Job job)
{
    const std::lock_guard<std::mutex> hold(lock);
    if (stopped) {
        return false;
    }
    jobs.push_back(std::move(job));
    taken.push_back(false);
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
    if (folderOf.size() <= worker) {
        folderOf.resize(worker + 1, nullptr);
    }
    // A worker keeps out of the folders the others write into while the next files hold another:
    // looking up a new name in a folder waits for its lock, which another worker holds whenever it
    // names a file there. Two workers in one folder blocked each other on about every tenth file.
    const auto elsewhere = [this, worker](const std::string& folder) {
        for (size_t w = 0; w < folderOf.size(); ++w) {
            if (w != worker && folderOf[w] != nullptr && *folderOf[w] == folder) {
                return false;
            }
        }
        return true;
    };
    constexpr size_t Window = 512; // how far ahead to look: a folder's files come in a row
    size_t pick = firstUntaken;
    for (size_t i = firstUntaken, looked = 0; i < jobs.size() && looked < Window; ++i) {
        if (!taken[i]) {
            ++looked;
            if (elsewhere(jobs[i].output)) {
                pick = i;
                break;
            }
        }
    }
    taken[pick] = true;
    while (firstUntaken < jobs.size() && taken[firstUntaken]) {
        ++firstUntaken;
    }
    folderOf[worker] = &jobs[pick].output;
    return &jobs[pick];
}

const Job& JobQueue::Front() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return jobs.front();
}

} // namespace sealwick::cli
