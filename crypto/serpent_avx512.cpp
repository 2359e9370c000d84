// Serpent on AVX-512: sixteen blocks to a register, on the three-input circuits, with round code of its
// own. Every function names the instruction set, so none of it reaches code that runs without it.
#include "serpent_kernels.h"

#include "serpent_sboxes.h"

#if defined(SEALWICK_X86)

#define SERPENT_AVX512_KERNEL [[gnu::target("avx512f")]]

namespace sealwick::serpent_kernels {

namespace avx512 {

namespace {

template <class V>
SERPENT_AVX512 void KeyXor(const uint32_t* k, V& a, V& b, V& c, V& d)
{
    a = XorWord(a, k);
    b = XorWord(b, k + 1);
    c = XorWord(c, k + 2);
    d = XorWord(d, k + 3);
}

template <class V>
SERPENT_AVX512 void LinearTransform(V& x0, V& x1, V& x2, V& x3)
{
    x0 = Rotl<13>(x0);
    x2 = Rotl<3>(x2);
    x1 = Tern<Xor3>(x1, x0, x2);
    x3 = Tern<Xor3>(x3, x2, Shl<3>(x0));
    x1 = Rotl<1>(x1);
    x3 = Rotl<7>(x3);
    x0 = Tern<Xor3>(x0, x1, x3);
    x2 = Tern<Xor3>(x2, x3, Shl<7>(x1));
    x0 = Rotl<5>(x0);
    x2 = Rotl<22>(x2);
}

template <class V>
SERPENT_AVX512 void InverseLinearTransform(V& x0, V& x1, V& x2, V& x3)
{
    x2 = Rotl<32 - 22>(x2);
    x0 = Rotl<32 - 5>(x0);
    x2 = Tern<Xor3>(x2, x3, Shl<7>(x1));
    x0 = Tern<Xor3>(x0, x1, x3);
    x3 = Rotl<32 - 7>(x3);
    x1 = Rotl<32 - 1>(x1);
    x3 = Tern<Xor3>(x3, x2, Shl<3>(x0));
    x1 = Tern<Xor3>(x1, x0, x2);
    x2 = Rotl<32 - 3>(x2);
    x0 = Rotl<32 - 13>(x0);
}

template <class V>
SERPENT_AVX512 void EncryptRounds(const uint32_t* k, V& a, V& b, V& c, V& d)
{
    for (size_t pass = 0; pass < 4; ++pass, k += 32) {
        KeyXor(k, a, b, c, d);
        S0(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 4, a, b, c, d);
        S1(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 8, a, b, c, d);
        S2(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 12, a, b, c, d);
        S3(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 16, a, b, c, d);
        S4(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 20, a, b, c, d);
        S5(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 24, a, b, c, d);
        S6(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 28, a, b, c, d);
        S7(a, b, c, d);
        if (pass < 3) {
            LinearTransform(a, b, c, d);
        }
    }
    KeyXor(k, a, b, c, d);
}

// The same steps as DecryptRounds in serpent_rounds.h, over the three-input circuits. It cannot be
// that template: a function the AVX-512 circuits inline into must carry their target attribute itself,
// and the word-sized and SSE2/AVX2 instances of the shared one must not; GCC sets target attributes per
// function, not per instantiation.
template <class V>
SERPENT_AVX512 void DecryptRounds(const uint32_t* k, V& a, V& b, V& c, V& d)
{
    KeyXor(k + 128, a, b, c, d);
    for (size_t pass = 4; pass-- > 0;) {
        const uint32_t* kp = k + 32 * pass;
        if (pass < 3) {
            InverseLinearTransform(a, b, c, d);
        }
        InvS7(a, b, c, d);
        KeyXor(kp + 28, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS6(a, b, c, d);
        KeyXor(kp + 24, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS5(a, b, c, d);
        KeyXor(kp + 20, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS4(a, b, c, d);
        KeyXor(kp + 16, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS3(a, b, c, d);
        KeyXor(kp + 12, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS2(a, b, c, d);
        KeyXor(kp + 8, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS1(a, b, c, d);
        KeyXor(kp + 4, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS0(a, b, c, d);
        KeyXor(kp, a, b, c, d);
    }
}

// Turns four registers of four blocks each (block-major) into four registers of one word each
// (word-major), and back: a 4x4 transpose in every 128-bit lane. Lane 4i + j then holds block 4j + i,
// an order that only the transpose back has to know.
SERPENT_AVX512 void Transpose(__m512i& x0, __m512i& x1, __m512i& x2, __m512i& x3)
{
    const __m512i t0 = _mm512_unpacklo_epi32(x0, x1);
    const __m512i t1 = _mm512_unpackhi_epi32(x0, x1);
    const __m512i t2 = _mm512_unpacklo_epi32(x2, x3);
    const __m512i t3 = _mm512_unpackhi_epi32(x2, x3);
    x0 = _mm512_unpacklo_epi64(t0, t2);
    x1 = _mm512_unpackhi_epi64(t0, t2);
    x2 = _mm512_unpacklo_epi64(t1, t3);
    x3 = _mm512_unpackhi_epi64(t1, t3);
}

// Groups of 16 blocks, G groups at a time (G = 1 or 2). With a chain, CBC decryption: each block
// is xored with the ciphertext before it, found with valignd in the registers read in, the first
// one's in the top 128 bits of previous, which starts as the chain and ends as the last ciphertext.
template <Direction Dir, size_t G>
SERPENT_AVX512_KERNEL void RunLanes(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t count,
                                    uint8_t* chain)
{
    __m512i previous = _mm512_setzero_si512();
    if (chain != nullptr) {
        previous = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
    }
    for (size_t n = 0; n < count; ++n, in += 256 * G, out += 256 * G) {
        __m512i x[4 * G];
        __m512i y[4 * G];
        for (size_t i = 0; i < 4 * G; ++i) {
            x[i] = _mm512_loadu_si512(in + 64 * i);
            y[i] = x[i];
        }
        for (size_t g = 0; g < G; ++g) {
            Transpose(y[4 * g], y[4 * g + 1], y[4 * g + 2], y[4 * g + 3]);
        }
        Lanes<G> a;
        Lanes<G> b;
        Lanes<G> c;
        Lanes<G> d;
        for (size_t g = 0; g < G; ++g) {
            a.w[g] = y[4 * g];
            b.w[g] = y[4 * g + 1];
            c.w[g] = y[4 * g + 2];
            d.w[g] = y[4 * g + 3];
        }
        if constexpr (Dir == Direction::Encrypt) {
            EncryptRounds(k, a, b, c, d);
        } else {
            DecryptRounds(k, a, b, c, d);
        }
        for (size_t g = 0; g < G; ++g) {
            y[4 * g] = a.w[g];
            y[4 * g + 1] = b.w[g];
            y[4 * g + 2] = c.w[g];
            y[4 * g + 3] = d.w[g];
        }
        for (size_t g = 0; g < G; ++g) {
            Transpose(y[4 * g], y[4 * g + 1], y[4 * g + 2], y[4 * g + 3]);
        }
        if (chain != nullptr) {
            y[0] = _mm512_xor_si512(y[0], _mm512_alignr_epi32(x[0], previous, 12));
            for (size_t i = 1; i < 4 * G; ++i) {
                y[i] = _mm512_xor_si512(y[i], _mm512_alignr_epi32(x[i], x[i - 1], 12));
            }
            previous = x[4 * G - 1];
        }
        for (size_t i = 0; i < 4 * G; ++i) {
            _mm512_storeu_si512(out + 64 * i, y[i]);
        }
    }
    if (chain != nullptr) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm512_extracti32x4_epi32(previous, 3));
    }
}


// Two groups in flight while they last, then one.
template <Direction Dir>
size_t Run(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    size_t done = blocks / 32 * 32;
    RunLanes<Dir, 2>(k, in, out, blocks / 32, chain);
    if (blocks - done >= 16) {
        RunLanes<Dir, 1>(k, in + 16 * done, out + 16 * done, 1, chain);
        done += 16;
    }
    return done;
}

} // namespace

} // namespace avx512

size_t RunAvx512(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    if (dir == Direction::Encrypt) {
        return avx512::Run<Direction::Encrypt>(k, in, out, blocks, chain);
    }
    return avx512::Run<Direction::Decrypt>(k, in, out, blocks, chain);
}

} // namespace sealwick::serpent_kernels

#endif
