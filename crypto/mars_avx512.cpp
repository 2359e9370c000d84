// MARS on AVX-512, decryption and (for independent blocks) encryption: sixteen blocks to a register, one word of each
// block per 32-bit lane. The S-box lookups are gathers (vpgatherdd), sixteen table reads by data in one instruction;
// the core's multiplications are vpmulld and its data-dependent rotations vprolvd.
#include "mars_kernels.h"

#include "word_lanes.h"

#if defined(SEALWICK_X86)

#define MARS_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::mars_kernels {

namespace {

template <size_t G>
using Lanes = word_lanes::Zmm<G>;
using word_lanes::Broadcast;
using word_lanes::Gather;

struct Rounds {
    const uint32_t* sbox; // S0 is sbox[0..255], S1 sbox[256..511]
    const uint32_t* k;

    // S0 or S1 (Half) at byte Index of every lane of x.
    template <int Half, int Index>
    MARS_AVX512 __m512i S(__m512i x) const
    {
        const __m512i byte = _mm512_and_si512(_mm512_srli_epi32(x, 8 * Index), Broadcast(255));
        return Gather<4>(byte, sbox + 256 * Half);
    }

    // d + t when encrypting, d - t when decrypting (Inverse).
    template <bool Inverse>
    MARS_AVX512 static __m512i AddOrSub(__m512i d, __m512i t)
    {
        return Inverse ? _mm512_sub_epi32(d, t) : _mm512_add_epi32(d, t);
    }

    // (d ^ x) + y, or what undoes it: (d - y) ^ x.
    template <bool Inverse>
    MARS_AVX512 static __m512i XorAdd(__m512i d, __m512i x, __m512i y)
    {
        return Inverse ? _mm512_xor_si512(_mm512_sub_epi32(d, y), x) : _mm512_add_epi32(_mm512_xor_si512(d, x), y);
    }

    // d0 += d1 (Sign 1) or d0 -= d1 (Sign -1), d1 a word or a subkey.
    template <int Sign, size_t G>
    MARS_AVX512 static void Mix(Lanes<G>& d0, const Lanes<G>& d1)
    {
        for (size_t g = 0; g < G; ++g) {
            d0.w[g] = AddOrSub<(Sign < 0)>(d0.w[g], d1.w[g]);
        }
    }

    template <int Sign, size_t G>
    MARS_AVX512 static void Mix(Lanes<G>& d0, uint32_t key)
    {
        for (size_t g = 0; g < G; ++g) {
            d0.w[g] = AddOrSub<(Sign < 0)>(d0.w[g], Broadcast(key));
        }
    }

    // The rounds of both directions, as mars.cpp's ForwardMix, Core and BackwardMix and their inverses.
    // Each round's source word d0 is rotated at its end when encrypting, so decryption rotates it back
    // first; the other three words take the same S-box entries of it and undo the same operations.
    template <bool Inverse, size_t G>
    MARS_AVX512 void ForwardMix(Lanes<G>& d0, Lanes<G>& d1, Lanes<G>& d2, Lanes<G>& d3) const
    {
        for (size_t g = 0; g < G; ++g) {
            const __m512i x = Inverse ? _mm512_rol_epi32(d0.w[g], 24) : d0.w[g];
            d1.w[g] = XorAdd<Inverse>(d1.w[g], S<0, 0>(x), S<1, 1>(x));
            d2.w[g] = AddOrSub<Inverse>(d2.w[g], S<0, 2>(x));
            d3.w[g] = _mm512_xor_si512(d3.w[g], S<1, 3>(x));
            d0.w[g] = Inverse ? x : _mm512_ror_epi32(x, 24);
        }
    }

    template <bool Inverse, bool FirstHalf, size_t G>
    MARS_AVX512 void Core(Lanes<G>& d0, Lanes<G>& d1, Lanes<G>& d2, Lanes<G>& d3, const uint32_t* key) const
    {
        const __m512i k0 = Broadcast(key[0]);
        const __m512i k1 = Broadcast(key[1]);
        for (size_t g = 0; g < G; ++g) {
            // E, as in mars.cpp: M from the addition, R from the multiplication, L from the S-box.
            const __m512i x = Inverse ? _mm512_ror_epi32(d0.w[g], 13) : d0.w[g];
            const __m512i rotated = Inverse ? d0.w[g] : _mm512_rol_epi32(x, 13);
            const __m512i m = _mm512_add_epi32(x, k0);
            const __m512i r = _mm512_rol_epi32(_mm512_mullo_epi32(rotated, k1), 5);
            const __m512i r2 = _mm512_rol_epi32(r, 5);
            const __m512i lookup = Gather<4>(_mm512_and_si512(m, Broadcast(511)), sbox);
            // vprolvd takes each lane's amount modulo 32, which is the round's amount.
            const __m512i l = _mm512_rolv_epi32(_mm512_ternarylogic_epi32(lookup, r, r2, 0x96), r2);
            d0.w[g] = Inverse ? x : rotated;
            d2.w[g] = AddOrSub<Inverse>(d2.w[g], _mm512_rolv_epi32(m, r));
            if constexpr (FirstHalf) {
                d1.w[g] = AddOrSub<Inverse>(d1.w[g], l);
                d3.w[g] = _mm512_xor_si512(d3.w[g], r2);
            } else {
                d3.w[g] = AddOrSub<Inverse>(d3.w[g], l);
                d1.w[g] = _mm512_xor_si512(d1.w[g], r2);
            }
        }
    }

    // The backward mixing subtracts where the forward one adds, so its inverse adds.
    template <bool Inverse, size_t G>
    MARS_AVX512 void BackwardMix(Lanes<G>& d0, Lanes<G>& d1, Lanes<G>& d2, Lanes<G>& d3) const
    {
        for (size_t g = 0; g < G; ++g) {
            const __m512i x = Inverse ? _mm512_ror_epi32(d0.w[g], 24) : d0.w[g];
            d1.w[g] = _mm512_xor_si512(d1.w[g], S<1, 0>(x));
            d2.w[g] = AddOrSub<!Inverse>(d2.w[g], S<0, 3>(x));
            d3.w[g] = XorAdd<!Inverse>(d3.w[g], S<0, 1>(x), S<1, 2>(x));
            d0.w[g] = Inverse ? x : _mm512_rol_epi32(x, 24);
        }
    }

    // The scalar EncryptWords' steps, in the same order and on the same renamed words.
    template <size_t G>
    MARS_AVX512 void Encrypt(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        Mix<1>(a, k[0]);
        Mix<1>(b, k[1]);
        Mix<1>(c, k[2]);
        Mix<1>(d, k[3]);

        for (size_t pass = 0; pass < 2; ++pass) {
            ForwardMix<false>(a, b, c, d);
            Mix<1>(a, d);
            ForwardMix<false>(b, c, d, a);
            Mix<1>(b, c);
            ForwardMix<false>(c, d, a, b);
            ForwardMix<false>(d, a, b, c);
        }

        for (size_t r = 4; r <= 12; r += 8) {
            Core<false, true>(a, b, c, d, k + r);
            Core<false, true>(b, c, d, a, k + r + 2);
            Core<false, true>(c, d, a, b, k + r + 4);
            Core<false, true>(d, a, b, c, k + r + 6);
        }
        for (size_t r = 20; r <= 28; r += 8) {
            Core<false, false>(a, b, c, d, k + r);
            Core<false, false>(b, c, d, a, k + r + 2);
            Core<false, false>(c, d, a, b, k + r + 4);
            Core<false, false>(d, a, b, c, k + r + 6);
        }

        for (size_t pass = 0; pass < 2; ++pass) {
            BackwardMix<false>(a, b, c, d);
            BackwardMix<false>(b, c, d, a);
            Mix<-1>(c, b);
            BackwardMix<false>(c, d, a, b);
            Mix<-1>(d, a);
            BackwardMix<false>(d, a, b, c);
        }

        Mix<-1>(a, k[36]);
        Mix<-1>(b, k[37]);
        Mix<-1>(c, k[38]);
        Mix<-1>(d, k[39]);
    }

    // The scalar DecryptGroup's steps, in the same order and on the same renamed words.
    template <size_t G>
    MARS_AVX512 void Decrypt(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        Mix<1>(a, k[36]);
        Mix<1>(b, k[37]);
        Mix<1>(c, k[38]);
        Mix<1>(d, k[39]);

        for (size_t pass = 0; pass < 2; ++pass) {
            BackwardMix<true>(d, a, b, c);
            Mix<1>(d, a);
            BackwardMix<true>(c, d, a, b);
            Mix<1>(c, b);
            BackwardMix<true>(b, c, d, a);
            BackwardMix<true>(a, b, c, d);
        }

        for (size_t r = 34; r >= 20; r -= 8) {
            Core<true, false>(d, a, b, c, k + r);
            Core<true, false>(c, d, a, b, k + r - 2);
            Core<true, false>(b, c, d, a, k + r - 4);
            Core<true, false>(a, b, c, d, k + r - 6);
        }
        for (size_t r = 18; r >= 4; r -= 8) {
            Core<true, true>(d, a, b, c, k + r);
            Core<true, true>(c, d, a, b, k + r - 2);
            Core<true, true>(b, c, d, a, k + r - 4);
            Core<true, true>(a, b, c, d, k + r - 6);
        }

        for (size_t pass = 0; pass < 2; ++pass) {
            ForwardMix<true>(d, a, b, c);
            ForwardMix<true>(c, d, a, b);
            Mix<-1>(b, c);
            ForwardMix<true>(b, c, d, a);
            Mix<-1>(a, d);
            ForwardMix<true>(a, b, c, d);
        }

        Mix<-1>(a, k[0]);
        Mix<-1>(b, k[1]);
        Mix<-1>(c, k[2]);
        Mix<-1>(d, k[3]);
    }
};

// The rounds of one direction as the call operator word_lanes.h's frame takes.
template <bool Decrypting>
struct Direction {
    Rounds rounds;

    template <size_t G>
    MARS_AVX512 void operator()(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        if constexpr (Decrypting) {
            rounds.Decrypt(a, b, c, d);
        } else {
            rounds.Encrypt(a, b, c, d);
        }
    }
};

} // namespace

size_t DecryptAvx512(const uint32_t* sbox, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain)
{
    return word_lanes::Run<512>(Direction<true>{{sbox, k}}, in, out, blocks, chain);
}

size_t EncryptAvx512(const uint32_t* sbox, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks)
{
    return word_lanes::Run<512>(Direction<false>{{sbox, k}}, in, out, blocks, nullptr);
}

} // namespace sealwick::mars_kernels

#endif
