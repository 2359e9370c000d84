// CAST-256 decryption on AVX2, for processors without AVX-512: eight blocks to a register, one word of
// each block per 32-bit lane. The S-box lookups are gathers (vpgatherdd), eight table reads by data in one
// instruction; the key-dependent rotations are a variable shift each way.
#include "cast256_kernels.h"

#include "word_lanes.h"

#include <initializer_list>

#if defined(SEALWICK_X86)

#define CAST256_KERNEL [[gnu::always_inline, gnu::target("avx2")]] inline

namespace sealwick::cast256_kernels {

namespace {

using V = __m256i;
template <size_t G>
using Lanes = word_lanes::Ymm<G>;

CAST256_KERNEL V Set(uint32_t k)
{
    return word_lanes::Broadcast256(k);
}

CAST256_KERNEL V Sub(V x, V y)
{
    return _mm256_sub_epi32(x, y);
}

// A shift by 32 gives 0, so an amount of 0 leaves x as it is.
CAST256_KERNEL V Rolv(V x, V n)
{
    return _mm256_or_si256(_mm256_sllv_epi32(x, n), _mm256_srlv_epi32(x, _mm256_sub_epi32(Set(32), n)));
}

template <int Index>
CAST256_KERNEL V Byte(V x)
{
    return Index == 3 ? _mm256_srli_epi32(x, 24) : _mm256_and_si256(_mm256_srli_epi32(x, 8 * Index), Set(255));
}

template <size_t G>
CAST256_KERNEL void SwapBytes(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d)
{
    const V order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11,
                                     10, 9, 8, 15, 14, 13, 12);
    for (Lanes<G>* x : {&a, &b, &c, &d}) {
        for (V& w : x->w) {
            w = _mm256_shuffle_epi8(w, order);
        }
    }
}

CAST256_KERNEL V Lookup(V index, const uint32_t* table)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

#include "cast256_gather.inc"

} // namespace

size_t DecryptAvx2(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                   size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<256>(Decrypt{sboxes, kr, km}, in, out, blocks, chain);
}

size_t EncryptAvx2(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                   size_t blocks)
{
    return word_lanes::Run<256>(Encrypt{sboxes, kr, km}, in, out, blocks, nullptr);
}

} // namespace sealwick::cast256_kernels

#endif
