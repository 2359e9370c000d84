// CAST-256 decryption on AVX-512: sixteen blocks to a register, one word of each block per 32-bit lane.
// The S-box lookups are gathers (vpgatherdd), sixteen table reads by data in one instruction; the
// key-dependent rotations are vprolvd.
#include "cast256_kernels.h"

#include "word_lanes.h"

#include <initializer_list>

#if defined(SEALWICK_X86)

#define CAST256_KERNEL [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::cast256_kernels {

namespace {

using V = __m512i;
template <size_t G>
using Lanes = word_lanes::Zmm<G>;

CAST256_KERNEL V Set(uint32_t k)
{
    return word_lanes::Broadcast(k);
}

CAST256_KERNEL V Sub(V x, V y)
{
    return _mm512_sub_epi32(x, y);
}

CAST256_KERNEL V Rolv(V x, V n)
{
    return _mm512_rolv_epi32(x, n);
}

template <int Index>
CAST256_KERNEL V Byte(V x)
{
    return Index == 3 ? _mm512_srli_epi32(x, 24) : _mm512_and_si512(_mm512_srli_epi32(x, 8 * Index), Set(255));
}

// Without AVX-512BW's byte shuffle: bytes 0 and 2 from the word rotated left by 8, bytes 1 and 3 from it
// rotated right by 8.
template <size_t G>
CAST256_KERNEL void SwapBytes(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d)
{
    for (Lanes<G>* x : {&a, &b, &c, &d}) {
        for (V& w : x->w) {
            // 0xCA: mask ? rotated left : rotated right, bit by bit.
            w = _mm512_ternarylogic_epi32(Set(0x00FF00FF), _mm512_rol_epi32(w, 8), _mm512_ror_epi32(w, 8), 0xCA);
        }
    }
}

CAST256_KERNEL V Lookup(V index, const uint32_t* table)
{
    return word_lanes::Gather<4>(index, table);
}

#include "cast256_gather.inc"

} // namespace

size_t DecryptAvx512(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                     size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<512>(Decrypt{sboxes, kr, km}, in, out, blocks, chain);
}

size_t EncryptAvx512(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                     size_t blocks)
{
    return word_lanes::Run<512>(Encrypt{sboxes, kr, km}, in, out, blocks, nullptr);
}

} // namespace sealwick::cast256_kernels

#endif
