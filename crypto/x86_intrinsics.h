// The x86 vector intrinsics for the kernels that pick their instruction set at run time.
// SEALWICK_X86 is defined where they exist; cpu_features.h says which the processor runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#define SEALWICK_X86 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some intrinsics from a self-initialised "undefined" register, which
// -W(maybe-)uninitialized reports inside the header (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif

namespace sealwick {

// Byte Index of x (bits 8 Index up), zero-extended. A shift and a zero-extension take two dependent
// steps, BMI1's bextr one where it is a single micro-op (AMD; Intel's has two and is no faster): on the
// serial path of a table-driven round that is a cycle a round. Only for callers that checked Cpu().bmi1;
// the asm keeps the compiler from needing a target attribute.
template <bool Bmi, int Index>
[[nodiscard, gnu::always_inline]] inline size_t ExtractByte(uint32_t x)
{
#if defined(SEALWICK_X86)
    if constexpr (Bmi) {
        uint32_t b;
        __asm__("bextr %2, %1, %0" : "=r"(b) : "r"(x), "r"(uint32_t{0x0800 | 8 * Index}));
        return b;
    }
#endif
    return static_cast<uint8_t>(x >> (8 * Index));
}

#if defined(SEALWICK_X86)
// The 8-byte block at p in every 64-bit lane: the CBC chain of the 64-bit-block kernels, which take each
// block's predecessor from the lane below.
[[nodiscard, gnu::always_inline, gnu::target("avx512f")]] inline __m512i Broadcast64(const uint8_t* p)
{
    int64_t block;
    std::memcpy(&block, p, 8);
    return _mm512_set1_epi64(block);
}
#endif

} // namespace sealwick
