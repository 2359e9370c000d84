#include "stream.h"

#include "bytes.h"
#include "file_io.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <sys/mman.h>

namespace sealwick {

namespace {

// Per computing thread one chunk being computed and one waiting, plus one being read and one
// being written.
constexpr size_t SlotsPerWorker = 2;
constexpr size_t SpareSlots = 2;
// The chunk of a run whose threads each read, transform and write: small enough that it stays in
// the core's cache from the read to the write. A multiple of every block length.
constexpr size_t SharedChunkBytes = StreamChunkBytes / 4;

// A queue of slot numbers between two stages. Close lets the consumers drain what is left;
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

// The chunks' memory, one anonymous mapping in huge pages where the kernel has them. A run starts by
// touching megabytes of fresh memory, and on a virtual machine each 4 KiB page fault is dear: on a
// small file those faults, not the work, made most of the time. Fresh pages come zeroed, so nothing
// is cleared up front.
class ChunkMemory {
public:
    explicit ChunkMemory(size_t bytes) : size(RoundUp(bytes))
    {
        // Mapped with room to spare, then trimmed to an aligned run, so that huge pages fit.
        const size_t mapped = size + HugePage;
        void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = RoundUp(start);
        if (aligned > start) {
            ::munmap(p, aligned - start);
        }
        if (const size_t tail = start + mapped - (aligned + size); tail > 0) {
            ::munmap(reinterpret_cast<void*>(aligned + size), tail);
        }
        base = reinterpret_cast<uint8_t*>(aligned);
        // Advice only: without huge pages the memory works the same.
        static_cast<void>(::madvise(base, size, MADV_HUGEPAGE));
    }
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;
    ~ChunkMemory() { ::munmap(base, size); }

    [[nodiscard]] uint8_t* data() const noexcept { return base; }

private:
    static constexpr size_t HugePage = size_t{2} << 20;

    static constexpr size_t RoundUp(size_t n) { return (n + HugePage - 1) / HugePage * HugePage; }

    size_t size;
    uint8_t* base = nullptr;
};

// The chain of the next chunk is this one's last input bytes, kept before anyone transforms them in
// place.
void KeepChain(const uint8_t* data, size_t size, size_t chainBytes, std::array<uint8_t, MaxChainBytes>& chain)
{
    if (chainBytes > 0 && size >= chainBytes) {
        std::copy_n(data + size - chainBytes, chainBytes, chain.begin());
    }
}

std::array<uint8_t, MaxChainBytes> FirstChain(const StreamWork& work)
{
    std::array<uint8_t, MaxChainBytes> chain{};
    std::copy_n(work.firstChain.begin(), std::min(work.chainBytes, work.firstChain.size()), chain.begin());
    return chain;
}

struct Slot {
    uint8_t* data = nullptr;
    size_t size = 0;
    // The most this slot ever held: what the erasure has to cover, and no more, so that a small file
    // leaves the rest of the memory untouched.
    size_t used = 0;
    uint64_t sequence = 0;
    std::array<uint8_t, MaxChainBytes> chain{};
};

// What the threads of a run share about its end: the first failure, the bytes transformed and
// whether the caller stopped the run.
class RunOutcome {
public:
    // Inside a catch block: keeps the first failure of any thread.
    void Fail()
    {
        const std::lock_guard lock(mutex);
        if (!failure) {
            failure = std::current_exception();
        }
    }

    // After each chunk a thread transformed; false when onChunk stopped the run. onChunk is called
    // on the calling thread (worker 0) only.
    bool Count(size_t worker, size_t size, const StreamWork& work)
    {
        const uint64_t done = transformed.fetch_add(size) + size;
        if (worker == 0) {
            reported = done;
            if (work.onChunk && !work.onChunk(done)) {
                stopped = true;
                return false;
            }
        }
        return true;
    }

    // Once every thread has stopped; lastWritten tells whether the end of the input was written.
    bool Finish(bool lastWritten, const StreamWork& work)
    {
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (stopped || !lastWritten) {
            return false;
        }
        // The last chunks may have been another thread's: the caller still hears of the whole.
        const uint64_t total = transformed.load();
        return reported == total || !work.onChunk || work.onChunk(total);
    }

private:
    std::mutex mutex;
    std::exception_ptr failure;
    std::atomic<uint64_t> transformed{0};
    std::atomic<bool> stopped{false};
    uint64_t reported = 0; // the calling thread's
};

class Pipeline {
public:
    Pipeline(const StreamEnds& e, const StreamWork& w)
        : ends(e), work(w), slots(SlotsPerWorker * w.transforms.size() + SpareSlots),
          memory(slots.size() * StreamChunkBytes)
    {
        for (size_t i = 0; i < slots.size(); ++i) {
            slots[i].data = memory.data() + i * StreamChunkBytes;
            empty.Push(i);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline()
    {
        AbortAll();
        JoinAll();
        for (Slot& slot : slots) {
            SecureFill(slot.data, 0, slot.used);
            SecureFillObject(slot.chain, 0);
        }
    }

    bool Run()
    {
        reader = std::thread([this] { Guarded([this] { ReadAll(); }); });
        writer = std::thread([this] { Guarded([this] { WriteAll(); }); });
        for (size_t i = 1; i < work.transforms.size(); ++i) {
            workers.emplace_back([this, i] { Guarded([this, i] { Compute(i); }); });
        }

        Guarded([this] { Compute(0); });
        for (std::thread& worker : workers) {
            worker.join();
        }
        computed.Close();
        JoinAll();
        return outcome.Finish(lastWritten, work);
    }

private:
    template <class F>
    void Guarded(F&& step)
    {
        try {
            step();
        } catch (...) {
            outcome.Fail();
            AbortAll();
        }
    }

    void AbortAll()
    {
        empty.Abort();
        full.Abort();
        computed.Abort();
    }

    void JoinAll()
    {
        for (std::thread* t : {&reader, &writer}) {
            if (t->joinable()) {
                t->join();
            }
        }
        for (std::thread& worker : workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
    }

    void ReadAll()
    {
        std::array<uint8_t, MaxChainBytes> chain = FirstChain(work);
        uint64_t sequence = 0;
        while (const auto index = empty.Pop()) {
            Slot& slot = slots[*index];
            // A read that fails part-way may have left bytes anywhere in the slot.
            const size_t before = slot.used;
            slot.used = StreamChunkBytes;
            slot.size = ReadFull(ends.inFd, slot.data, StreamChunkBytes, ends.inPath);
            slot.used = std::max(before, slot.size);
            slot.sequence = sequence++;
            slot.chain = chain;
            KeepChain(slot.data, slot.size, work.chainBytes, chain);
            const bool last = slot.size < StreamChunkBytes;
            full.Push(*index);
            if (last) {
                break;
            }
        }
        full.Close();
        SecureFillObject(chain, 0);
    }

    void Compute(size_t worker)
    {
        while (const auto index = full.Pop()) {
            Slot& slot = slots[*index];
            work.transforms[worker](slot.data, slot.size, slot.chain.data());
            computed.Push(*index);
            if (!outcome.Count(worker, slot.size, work)) {
                AbortAll();
                return;
            }
        }
    }

    // Chunks may come back from the computing threads out of order; they are written in order.
    void WriteAll()
    {
        std::vector<size_t> waiting;
        uint64_t next = 0;
        while (const auto index = computed.Pop()) {
            waiting.push_back(*index);
            for (auto it = FindSequence(waiting, next); it != waiting.end(); it = FindSequence(waiting, next)) {
                const Slot& slot = slots[*it];
                WriteFull(ends.outFd, slot.data, slot.size, ends.outPath);
                lastWritten = slot.size < StreamChunkBytes;
                ++next;
                empty.Push(*it);
                waiting.erase(it);
            }
        }
    }

    std::vector<size_t>::iterator FindSequence(std::vector<size_t>& indexes, uint64_t sequence)
    {
        return std::find_if(indexes.begin(), indexes.end(), [&](size_t i) { return slots[i].sequence == sequence; });
    }

    const StreamEnds& ends;
    const StreamWork& work;
    std::vector<Slot> slots;
    ChunkMemory memory;
    Channel empty;
    Channel full;
    Channel computed;
    std::thread reader;
    std::thread writer;
    std::vector<std::thread> workers;
    bool lastWritten = false; // the writer's, read after it was joined
    RunOutcome outcome;
};

// Every thread reads a chunk, transforms it and writes it, in turn with the others: reads and
// writes keep file order, and each chunk stays in its core's cache from the read to the write.
// With as many threads as cores no thread waits for a core, and no chunk is handed over.
class SharedRun {
public:
    SharedRun(const StreamEnds& e, const StreamWork& w)
        : ends(e), work(w), chunkBytes(SharedChunkBytes), memory(w.transforms.size() * chunkBytes),
          used(w.transforms.size(), 0), chain(FirstChain(w))
    {}
    SharedRun(const SharedRun&) = delete;
    SharedRun& operator=(const SharedRun&) = delete;

    ~SharedRun()
    {
        for (size_t i = 0; i < used.size(); ++i) {
            SecureFill(memory.data() + i * chunkBytes, 0, used[i]);
        }
        SecureFillObject(chain, 0);
    }

    bool Run()
    {
        std::vector<std::thread> workers;
        for (size_t i = 1; i < work.transforms.size(); ++i) {
            workers.emplace_back([this, i] { Guarded(i); });
        }
        Guarded(0);
        for (std::thread& worker : workers) {
            worker.join();
        }
        return outcome.Finish(lastWritten, work);
    }

private:
    void Guarded(size_t worker)
    {
        try {
            Work(worker);
        } catch (...) {
            outcome.Fail();
            Abort();
        }
    }

    void Abort()
    {
        {
            const std::lock_guard lock(writeMutex);
            aborted = true;
        }
        turn.notify_all();
    }

    void Work(size_t worker)
    {
        uint8_t* const data = memory.data() + worker * chunkBytes;
        std::array<uint8_t, MaxChainBytes> own{};
        for (;;) {
            size_t size = 0;
            uint64_t sequence = 0;
            {
                const std::lock_guard lock(readMutex);
                if (endReached || aborted.load()) {
                    break;
                }
                // A read that fails part-way may have left bytes anywhere in the chunk.
                used[worker] = chunkBytes;
                size = ReadFull(ends.inFd, data, chunkBytes, ends.inPath);
                sequence = nextRead++;
                own = chain;
                KeepChain(data, size, work.chainBytes, chain);
                endReached = size < chunkBytes;
            }
            work.transforms[worker](data, size, own.data());
            {
                std::unique_lock lock(writeMutex);
                turn.wait(lock, [&] { return aborted.load() || nextWrite == sequence; });
                if (aborted.load()) {
                    break;
                }
            }
            // Only the thread whose turn it is writes; the others wait for the turn above.
            WriteFull(ends.outFd, data, size, ends.outPath);
            {
                const std::lock_guard lock(writeMutex);
                ++nextWrite;
                lastWritten = size < chunkBytes;
            }
            turn.notify_all();
            if (!outcome.Count(worker, size, work)) {
                Abort();
                break;
            }
        }
        SecureFillObject(own, 0);
    }

    const StreamEnds& ends;
    const StreamWork& work;
    size_t chunkBytes;
    ChunkMemory memory;
    std::vector<size_t> used;
    std::mutex readMutex;
    std::array<uint8_t, MaxChainBytes> chain; // the readers'
    uint64_t nextRead = 0;
    bool endReached = false;
    std::mutex writeMutex;
    std::condition_variable turn;
    uint64_t nextWrite = 0;
    bool lastWritten = false;
    std::atomic<bool> aborted{false};
    RunOutcome outcome;
};

// Memory from the heap that is erased when it goes, as far as it was ever written.
class ErasedBuffer {
public:
    explicit ErasedBuffer(size_t bytes) : data(new uint8_t[bytes]) {}
    ErasedBuffer(const ErasedBuffer&) = delete;
    ErasedBuffer& operator=(const ErasedBuffer&) = delete;
    ~ErasedBuffer() { SecureFill(data.get(), 0, used); }

    [[nodiscard]] uint8_t* Get() const noexcept { return data.get(); }
    // Before a write of bytes into the buffer: from then on the erasure covers them.
    void Touch(size_t bytes) noexcept { used = std::max(used, bytes); }

private:
    std::unique_ptr<uint8_t[]> data;
    size_t used = 0;
};

// Read, transform, write, chunk after chunk on the calling thread. Starting threads and touching
// megabytes of fresh memory would cost a small file more than its work, and on a run given one
// core the handing over between threads is pure loss; the small chunk stays in the cache from the
// read to the write.
bool StreamInline(const StreamEnds& ends, const StreamWork& work)
{
    // Rounded up so that a file that grows meanwhile is still cut at whole blocks.
    const size_t capacity = work.sizeHint < InlineChunkBytes
                                ? static_cast<size_t>(work.sizeHint + MaxChainBytes) / MaxChainBytes * MaxChainBytes
                                : InlineChunkBytes;
    ErasedBuffer buffer(capacity);
    // A read that fails part-way may leave bytes anywhere in the buffer.
    buffer.Touch(capacity);
    uint8_t* const data = buffer.Get();
    std::array<uint8_t, MaxChainBytes> chain = FirstChain(work);
    std::array<uint8_t, MaxChainBytes> next = chain;
    uint64_t done = 0;
    bool completed = true;
    for (;;) {
        const size_t size = ReadFull(ends.inFd, data, capacity, ends.inPath);
        if (size > 0) {
            KeepChain(data, size, work.chainBytes, next);
            work.transforms.front()(data, size, chain.data());
            chain = next;
            WriteFull(ends.outFd, data, size, ends.outPath);
            done += size;
            if (work.onChunk && !work.onChunk(done)) {
                completed = false;
                break;
            }
        }
        if (size < capacity) {
            break;
        }
    }
    SecureFillObject(chain, 0);
    SecureFillObject(next, 0);
    return completed;
}

} // namespace

bool StreamFile(const StreamEnds& ends, const StreamWork& work)
{
    if (!work.helpers) {
        return StreamInline(ends, work);
    }
    if (work.transforms.size() > 1) {
        SharedRun run(ends, work);
        return run.Run();
    }
    Pipeline pipeline(ends, work);
    return pipeline.Run();
}

} // namespace sealwick
