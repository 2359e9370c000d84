// RC6 decryption on AVX-512: sixteen blocks to a register, one word of each block per 32-bit lane.
// vpmulld squares sixteen words at once and vprorvd rotates each lane by its own amount, so a round is
// the scalar round's instructions, once for sixteen blocks.
#include "rc6_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define RC6_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::rc6_kernels {

namespace {

template <size_t G>
using Lanes = word_lanes::Zmm<G>;
using word_lanes::Broadcast;

// f(x) = x (2x + 1) <<< 5.
RC6_AVX512 __m512i F(__m512i x)
{
    const __m512i twiceX1 = _mm512_add_epi32(_mm512_add_epi32(x, x), Broadcast(1));
    return _mm512_rol_epi32(_mm512_mullo_epi32(x, twiceX1), 5);
}

// The inverse round; callers rename the words instead of moving them, as the scalar code does.
template <size_t G>
RC6_AVX512 void DecryptRound(Lanes<G>& a, const Lanes<G>& b, Lanes<G>& c, const Lanes<G>& d, const uint32_t* k)
{
    const __m512i k0 = Broadcast(k[0]);
    const __m512i k1 = Broadcast(k[1]);
    for (size_t g = 0; g < G; ++g) {
        const __m512i u = F(d.w[g]);
        const __m512i t = F(b.w[g]);
        // vprorvd takes each lane's amount modulo 32, which is the round's amount.
        c.w[g] = _mm512_xor_si512(_mm512_rorv_epi32(_mm512_sub_epi32(c.w[g], k1), t), u);
        a.w[g] = _mm512_xor_si512(_mm512_rorv_epi32(_mm512_sub_epi32(a.w[g], k0), u), t);
    }
}

template <size_t G>
RC6_AVX512 void SubKey(Lanes<G>& x, uint32_t k)
{
    const __m512i key = Broadcast(k);
    for (size_t g = 0; g < G; ++g) {
        x.w[g] = _mm512_sub_epi32(x.w[g], key);
    }
}

template <size_t G>
RC6_AVX512 void DecryptWords(const uint32_t* s, Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d)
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
    RC6_AVX512 void operator()(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        DecryptWords(s, a, b, c, d);
    }
};

} // namespace

size_t DecryptAvx512(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<512>(Decrypt{s}, in, out, blocks, chain);
}

} // namespace sealwick::rc6_kernels

#endif
