// RC6 decryption on AVX2: eight blocks to a register, one word of each block per 32-bit lane. AVX2 has
// no rotation, so the data-dependent ones take a variable shift each way.
#include "rc6_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define RC6_KERNEL [[gnu::always_inline, gnu::target("avx2")]] inline

namespace sealwick::rc6_kernels {

namespace {

using V = __m256i;
template <size_t G>
using Lanes = word_lanes::Ymm<G>;

RC6_KERNEL V Set(uint32_t k)
{
    return _mm256_set1_epi32(static_cast<int>(k));
}

RC6_KERNEL V Sub(V x, V y)
{
    return _mm256_sub_epi32(x, y);
}

RC6_KERNEL V Xor(V x, V y)
{
    return _mm256_xor_si256(x, y);
}

// f(x) = x (2x + 1) <<< 5.
RC6_KERNEL V F(V x)
{
    const V product = _mm256_mullo_epi32(x, _mm256_add_epi32(_mm256_add_epi32(x, x), Set(1)));
    return _mm256_or_si256(_mm256_slli_epi32(product, 5), _mm256_srli_epi32(product, 27));
}

// x >>> (n mod 32). For n = 0 the left shift by 32 gives 0, as the missing half should.
RC6_KERNEL V Rotr(V x, V n)
{
    const V amount = _mm256_and_si256(n, Set(31));
    return _mm256_or_si256(_mm256_srlv_epi32(x, amount), _mm256_sllv_epi32(x, Sub(Set(32), amount)));
}

#include "rc6_rounds.inc"

} // namespace

size_t DecryptAvx2(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<256>(Decrypt{s}, in, out, blocks, chain);
}

size_t EncryptAvx2(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks)
{
    return word_lanes::Run<256>(Encrypt{s}, in, out, blocks, nullptr);
}

} // namespace sealwick::rc6_kernels

#endif
