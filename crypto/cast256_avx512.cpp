// CAST-256 decryption on AVX-512: sixteen blocks to a register, one word of each block per 32-bit lane.
// The S-box lookups are gathers (vpgatherdd), sixteen table reads by data in one instruction; the
// key-dependent rotations are vprolvd.
#include "cast256_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define CAST256_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::cast256_kernels {

namespace {

template <size_t G>
using Lanes = word_lanes::Zmm<G>;
using word_lanes::Broadcast;
using word_lanes::Gather;

// The frame loads words little-endian; CAST-256's are big-endian. Byte swap in every lane without
// AVX-512BW's byte shuffle: bytes 0 and 2 from the word rotated left by 8, bytes 1 and 3 from it rotated
// right by 8.
template <size_t G>
CAST256_AVX512 void SwapBytes(Lanes<G>& x)
{
    for (size_t g = 0; g < G; ++g) {
        // 0xCA: mask ? rotated left : rotated right, bit by bit.
        x.w[g] = _mm512_ternarylogic_epi32(Broadcast(0x00FF00FF), _mm512_rol_epi32(x.w[g], 8),
                                           _mm512_ror_epi32(x.w[g], 8), 0xCA);
    }
}

enum class Round : uint8_t { F1, F2, F3 };

struct Decrypt {
    const uint32_t* sboxes; // S1, S2, S3, S4
    const uint32_t* kr;
    const uint32_t* km;

    template <int Box>
    CAST256_AVX512 __m512i S(__m512i index) const
    {
        return Gather<4>(index, sboxes + 256 * Box);
    }

    // target ^= f(x) with the subkeys of round k, f one of RFC 2612's three round functions.
    template <Round F, size_t G>
    CAST256_AVX512 void Apply(Lanes<G>& target, const Lanes<G>& x, size_t k) const
    {
        const __m512i mask = Broadcast(km[k]);
        const __m512i rotation = Broadcast(kr[k]);
        const __m512i byte = Broadcast(255);
        for (size_t g = 0; g < G; ++g) {
            __m512i v;
            if constexpr (F == Round::F1) {
                v = _mm512_add_epi32(mask, x.w[g]);
            } else if constexpr (F == Round::F2) {
                v = _mm512_xor_si512(mask, x.w[g]);
            } else {
                v = _mm512_sub_epi32(mask, x.w[g]);
            }
            const __m512i i = _mm512_rolv_epi32(v, rotation);
            const __m512i s1 = S<0>(_mm512_srli_epi32(i, 24));
            const __m512i s2 = S<1>(_mm512_and_si512(_mm512_srli_epi32(i, 16), byte));
            const __m512i s3 = S<2>(_mm512_and_si512(_mm512_srli_epi32(i, 8), byte));
            const __m512i s4 = S<3>(_mm512_and_si512(i, byte));
            __m512i f;
            if constexpr (F == Round::F1) {
                f = _mm512_add_epi32(_mm512_xor_si512(s1, s2), _mm512_sub_epi32(s4, s3));
            } else if constexpr (F == Round::F2) {
                f = _mm512_xor_si512(_mm512_sub_epi32(_mm512_add_epi32(s1, s3), s2), s4);
            } else {
                f = _mm512_sub_epi32(_mm512_xor_si512(_mm512_add_epi32(s1, s2), s3), s4);
            }
            target.w[g] = _mm512_xor_si512(target.w[g], f);
        }
    }

    // Quad-rounds 11 to 6 forward (Q), 5 to 0 reverse (QBAR), on A, B, C, D.
    template <size_t G>
    CAST256_AVX512 void operator()(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        SwapBytes(a);
        SwapBytes(b);
        SwapBytes(c);
        SwapBytes(d);
        for (size_t q = 12; q-- > 6;) {
            Apply<Round::F1>(c, d, 4 * q);
            Apply<Round::F2>(b, c, 4 * q + 1);
            Apply<Round::F3>(a, b, 4 * q + 2);
            Apply<Round::F1>(d, a, 4 * q + 3);
        }
        for (size_t q = 6; q-- > 0;) {
            Apply<Round::F1>(d, a, 4 * q + 3);
            Apply<Round::F3>(a, b, 4 * q + 2);
            Apply<Round::F2>(b, c, 4 * q + 1);
            Apply<Round::F1>(c, d, 4 * q);
        }
        SwapBytes(a);
        SwapBytes(b);
        SwapBytes(c);
        SwapBytes(d);
    }
};

} // namespace

size_t DecryptAvx512(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                     size_t blocks, uint8_t* chain)
{
    return word_lanes::Run<512>(Decrypt{sboxes, kr, km}, in, out, blocks, chain);
}

} // namespace sealwick::cast256_kernels

#endif
