// The frame of the wide kernels of the 128-bit ciphers whose rounds work on the four 32-bit words of a
// block (Serpent, RC6): groups of blocks loaded into vector registers, one word of every block per
// register, run through the cipher's rounds and stored, in CBC decryption xored with the ciphertext
// before each block. Each cipher supplies only its rounds, as an object whose call operator takes the
// four words' registers, (Zmm<G>&) x 4 or (Ymm<G>&) x 4, and carries the kernel's target attribute.
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::word_lanes {

// One word of 16 (Zmm) or 8 (Ymm) blocks in each of G registers: G groups in flight hide the latency of
// the vector units where one group's round is a long chain.
template <size_t G>
struct Zmm {
    __m512i w[G];
};

template <size_t G>
struct Ymm {
    __m256i w[G];
};

// A subkey or constant word in every lane.
[[gnu::always_inline, gnu::target("avx512f")]] inline __m512i Broadcast(uint32_t k)
{
    return _mm512_set1_epi32(static_cast<int>(k));
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Broadcast256(uint32_t k)
{
    return _mm256_set1_epi32(static_cast<int>(k));
}

// table[index] in every lane, index counted in steps of Scale bytes (vpgatherdd): a table lookup by data,
// which the side-channel notes have to name. Unoptimised builds expand the intrinsic as a macro that
// passes its all-ones mask as a signed short.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
template <int Scale>
[[gnu::always_inline, gnu::target("avx512f")]] inline __m512i Gather(__m512i index, const uint32_t* table)
{
    return _mm512_i32gather_epi32(index, table, Scale);
}
#pragma GCC diagnostic pop

// Four registers of blocks as loaded (four to a zmm, two to a ymm) become four registers of one word
// each, and back: a 4x4 transpose in every 128-bit lane. Lane 4i + j of a zmm then holds block 4j + i
// (in a ymm, each 128-bit half holds every other block), an order only the transpose back has to know.
[[gnu::always_inline, gnu::target("avx512f")]] inline void TransposeWords(__m512i& x0, __m512i& x1, __m512i& x2,
                                                                          __m512i& x3)
{
    const __m512i t0 = _mm512_unpacklo_epi32(x0, x1);
    const __m512i t1 = _mm512_unpackhi_epi32(x0, x1);
    const __m512i t2 = _mm512_unpacklo_epi32(x2, x3);
    const __m512i t3 = _mm512_unpackhi_epi32(x2, x3);
    x0 = _mm512_unpacklo_epi64(t0, t2);
    x1 = _mm512_unpackhi_epi64(t0, t2);
    x2 = _mm512_unpacklo_epi64(t1, t3);
    x3 = _mm512_unpackhi_epi64(t1, t3);
}

[[gnu::always_inline, gnu::target("avx2")]] inline void TransposeWords(__m256i& x0, __m256i& x1, __m256i& x2,
                                                                       __m256i& x3)
{
    const __m256i t0 = _mm256_unpacklo_epi32(x0, x1);
    const __m256i t1 = _mm256_unpackhi_epi32(x0, x1);
    const __m256i t2 = _mm256_unpacklo_epi32(x2, x3);
    const __m256i t3 = _mm256_unpackhi_epi32(x2, x3);
    x0 = _mm256_unpacklo_epi64(t0, t2);
    x1 = _mm256_unpackhi_epi64(t0, t2);
    x2 = _mm256_unpacklo_epi64(t1, t3);
    x3 = _mm256_unpackhi_epi64(t1, t3);
}

// The chain as a register's last block, and back.
[[gnu::always_inline, gnu::target("avx512f")]] inline void LoadChain(const uint8_t* chain, __m512i& previous)
{
    previous = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
}

[[gnu::always_inline, gnu::target("avx2")]] inline void LoadChain(const uint8_t* chain, __m256i& previous)
{
    previous = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
}

[[gnu::always_inline, gnu::target("avx512f")]] inline void StoreChain(__m512i previous, uint8_t* chain)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm512_extracti32x4_epi32(previous, 3));
}

[[gnu::always_inline, gnu::target("avx2")]] inline void StoreChain(__m256i previous, uint8_t* chain)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm256_extracti128_si256(previous, 1));
}

// The ciphertext blocks one place before those of x[i]: the top block of the register before, then
// all but its own top block.
[[gnu::always_inline, gnu::target("avx512f")]] inline __m512i BlocksBefore(__m512i x, __m512i before)
{
    return _mm512_alignr_epi32(x, before, 12);
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i BlocksBefore(__m256i x, __m256i before)
{
    return _mm256_permute2x128_si256(before, x, 0x21);
}

[[gnu::always_inline, gnu::target("avx512f")]] inline void Load(const uint8_t* p, __m512i& x)
{
    x = _mm512_loadu_si512(p);
}

[[gnu::always_inline, gnu::target("avx2")]] inline void Load(const uint8_t* p, __m256i& x)
{
    x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::always_inline, gnu::target("avx512f")]] inline void Store(uint8_t* p, __m512i x)
{
    _mm512_storeu_si512(p, x);
}

[[gnu::always_inline, gnu::target("avx2")]] inline void Store(uint8_t* p, __m256i x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

[[gnu::always_inline, gnu::target("avx512f")]] inline __m512i Xor(__m512i x, __m512i y)
{
    return _mm512_xor_si512(x, y);
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Xor(__m256i x, __m256i y)
{
    return _mm256_xor_si256(x, y);
}

[[gnu::always_inline, gnu::target("avx512f")]] inline __m512i Add(__m512i x, __m512i y)
{
    return _mm512_add_epi32(x, y);
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Add(__m256i x, __m256i y)
{
    return _mm256_add_epi32(x, y);
}

// RunLanes<Bits, G>(rounds, in, out, count, chain), once for each register width with its target.
#define SEALWICK_WORD_LANES_BITS 512
#define SEALWICK_WORD_LANES_V __m512i
#define SEALWICK_WORD_LANES_LANES Zmm
#define SEALWICK_WORD_LANES_TARGET "avx512f"
#include "word_lanes_run.inc"
#define SEALWICK_WORD_LANES_BITS 256
#define SEALWICK_WORD_LANES_V __m256i
#define SEALWICK_WORD_LANES_LANES Ymm
#define SEALWICK_WORD_LANES_TARGET "avx2"
#include "word_lanes_run.inc"

// The whole groups among blocks on registers of Bits bits: two registers per word while they last,
// then one. Returns how many blocks that was.
template <size_t Bits, class Rounds>
size_t Run(const Rounds& rounds, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    constexpr size_t PerRegister = Bits / 32;
    size_t done = blocks / (2 * PerRegister) * (2 * PerRegister);
    RunLanes<Bits, 2>(rounds, in, out, blocks / (2 * PerRegister), chain);
    if (blocks - done >= PerRegister) {
        RunLanes<Bits, 1>(rounds, in + 16 * done, out + 16 * done, 1, chain);
        done += PerRegister;
    }
    return done;
}

} // namespace sealwick::word_lanes

#endif
