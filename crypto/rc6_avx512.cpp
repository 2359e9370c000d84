// RC6 decryption on AVX-512: sixteen blocks to a register, one word of each block per 32-bit lane.
// vpmulld squares sixteen words at once and vprorvd rotates each lane by its own amount, so a round is
// the scalar round's instructions, once for sixteen blocks.
#include "rc6_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define RC6_KERNEL [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::rc6_kernels {

namespace {

using V = __m512i;
template <size_t G>
using Lanes = word_lanes::Zmm<G>;

RC6_KERNEL V Set(uint32_t k)
{
    return word_lanes::Broadcast(k);
}

RC6_KERNEL V Sub(V x, V y)
{
    return _mm512_sub_epi32(x, y);
}

RC6_KERNEL V Xor(V x, V y)
{
    return _mm512_xor_si512(x, y);
}

// f(x) = x (2x + 1) <<< 5.
RC6_KERNEL V F(V x)
{
    return _mm512_rol_epi32(_mm512_mullo_epi32(x, _mm512_add_epi32(_mm512_add_epi32(x, x), Set(1))), 5);
}

// vprorvd takes each lane's amount modulo 32, which is the round's amount.
RC6_KERNEL V Rotr(V x, V n)
{
    return _mm512_rorv_epi32(x, n);
}

#include "rc6_rounds.inc"

} // namespace

size_t DecryptAvx512(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<512>(Decrypt{s}, in, out, blocks, chain);
}

size_t EncryptAvx512(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks)
{
    return word_lanes::Run<512>(Encrypt{s}, in, out, blocks, nullptr);
}

} // namespace sealwick::rc6_kernels

#endif
