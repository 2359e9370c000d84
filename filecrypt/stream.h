// Streams one file into another through a transformation, reading ahead and writing behind on two
// helper threads so that the caller's thread only computes. Memory stays bounded: a few fixed
// chunks, allocated once per run and erased afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sealwick {

inline constexpr size_t StreamChunkBytes = size_t{1} << 20; // a multiple of every block length

struct StreamEnds {
    int inFd;
    const std::string& inPath;
    int outFd;
    const std::string& outPath;
};

// Runs transform over each chunk in place, in file order, on the calling thread. Every chunk but
// the last is exactly StreamChunkBytes long. After each chunk, onChunk gets the bytes done so far;
// returning false stops the run (the function then returns false). Read and write errors are
// thrown as FileIoError once both helper threads have stopped.
bool StreamFile(const StreamEnds& ends, const std::function<void(uint8_t*, size_t)>& transform,
                const std::function<bool(uint64_t)>& onChunk);

} // namespace sealwick
