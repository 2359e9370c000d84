#include "stream.h"

#include "bytes.h"
#include "file_io.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sealwick {

namespace {

// Four chunks: one being read, one being computed, one being written, one spare to absorb jitter.
constexpr size_t SlotCount = 4;

// A queue of slot numbers between two stages. Close lets the consumer drain what is left;
// Abort makes every waiting side give up at once.
class Channel {
public:
    void Push(size_t slot)
    {
        {
            const std::lock_guard lock(mutex);
            items.push_back(slot);
        }
        ready.notify_one();
    }

    [[nodiscard]] std::optional<size_t> Pop()
    {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return aborted || closed || !items.empty(); });
        if (aborted || items.empty()) {
            return std::nullopt;
        }
        const size_t slot = items.front();
        items.pop_front();
        return slot;
    }

    void Close()
    {
        {
            const std::lock_guard lock(mutex);
            closed = true;
        }
        ready.notify_all();
    }

    void Abort()
    {
        {
            const std::lock_guard lock(mutex);
            aborted = true;
        }
        ready.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<size_t> items;
    bool closed = false;
    bool aborted = false;
};

struct Slot {
    uint8_t* data = nullptr;
    size_t size = 0;
};

class Pipeline {
public:
    explicit Pipeline(const StreamEnds& e) : ends(e), memory(SlotCount * StreamChunkBytes)
    {
        for (size_t i = 0; i < SlotCount; ++i) {
            slots[i].data = memory.data() + i * StreamChunkBytes;
            empty.Push(i);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline()
    {
        AbortAll();
        if (reader.joinable()) {
            reader.join();
        }
        if (writer.joinable()) {
            writer.join();
        }
        SecureFill(memory.data(), 0, memory.size());
    }

    bool Run(const std::function<void(uint8_t*, size_t)>& transform, const std::function<bool(uint64_t)>& onChunk)
    {
        reader = std::thread([this] { Guarded([this] { ReadAll(); }); });
        writer = std::thread([this] { Guarded([this] { WriteAll(); }); });

        uint64_t done = 0;
        bool completed = false;
        while (const auto index = full.Pop()) {
            Slot& slot = slots[*index];
            transform(slot.data, slot.size);
            done += slot.size;
            const bool last = slot.size < StreamChunkBytes;
            written.Push(*index);
            if (!onChunk(done)) {
                AbortAll();
                break;
            }
            if (last) {
                completed = true;
                break;
            }
        }
        written.Close();
        writer.join();
        if (!completed) {
            AbortAll();
        }
        reader.join();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return completed;
    }

private:
    template <class F>
    void Guarded(F&& work)
    {
        try {
            work();
        } catch (...) {
            {
                const std::lock_guard lock(failureMutex);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
            AbortAll();
        }
    }

    void AbortAll()
    {
        empty.Abort();
        full.Abort();
        written.Abort();
    }

    void ReadAll()
    {
        while (const auto index = empty.Pop()) {
            Slot& slot = slots[*index];
            slot.size = ReadFull(ends.inFd, slot.data, StreamChunkBytes, ends.inPath);
            full.Push(*index);
            if (slot.size < StreamChunkBytes) {
                return;
            }
        }
    }

    void WriteAll()
    {
        while (const auto index = written.Pop()) {
            const Slot& slot = slots[*index];
            WriteFull(ends.outFd, slot.data, slot.size, ends.outPath);
            empty.Push(*index);
        }
    }

    const StreamEnds& ends;
    std::vector<uint8_t> memory;
    std::array<Slot, SlotCount> slots{};
    Channel empty;
    Channel full;
    Channel written;
    std::thread reader;
    std::thread writer;
    std::mutex failureMutex;
    std::exception_ptr failure;
};

} // namespace

bool StreamFile(const StreamEnds& ends, const std::function<void(uint8_t*, size_t)>& transform,
                const std::function<bool(uint64_t)>& onChunk)
{
    Pipeline pipeline(ends);
    return pipeline.Run(transform, onChunk);
}

} // namespace sealwick
