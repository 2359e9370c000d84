// Twofish decryption on AVX-512: sixteen blocks to a register, one word of each block per 32-bit lane.
// The key-dependent table lookups of g are gathers (vpgatherdd), sixteen table reads by data in one
// instruction.
#include "twofish_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define TWOFISH_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::twofish_kernels {

namespace {

template <size_t G>
using Lanes = word_lanes::Zmm<G>;
using word_lanes::Broadcast;
using word_lanes::Gather;

struct Decrypt {
    const uint32_t* s; // T0[v] at 2v, T1[v] at 2v + 1, T2[v] at 512 + 2v, T3[v] at 513 + 2v
    const uint32_t* k;

    // Table Offset (0, 1, 512 or 513) at byte Index of every lane of x; the scale of 8 steps over the
    // interleaved partner table.
    template <int Offset, int Index>
    TWOFISH_AVX512 __m512i T(__m512i x) const
    {
        const __m512i byte =
            Index == 3 ? _mm512_srli_epi32(x, 24) : _mm512_and_si512(_mm512_srli_epi32(x, 8 * Index), Broadcast(255));
        return Gather<8>(byte, s + Offset);
    }

    // g(x), and g(x <<< 8) with the rotation folded into the byte order, as in twofish.cpp.
    TWOFISH_AVX512 __m512i G0(__m512i x) const
    {
        const __m512i t01 = _mm512_xor_si512(T<0, 0>(x), T<1, 1>(x));
        const __m512i t2 = T<512, 2>(x);
        const __m512i t3 = T<513, 3>(x);
        return _mm512_ternarylogic_epi32(t01, t2, t3, 0x96);
    }

    TWOFISH_AVX512 __m512i G1(__m512i x) const
    {
        const __m512i t01 = _mm512_xor_si512(T<0, 3>(x), T<1, 0>(x));
        const __m512i t2 = T<512, 1>(x);
        const __m512i t3 = T<513, 2>(x);
        return _mm512_ternarylogic_epi32(t01, t2, t3, 0x96);
    }

    // The round with subkeys k[n], k[n + 1]: x and y from g of u and v, then into p (<<< 1 before) and
    // q (>>> 1 after).
    template <size_t G>
    TWOFISH_AVX512 void Round(const Lanes<G>& u, const Lanes<G>& v, Lanes<G>& p, Lanes<G>& q, size_t n) const
    {
        const __m512i k0 = Broadcast(k[n]);
        const __m512i k1 = Broadcast(k[n + 1]);
        for (size_t g = 0; g < G; ++g) {
            const __m512i t0 = G0(u.w[g]);
            const __m512i t1 = G1(v.w[g]);
            const __m512i sum = _mm512_add_epi32(t0, t1);
            p.w[g] = _mm512_xor_si512(_mm512_rol_epi32(p.w[g], 1), _mm512_add_epi32(sum, k0));
            q.w[g] = _mm512_ror_epi32(_mm512_xor_si512(q.w[g], _mm512_add_epi32(_mm512_add_epi32(sum, t1), k1)), 1);
        }
    }

    template <size_t G>
    TWOFISH_AVX512 static void XorKey(Lanes<G>& x, uint32_t key)
    {
        for (size_t g = 0; g < G; ++g) {
            x.w[g] = _mm512_xor_si512(x.w[g], Broadcast(key));
        }
    }

#define TWOFISH_ROUNDS_ENTRY TWOFISH_AVX512
#include "twofish_rounds.inc"
};

} // namespace

size_t DecryptAvx512(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain)
{
    return word_lanes::Run<512>(Decrypt{s, k}, in, out, blocks, chain);
}

} // namespace sealwick::twofish_kernels

#endif
