// Byte-order loads and stores, rotations and erasure shared by the algorithm units.
// Loads and stores go through bytes, never pointer casts: alignment and aliasing stay defined, and
// the compiler turns them into single moves (with a byte swap where needed).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sealwick {

[[nodiscard]] inline uint32_t LoadBe32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

[[nodiscard]] inline uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void StoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

[[nodiscard]] inline uint64_t LoadBe64(const uint8_t* p)
{
    return (uint64_t{LoadBe32(p)} << 32) | LoadBe32(p + 4);
}

inline void StoreBe64(uint8_t* p, uint64_t v)
{
    StoreBe32(p, static_cast<uint32_t>(v >> 32));
    StoreBe32(p + 4, static_cast<uint32_t>(v));
}

// Written out rather than std::rotl/rotr, whose count is an int in libstdc++ and an unsigned in the
// libc++ of the browser build; every compiler turns this form into one rotate instruction.
[[nodiscard]] constexpr uint32_t Rotl32(uint32_t v, int n)
{
    return (v << (n & 31)) | (v >> (-n & 31));
}

[[nodiscard]] constexpr uint32_t Rotr32(uint32_t v, int n)
{
    return (v >> (n & 31)) | (v << (-n & 31));
}

[[nodiscard]] constexpr uint8_t Byte(uint32_t v, int index)
{
    return static_cast<uint8_t>(v >> (8 * index));
}

// Fills memory the compiler must assume is still read afterwards, so the store survives dead-store
// elimination even when the object dies right after (the erasure of key material depends on it).
inline void SecureFill(void* p, uint8_t value, size_t n)
{
    std::memset(p, value, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

template <class T>
inline void SecureFillObject(T& object, uint8_t value)
{
    SecureFill(&object, value, sizeof object);
}

// The bytes of the given objects one after another, copied: a test's view of key material kept in several
// members. (One pointer run across the members would leave the first one's bounds and read the wrong
// bytes, without a word, once they are reordered or padded.)
template <class... T>
[[nodiscard]] std::vector<uint8_t> CopyBytes(const T&... objects)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((sizeof(T) + ...));
    (bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&objects),
                  reinterpret_cast<const uint8_t*>(&objects) + sizeof(T)),
     ...);
    return bytes;
}

} // namespace sealwick
