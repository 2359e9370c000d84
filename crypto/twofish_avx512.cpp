// Twofish decryption on AVX-512: sixteen blocks to a register, one word of each block per 32-bit lane.
// The key-dependent table lookups of g are gathers (vpgatherdd), sixteen table reads by data in one
// instruction.
#include "twofish_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define TWOFISH_KERNEL [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::twofish_kernels {

namespace {

using V = __m512i;
template <size_t G>
using Lanes = word_lanes::Zmm<G>;

TWOFISH_KERNEL V Set(uint32_t k)
{
    return word_lanes::Broadcast(k);
}

TWOFISH_KERNEL V Xor3(V x, V y, V z)
{
    return _mm512_ternarylogic_epi32(x, y, z, 0x96);
}

template <int Index>
TWOFISH_KERNEL V Byte(V x)
{
    return Index == 3 ? _mm512_srli_epi32(x, 24) : _mm512_and_si512(_mm512_srli_epi32(x, 8 * Index), Set(255));
}

TWOFISH_KERNEL V Rol1(V x)
{
    return _mm512_rol_epi32(x, 1);
}

TWOFISH_KERNEL V Ror1(V x)
{
    return _mm512_ror_epi32(x, 1);
}

TWOFISH_KERNEL V Lookup(V index, const uint32_t* table)
{
    return word_lanes::Gather<8>(index, table);
}

#include "twofish_gather.inc"

} // namespace

size_t DecryptAvx512(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain)
{
    return word_lanes::Run<512>(Rounds{s, k}, in, out, blocks, chain);
}

size_t EncryptAvx512(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks)
{
    return word_lanes::Run<512>(Encrypt{{s, k}}, in, out, blocks, nullptr);
}

} // namespace sealwick::twofish_kernels

#endif
