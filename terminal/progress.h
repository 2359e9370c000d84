// The progress line of a run on a terminal, shared by sealwick-cli and the stub's terminal mode.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace sealwick::terminal {

// Shows on standard error, when it is a terminal and at most ten times a second, percent (or, for an
// input of unknown size such as a pipe, the bytes done) and speed; for a run of several files, the
// files done of all and the bytes and speed over all of them. Called from every worker. The line is
// cleared when the progress goes away.
class Progress {
public:
    Progress(bool show, bool sizeKnown, size_t fileTotal);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    // A file's progress: its bytes done of total.
    void Advance(uint64_t delta, uint64_t done, uint64_t total);

    void FileDone() { files.fetch_add(1, std::memory_order_relaxed); }
    // The files of the run found so far, while a walk still finds more.
    void SetFileTotal(size_t total) { fileCount.store(total, std::memory_order_relaxed); }

    // Messages of the workers start on a clean line.
    void Clear();

private:
    void Show(uint64_t all, uint64_t done, uint64_t total);

    bool visible;
    bool knownSize;
    std::atomic<size_t> fileCount;
    std::atomic<size_t> files{0};
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    bool shown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = start;
};

} // namespace sealwick::terminal
