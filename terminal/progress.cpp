/*
 * Draws one self-overwriting status line on standard error from counts that several threads
 * report. Advance adds to the shared atomic byte count and hands the sum to Show, which redraws
 * under the lock; Clear and the destructor wipe the line once something has been drawn.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace sealwick::terminal {

Progress::Progress(bool show, bool sizeKnown, size_t fileTotal)
    : visible(show && ::isatty(STDERR_FILENO) == 1), knownSize(sizeKnown), fileCount(fileTotal)
{}

Progress::~Progress()
{
    if (shown) {
        std::fputs("\r\033[K", stderr);
    }
}

void Progress::Advance(uint64_t delta, uint64_t done, uint64_t total)
{
    // fetch_add returns the count from before this call, so delta is added again for the new sum.
    const uint64_t all = bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
    Show(all, done, total);
}

void Progress::Clear()
{
    const std::lock_guard<std::mutex> hold(lock);
    if (shown) {
        std::fputs("\r\033[K", stderr);
    }
}

void Progress::Show(uint64_t all, uint64_t done, uint64_t total)
{
    if (!visible) {
        return;
    }
    // A caller that finds the lock taken skips the redraw instead of waiting; last is read only
    // once the lock is held.
    const std::unique_lock<std::mutex> hold(lock, std::try_to_lock);
    const auto now = std::chrono::steady_clock::now();
    if (!hold.owns_lock() || now - last < std::chrono::milliseconds(100)) {
        return;
    }
    last = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double mbPerSecond = seconds > 0 ? static_cast<double>(all) / 1e6 / seconds : 0;
    if (const size_t count = fileCount.load(std::memory_order_relaxed); count > 1) {
        std::fprintf(stderr, "\r\033[K%zu/%zu files  %.1f MB  %.0f MB/s", files.load(std::memory_order_relaxed), count,
                     static_cast<double>(all) / 1e6, mbPerSecond);
    } else if (knownSize) {
        // An input of total 0 counts as finished: 100.0, not a division by zero.
        const double percent = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
        std::fprintf(stderr, "\r\033[K%5.1f%%  %.0f MB/s", percent, mbPerSecond);
    } else {
        std::fprintf(stderr, "\r\033[K%.1f MB  %.0f MB/s", static_cast<double>(done) / 1e6, mbPerSecond);
    }
    shown = true;
}

} // namespace sealwick::terminal
