// Twofish decryption on AVX2, for processors without AVX-512: eight blocks to a register, one word of each
// block per 32-bit lane, the key-dependent table lookups of g as gathers (vpgatherdd), eight table reads
// by data in one instruction.
#include "twofish_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define TWOFISH_KERNEL [[gnu::always_inline, gnu::target("avx2")]] inline

namespace sealwick::twofish_kernels {

namespace {

using V = __m256i;
template <size_t G>
using Lanes = word_lanes::Ymm<G>;

TWOFISH_KERNEL V Set(uint32_t k)
{
    return word_lanes::Broadcast256(k);
}

TWOFISH_KERNEL V Xor3(V x, V y, V z)
{
    return _mm256_xor_si256(_mm256_xor_si256(x, y), z);
}

template <int Index>
TWOFISH_KERNEL V Byte(V x)
{
    return Index == 3 ? _mm256_srli_epi32(x, 24) : _mm256_and_si256(_mm256_srli_epi32(x, 8 * Index), Set(255));
}

TWOFISH_KERNEL V Rol1(V x)
{
    return _mm256_or_si256(_mm256_slli_epi32(x, 1), _mm256_srli_epi32(x, 31));
}

TWOFISH_KERNEL V Ror1(V x)
{
    return _mm256_or_si256(_mm256_srli_epi32(x, 1), _mm256_slli_epi32(x, 31));
}

TWOFISH_KERNEL V Lookup(V index, const uint32_t* table)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 8);
}

#include "twofish_gather.inc"

} // namespace

size_t DecryptAvx2(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<256>(Rounds{s, k}, in, out, blocks, chain);
}

size_t EncryptAvx2(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks)
{
    return word_lanes::Run<256>(Encrypt{{s, k}}, in, out, blocks, nullptr);
}

} // namespace sealwick::twofish_kernels

#endif
