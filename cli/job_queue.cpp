#include "job_queue.h"

namespace sealwick::cli {

bool JobQueue::Add(Job job)
{
    const std::lock_guard<std::mutex> hold(lock);
    if (stopped) {
        return false;
    }
    jobs.push_back(std::move(job));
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

const Job* JobQueue::Next(size_t& found)
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return taken < jobs.size() || closed || stopped; });
    found = jobs.size();
    if (stopped || taken == jobs.size()) {
        return nullptr;
    }
    return &jobs[taken++];
}

const Job& JobQueue::Front() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return jobs.front();
}

} // namespace sealwick::cli
