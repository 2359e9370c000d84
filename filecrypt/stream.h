// Streams one file into another through a transformation: a chained one computing on one thread
// while helper threads read ahead and write behind, one that splits into independent chunks on
// several threads that each read, compute and write, or, for a small file or a run given one
// thread, every step on the calling thread. Memory stays bounded: a few fixed chunks, allocated
// once per run and erased afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sealwick {

inline constexpr size_t StreamChunkBytes = size_t{1} << 20; // a multiple of every block length
inline constexpr size_t MaxChainBytes = 16;
// The chunk of a run on the calling thread: read, transformed and written while it is still in the
// core's cache. Also a multiple of every block length.
inline constexpr size_t InlineChunkBytes = size_t{256} << 10;
inline constexpr uint64_t UnknownSize = ~uint64_t{0};

struct StreamEnds {
    int inFd;
    const std::string& inPath;
    int outFd;
    const std::string& outPath;
};

// Transforms one chunk in place. chain holds the input's chainBytes bytes just before the chunk
// (the caller's first chain for the first chunk), so that chunks of a CBC decryption are
// independent of each other.
using ChunkTransform = std::function<void(uint8_t* data, size_t size, const uint8_t* chain)>;

struct StreamWork {
    // One computing thread per transform; the first runs on the calling thread. With one transform
    // the chunks are transformed in file order, as a chained encryption needs, while helper threads
    // read and write. With several, each thread reads, transforms and writes chunks of its own in
    // turn with the others, and no helper threads run.
    std::vector<ChunkTransform> transforms;
    // False: no helper threads; the one transform reads, computes and writes in turn on the calling
    // thread, in chunks of InlineChunkBytes, or in one buffer just large enough for an input of
    // sizeHint bytes that is smaller.
    bool helpers = true;
    uint64_t sizeHint = UnknownSize;
    size_t chainBytes = 0;
    std::span<const uint8_t> firstChain;
    // Called on the calling thread after each chunk it transformed, with the bytes transformed so
    // far by all threads; returning false stops the run.
    std::function<bool(uint64_t)> onChunk;
};

// Every chunk but the last has one fixed length (StreamChunkBytes with one transform and helpers,
// InlineChunkBytes without helpers, a quarter of StreamChunkBytes with several transforms); the
// output is written in file order.
// Returns false when onChunk stopped the run. Read and write errors are thrown as FileIoError once
// every helper thread has stopped.
bool StreamFile(const StreamEnds& ends, const StreamWork& work);

} // namespace sealwick
