// RC6 decryption on AVX2: eight blocks to a register, one word of each block per 32-bit lane. AVX2 has
// no rotation, so the data-dependent ones take a variable shift each way.
#include "rc6_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define RC6_AVX2 [[gnu::always_inline, gnu::target("avx2")]] inline

namespace sealwick::rc6_kernels {

namespace {

template <size_t G>
using Lanes = word_lanes::Ymm<G>;

RC6_AVX2 __m256i F(__m256i x)
{
    const __m256i twiceX1 = _mm256_add_epi32(_mm256_add_epi32(x, x), _mm256_set1_epi32(1));
    const __m256i product = _mm256_mullo_epi32(x, twiceX1);
    return _mm256_or_si256(_mm256_slli_epi32(product, 5), _mm256_srli_epi32(product, 27));
}

// x >>> (n mod 32). For n = 0 the left shift by 32 gives 0, as the missing half should.
RC6_AVX2 __m256i Rotr(__m256i x, __m256i n)
{
    const __m256i amount = _mm256_and_si256(n, _mm256_set1_epi32(31));
    const __m256i back = _mm256_sub_epi32(_mm256_set1_epi32(32), amount);
    return _mm256_or_si256(_mm256_srlv_epi32(x, amount), _mm256_sllv_epi32(x, back));
}

template <size_t G>
RC6_AVX2 void DecryptRound(Lanes<G>& a, const Lanes<G>& b, Lanes<G>& c, const Lanes<G>& d, const uint32_t* k)
{
    const __m256i k0 = _mm256_set1_epi32(static_cast<int>(k[0]));
    const __m256i k1 = _mm256_set1_epi32(static_cast<int>(k[1]));
    for (size_t g = 0; g < G; ++g) {
        const __m256i u = F(d.w[g]);
        const __m256i t = F(b.w[g]);
        c.w[g] = _mm256_xor_si256(Rotr(_mm256_sub_epi32(c.w[g], k1), t), u);
        a.w[g] = _mm256_xor_si256(Rotr(_mm256_sub_epi32(a.w[g], k0), u), t);
    }
}

template <size_t G>
RC6_AVX2 void SubKey(Lanes<G>& x, uint32_t k)
{
    const __m256i key = _mm256_set1_epi32(static_cast<int>(k));
    for (size_t g = 0; g < G; ++g) {
        x.w[g] = _mm256_sub_epi32(x.w[g], key);
    }
}

template <size_t G>
RC6_AVX2 void DecryptWords(const uint32_t* s, Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d)
{
    SubKey(c, s[43]);
    SubKey(a, s[42]);
    for (size_t r = 20; r > 0; r -= 4) {
        DecryptRound(d, a, b, c, s + 2 * r);
        DecryptRound(c, d, a, b, s + 2 * r - 2);
        DecryptRound(b, c, d, a, s + 2 * r - 4);
        DecryptRound(a, b, c, d, s + 2 * r - 6);
    }
    SubKey(d, s[1]);
    SubKey(b, s[0]);
}

struct Decrypt {
    const uint32_t* s;

    template <size_t G>
    RC6_AVX2 void operator()(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        DecryptWords(s, a, b, c, d);
    }
};

} // namespace

size_t DecryptAvx2(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<256>(Decrypt{s}, in, out, blocks, chain);
}

} // namespace sealwick::rc6_kernels

#endif
