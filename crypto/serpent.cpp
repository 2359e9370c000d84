// Serpent: the key schedule, the bitsliced rounds and the kernels that run them.
//
// Each S-box of the paper, and each inverse, exists only as a fixed circuit of AND, OR, XOR and NOT
// on whole words: bit b of the four words (a, b, c, d) is one 4-bit S-box input a_b + 2 b_b + 4 c_b
// + 8 d_b, and the outputs land in the same bit positions. The circuits below were found by a search
// over gate sequences and checked, input by input, against the S-box tables of the paper, which head
// each circuit. With 512-bit vector extensions a second set of circuits uses three-input logic
// (vpternlogd: any function of three words in one instruction), two gates deep.
//
// The gate circuits and their round code run on a 32-bit word (one block) or on an SSE2 or AVX2 vector
// of words (one block per lane, the words of several blocks transposed into lanes); the AVX-512
// kernel runs the three-input circuits in round code of its own.
#include "serpent.h"

#include "bytes.h"
#include "cpu_features.h"
#include "x86_intrinsics.h"

#include <cstring>

// Inlined into the kernel that calls it, so vector code takes that kernel's instruction set.
#define SERPENT_INLINE [[gnu::always_inline]] inline
#define SERPENT_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline
#define SERPENT_AVX512_KERNEL [[gnu::target("avx512f")]]

namespace sealwick {

namespace {

// The key schedule's constant: the fractional part of the golden ratio ("Serpent: A Proposal for the
// Advanced Encryption Standard", section 2.3).
constexpr uint32_t Phi = 0x9E3779B9;

template <int N, class W>
SERPENT_INLINE void RotateLeft(W& x)
{
    x = (x << N) | (x >> (32 - N));
}

template <int N, class W>
SERPENT_INLINE void RotateRight(W& x)
{
    x = (x >> N) | (x << (32 - N));
}

// The circuits. a, b, c, d carry bits 0, 1, 2, 3 of each S-box input and output.
// S0 = {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12}: 17 gates.
template <class W>
SERPENT_INLINE void S0(W& a, W& b, W& c, W& d)
{
    const W t0 = a | d;
    const W t1 = b ^ c;
    const W t2 = t0 ^ t1;
    const W t3 = c ^ d;
    const W t4 = b & ~c;
    const W t5 = a & ~c;
    const W t6 = ~d;
    const W t7 = a ^ d;
    const W t8 = t7 & ~t4;
    const W t9 = t5 ^ t8;
    const W t10 = b ^ t9;
    const W t11 = t6 ^ t8;
    const W t12 = t2 & t3;
    const W t13 = t11 ^ t12;
    const W t14 = b & t7;
    const W t15 = t3 ^ t14;
    const W t16 = t13 ^ t15;
    a = t13;
    b = t16;
    c = t10;
    d = t2;
}

// S1 = {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4}: 19 gates.
template <class W>
SERPENT_INLINE void S1(W& a, W& b, W& c, W& d)
{
    const W t0 = c ^ d;
    const W t1 = ~t0;
    const W t2 = b & ~a;
    const W t3 = t1 ^ t2;
    const W t4 = b ^ c;
    const W t5 = ~a;
    const W t6 = d & ~a;
    const W t7 = b & ~d;
    const W t8 = c & ~d;
    const W t9 = d & ~c;
    const W t10 = t4 & ~t8;
    const W t11 = t5 | t9;
    const W t12 = t10 ^ t11;
    const W t13 = b | t6;
    const W t14 = t12 & ~t1;
    const W t15 = t1 | t12;
    const W t16 = t13 ^ t15;
    const W t17 = t5 | t7;
    const W t18 = t14 ^ t17;
    a = t12;
    b = t18;
    c = t3;
    d = t16;
}

// S2 = {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2}: 16 gates.
template <class W>
SERPENT_INLINE void S2(W& a, W& b, W& c, W& d)
{
    const W t0 = b ^ d;
    const W t1 = c & ~a;
    const W t2 = t0 ^ t1;
    const W t3 = a & ~d;
    const W t4 = b | c;
    const W t5 = b & ~t2;
    const W t6 = a ^ t4;
    const W t7 = ~t6;
    const W t8 = t5 ^ t7;
    const W t9 = b ^ c;
    const W t10 = d & ~a;
    const W t11 = t9 & ~t10;
    const W t12 = t6 ^ t11;
    const W t13 = t0 ^ t12;
    const W t14 = t3 ^ t11;
    const W t15 = t5 ^ t14;
    a = t2;
    b = t15;
    c = t13;
    d = t8;
}

// S3 = {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14}: 16 gates.
template <class W>
SERPENT_INLINE void S3(W& a, W& b, W& c, W& d)
{
    const W t0 = b ^ d;
    const W t1 = a | d;
    const W t2 = a & b;
    const W t3 = t1 & ~c;
    const W t4 = t0 | t2;
    const W t5 = t3 ^ t4;
    const W t6 = a ^ c;
    const W t7 = t2 | t6;
    const W t8 = t0 & t1;
    const W t9 = t7 ^ t8;
    const W t10 = t1 & ~t2;
    const W t11 = t5 & ~t9;
    const W t12 = t10 ^ t11;
    const W t13 = a ^ t0;
    const W t14 = t6 & ~t10;
    const W t15 = t13 ^ t14;
    a = t12;
    b = t5;
    c = t9;
    d = t15;
}

// S4 = {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13}: 16 gates.
template <class W>
SERPENT_INLINE void S4(W& a, W& b, W& c, W& d)
{
    const W t0 = ~b;
    const W t1 = d & ~a;
    const W t2 = a ^ d;
    const W t3 = t0 | t2;
    const W t4 = c ^ t1;
    const W t5 = t3 ^ t4;
    const W t6 = b | t4;
    const W t7 = t2 ^ t6;
    const W t8 = b ^ d;
    const W t9 = c | d;
    const W t10 = t4 ^ t8;
    const W t11 = t7 | t9;
    const W t12 = t10 ^ t11;
    const W t13 = b ^ t7;
    const W t14 = t5 & t10;
    const W t15 = t13 ^ t14;
    a = t5;
    b = t12;
    c = t15;
    d = t7;
}

// S5 = {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1}: 17 gates.
template <class W>
SERPENT_INLINE void S5(W& a, W& b, W& c, W& d)
{
    const W t0 = a & ~d;
    const W t1 = a ^ d;
    const W t2 = c ^ t0;
    const W t3 = ~b;
    const W t4 = t3 & ~t1;
    const W t5 = t2 ^ t4;
    const W t6 = b ^ t1;
    const W t7 = d | t5;
    const W t8 = t6 ^ t7;
    const W t9 = c | d;
    const W t10 = t5 & ~b;
    const W t11 = t9 & ~t6;
    const W t12 = t10 ^ t11;
    const W t13 = a & b;
    const W t14 = t11 ^ t13;
    const W t15 = c | t4;
    const W t16 = t14 ^ t15;
    a = t5;
    b = t8;
    c = t12;
    d = t16;
}

// S6 = {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0}: 18 gates.
template <class W>
SERPENT_INLINE void S6(W& a, W& b, W& c, W& d)
{
    const W t0 = a & d;
    const W t1 = b ^ c;
    const W t2 = ~t1;
    const W t3 = t0 ^ t2;
    const W t4 = c & ~b;
    const W t5 = a ^ d;
    const W t6 = b ^ d;
    const W t7 = a ^ b;
    const W t8 = a | b;
    const W t9 = c ^ t8;
    const W t10 = t5 & ~t4;
    const W t11 = t9 ^ t10;
    const W t12 = d & ~b;
    const W t13 = t10 ^ t12;
    const W t14 = t3 & ~t6;
    const W t15 = t13 ^ t14;
    const W t16 = t3 | t7;
    const W t17 = t13 ^ t16;
    a = t15;
    b = t3;
    c = t17;
    d = t11;
}

// S7 = {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6}: 20 gates.
template <class W>
SERPENT_INLINE void S7(W& a, W& b, W& c, W& d)
{
    const W t0 = b ^ d;
    const W t1 = a | d;
    const W t2 = a & b;
    const W t3 = a ^ b;
    const W t4 = a & ~b;
    const W t5 = c & ~t4;
    const W t6 = t0 ^ t1;
    const W t7 = t5 ^ t6;
    const W t8 = c ^ d;
    const W t9 = t6 | t8;
    const W t10 = t1 & t3;
    const W t11 = t9 ^ t10;
    const W t12 = d & ~c;
    const W t13 = t8 & ~t2;
    const W t14 = t6 & ~t12;
    const W t15 = t13 ^ t14;
    const W t16 = t12 & ~t10;
    const W t17 = ~t2;
    const W t18 = t8 ^ t17;
    const W t19 = t16 ^ t18;
    a = t19;
    b = t11;
    c = t15;
    d = t7;
}

// S0^-1 = {13, 3, 11, 0, 10, 6, 5, 12, 1, 14, 4, 7, 15, 9, 8, 2}: 17 gates.
template <class W>
SERPENT_INLINE void InvS0(W& a, W& b, W& c, W& d)
{
    const W t0 = c ^ d;
    const W t1 = ~t0;
    const W t2 = a | b;
    const W t3 = t1 ^ t2;
    const W t4 = a ^ d;
    const W t5 = c & ~a;
    const W t6 = d & ~c;
    const W t7 = b | t6;
    const W t8 = t4 | t5;
    const W t9 = t7 ^ t8;
    const W t10 = d & ~b;
    const W t11 = a & ~t10;
    const W t12 = t1 | t9;
    const W t13 = t11 ^ t12;
    const W t14 = c ^ t10;
    const W t15 = t9 | t13;
    const W t16 = t14 ^ t15;
    a = t16;
    b = t9;
    c = t3;
    d = t13;
}

// S1^-1 = {5, 8, 2, 14, 15, 6, 12, 3, 11, 4, 7, 9, 1, 13, 10, 0}: 17 gates.
template <class W>
SERPENT_INLINE void InvS1(W& a, W& b, W& c, W& d)
{
    const W t0 = a ^ c;
    const W t1 = d & ~b;
    const W t2 = t0 ^ t1;
    const W t3 = c ^ d;
    const W t4 = c & ~b;
    const W t5 = b ^ d;
    const W t6 = a & c;
    const W t7 = t5 | t6;
    const W t8 = c ^ t7;
    const W t9 = t3 & ~t2;
    const W t10 = t8 ^ t9;
    const W t11 = ~a;
    const W t12 = t8 ^ t11;
    const W t13 = t4 ^ t12;
    const W t14 = t7 | t11;
    const W t15 = t14 & ~t9;
    const W t16 = b ^ t15;
    a = t16;
    b = t10;
    c = t13;
    d = t2;
}

// S2^-1 = {12, 9, 15, 4, 11, 14, 1, 2, 0, 3, 6, 13, 5, 8, 10, 7}: 17 gates.
template <class W>
SERPENT_INLINE void InvS2(W& a, W& b, W& c, W& d)
{
    const W t0 = a & d;
    const W t1 = b & d;
    const W t2 = b | c;
    const W t3 = t2 & ~t1;
    const W t4 = a ^ t3;
    const W t5 = d & ~c;
    const W t6 = b & ~d;
    const W t7 = a | d;
    const W t8 = t7 & ~b;
    const W t9 = c & ~t0;
    const W t10 = t8 ^ t9;
    const W t11 = ~t10;
    const W t12 = t5 | t6;
    const W t13 = t10 ^ t12;
    const W t14 = a ^ t13;
    const W t15 = t11 & ~t4;
    const W t16 = t13 ^ t15;
    a = t4;
    b = t14;
    c = t11;
    d = t16;
}

// S3^-1 = {0, 9, 10, 7, 11, 14, 6, 13, 3, 5, 12, 2, 4, 8, 15, 1}: 18 gates.
template <class W>
SERPENT_INLINE void InvS3(W& a, W& b, W& c, W& d)
{
    const W t0 = c | d;
    const W t1 = a & ~b;
    const W t2 = a | d;
    const W t3 = b & t0;
    const W t4 = c ^ t2;
    const W t5 = t3 ^ t4;
    const W t6 = b ^ c;
    const W t7 = a ^ d;
    const W t8 = t4 & ~t6;
    const W t9 = t7 ^ t8;
    const W t10 = t0 & ~d;
    const W t11 = a ^ b;
    const W t12 = t10 | t11;
    const W t13 = t0 & t8;
    const W t14 = t12 & ~t13;
    const W t15 = t10 ^ t12;
    const W t16 = t1 | t4;
    const W t17 = t15 ^ t16;
    a = t5;
    b = t17;
    c = t9;
    d = t14;
}

// S4^-1 = {5, 0, 8, 3, 10, 9, 7, 14, 2, 12, 11, 6, 4, 15, 13, 1}: 17 gates.
template <class W>
SERPENT_INLINE void InvS4(W& a, W& b, W& c, W& d)
{
    const W t0 = a ^ b;
    const W t1 = a & ~b;
    const W t2 = c ^ d;
    const W t3 = a & ~d;
    const W t4 = t2 | t3;
    const W t5 = t1 ^ t4;
    const W t6 = t0 & ~t3;
    const W t7 = t2 & ~d;
    const W t8 = t6 ^ t7;
    const W t9 = d | t6;
    const W t10 = c & ~t1;
    const W t11 = ~a;
    const W t12 = t10 ^ t11;
    const W t13 = t9 ^ t12;
    const W t14 = d ^ t8;
    const W t15 = t5 | t11;
    const W t16 = t14 ^ t15;
    a = t16;
    b = t5;
    c = t13;
    d = t8;
}

// S5^-1 = {8, 15, 2, 9, 4, 1, 13, 14, 11, 6, 5, 3, 7, 12, 10, 0}: 17 gates.
template <class W>
SERPENT_INLINE void InvS5(W& a, W& b, W& c, W& d)
{
    const W t0 = b & c;
    const W t1 = a ^ d;
    const W t2 = c ^ d;
    const W t3 = a & b;
    const W t4 = t1 | t3;
    const W t5 = t0 ^ t4;
    const W t6 = a & d;
    const W t7 = c | t3;
    const W t8 = ~b;
    const W t9 = t6 ^ t8;
    const W t10 = t7 ^ t9;
    const W t11 = a & ~t10;
    const W t12 = b ^ t5;
    const W t13 = t11 ^ t12;
    const W t14 = t4 & t9;
    const W t15 = t2 | t6;
    const W t16 = t14 ^ t15;
    a = t5;
    b = t13;
    c = t16;
    d = t10;
}

// S6^-1 = {15, 10, 1, 13, 5, 3, 6, 0, 4, 9, 14, 7, 2, 12, 8, 11}: 19 gates.
template <class W>
SERPENT_INLINE void InvS6(W& a, W& b, W& c, W& d)
{
    const W t0 = c & ~a;
    const W t1 = ~d;
    const W t2 = b ^ t0;
    const W t3 = t1 ^ t2;
    const W t4 = ~b;
    const W t5 = d & ~a;
    const W t6 = b & d;
    const W t7 = a | t6;
    const W t8 = c & ~d;
    const W t9 = t4 & ~t8;
    const W t10 = c ^ t7;
    const W t11 = t9 ^ t10;
    const W t12 = c ^ d;
    const W t13 = t5 ^ t9;
    const W t14 = a & ~t12;
    const W t15 = t13 | t14;
    const W t16 = b ^ t8;
    const W t17 = t14 | t16;
    const W t18 = t13 ^ t17;
    a = t18;
    b = t3;
    c = t11;
    d = t15;
}

// S7^-1 = {3, 0, 6, 13, 9, 14, 15, 8, 5, 12, 11, 7, 10, 1, 4, 2}: 17 gates.
template <class W>
SERPENT_INLINE void InvS7(W& a, W& b, W& c, W& d)
{
    const W t0 = a & d;
    const W t1 = a | d;
    const W t2 = c | d;
    const W t3 = a ^ b;
    const W t4 = t3 & ~t0;
    const W t5 = t1 & ~c;
    const W t6 = t4 ^ t5;
    const W t7 = t2 & t3;
    const W t8 = a | c;
    const W t9 = ~t7;
    const W t10 = t6 ^ t9;
    const W t11 = t1 ^ t10;
    const W t12 = t8 ^ t9;
    const W t13 = d ^ t12;
    const W t14 = t6 & ~t13;
    const W t15 = t0 ^ t2;
    const W t16 = t14 ^ t15;
    a = t11;
    b = t13;
    c = t6;
    d = t16;
}

// The inverse of the linear transformation of the paper.
template <class W>
SERPENT_INLINE void InverseLinearTransform(W& x0, W& x1, W& x2, W& x3)
{
    RotateRight<22>(x2);
    RotateRight<5>(x0);
    x2 ^= x3 ^ (x1 << 7);
    x0 ^= x1 ^ x3;
    RotateRight<7>(x3);
    RotateRight<1>(x1);
    x3 ^= x2 ^ (x0 << 3);
    x1 ^= x0 ^ x2;
    RotateRight<3>(x2);
    RotateRight<13>(x0);
}

template <class W>
SERPENT_INLINE void KeyXor(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    a ^= k[0];
    b ^= k[1];
    c ^= k[2];
    d ^= k[3];
}

// The linear transformation followed by the next round's key xor. x0 and x2 are finished last, so
// their key words go in before the final rotation, rol(x, n) ^ k = rol(x ^ ror(k, n), n), where they
// add nothing to the path one block's rounds wait on (CBC encryption waits on nothing else).
template <class W>
SERPENT_INLINE void LinearTransformAndKey(const uint32_t* k, W& x0, W& x1, W& x2, W& x3)
{
    RotateLeft<13>(x0);
    RotateLeft<3>(x2);
    x1 ^= x0 ^ x2;
    x3 ^= x2 ^ (x0 << 3);
    RotateLeft<1>(x1);
    RotateLeft<7>(x3);
    x0 = (x0 ^ Rotr32(k[0], 5)) ^ (x1 ^ x3);
    x2 = (x2 ^ Rotr32(k[2], 22)) ^ (x3 ^ (x1 << 7));
    RotateLeft<5>(x0);
    RotateLeft<22>(x2);
    x1 ^= k[1];
    x3 ^= k[3];
}

// Eight rounds, each with its own S-box: xor Kr (done by the round before), S(r mod 8), the linear
// transformation with the next key, except after round 31, which is followed by K32 alone.
template <bool Last, class W>
SERPENT_INLINE void EncryptPass(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    S0(a, b, c, d);
    LinearTransformAndKey(k + 4, a, b, c, d);
    S1(a, b, c, d);
    LinearTransformAndKey(k + 8, a, b, c, d);
    S2(a, b, c, d);
    LinearTransformAndKey(k + 12, a, b, c, d);
    S3(a, b, c, d);
    LinearTransformAndKey(k + 16, a, b, c, d);
    S4(a, b, c, d);
    LinearTransformAndKey(k + 20, a, b, c, d);
    S5(a, b, c, d);
    LinearTransformAndKey(k + 24, a, b, c, d);
    S6(a, b, c, d);
    LinearTransformAndKey(k + 28, a, b, c, d);
    S7(a, b, c, d);
    if constexpr (Last) {
        KeyXor(k + 32, a, b, c, d);
    } else {
        LinearTransformAndKey(k + 32, a, b, c, d);
    }
}

// 32 rounds in four passes, written out: a chain of dependent operations gains from straight code.
template <class W>
SERPENT_INLINE void EncryptRounds(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    KeyXor(k, a, b, c, d);
    EncryptPass<false>(k, a, b, c, d);
    EncryptPass<false>(k + 32, a, b, c, d);
    EncryptPass<false>(k + 64, a, b, c, d);
    EncryptPass<true>(k + 96, a, b, c, d);
}

template <class W>
SERPENT_INLINE void DecryptRounds(const uint32_t* k, W& a, W& b, W& c, W& d)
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

enum class Direction : uint8_t { Encrypt, Decrypt };

// Blocks in the lanes of a vector W of Lanes words: word j of block i goes to lane i of the j-th
// vector. With a chain (CBC decryption) each plaintext is xored with the ciphertext before it, the
// first with the chain, and the chain ends as the last ciphertext; the whole group is read before
// anything is written, so in == out works.
template <Direction Dir, class W, size_t Lanes>
SERPENT_INLINE void RunLanes(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t groups, uint8_t* chain)
{
    uint32_t words[4][Lanes];
    uint32_t result[4][Lanes];
    for (size_t g = 0; g < groups; ++g, in += 16 * Lanes, out += 16 * Lanes) {
        for (size_t i = 0; i < Lanes; ++i) {
            for (size_t j = 0; j < 4; ++j) {
                words[j][i] = LoadLe32(in + 16 * i + 4 * j);
            }
        }
        W a;
        W b;
        W c;
        W d;
        std::memcpy(&a, words[0], sizeof a);
        std::memcpy(&b, words[1], sizeof b);
        std::memcpy(&c, words[2], sizeof c);
        std::memcpy(&d, words[3], sizeof d);
        if constexpr (Dir == Direction::Encrypt) {
            EncryptRounds(k, a, b, c, d);
        } else {
            DecryptRounds(k, a, b, c, d);
        }
        std::memcpy(result[0], &a, sizeof a);
        std::memcpy(result[1], &b, sizeof b);
        std::memcpy(result[2], &c, sizeof c);
        std::memcpy(result[3], &d, sizeof d);
        for (size_t i = 0; i < Lanes; ++i) {
            for (size_t j = 0; j < 4; ++j) {
                uint32_t w = result[j][i];
                if (chain != nullptr) {
                    w ^= i == 0 ? LoadLe32(chain + 4 * j) : words[j][i - 1];
                }
                StoreLe32(out + 16 * i + 4 * j, w);
            }
        }
        if (chain != nullptr) {
            for (size_t j = 0; j < 4; ++j) {
                StoreLe32(chain + 4 * j, words[j][Lanes - 1]);
            }
        }
    }
    // The lanes held plain text or key stream.
    SecureFillObject(words, 0);
    SecureFillObject(result, 0);
}

#if defined(SEALWICK_X86)

using Lanes4 = uint32_t __attribute__((vector_size(16)));
using Lanes8 = uint32_t __attribute__((vector_size(32)));

// SSE2 is part of x86-64, so this kernel needs no target of its own.
template <Direction Dir>
void RunSse2(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t groups, uint8_t* chain)
{
    RunLanes<Dir, Lanes4, 4>(k, in, out, groups, chain);
}

template <Direction Dir>
[[gnu::target("avx2")]] void RunAvx2(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t groups,
                                     uint8_t* chain)
{
    RunLanes<Dir, Lanes8, 8>(k, in, out, groups, chain);
}

// CBC encryption, one block at a time on 32-bit words with BMI1's andn: the circuits' x & ~y become one
// instruction instead of two, which shortens the chain each block waits on.
[[gnu::target("bmi")]] void EncryptCbcBmi(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                                          uint8_t* chain)
{
    uint32_t a = LoadLe32(chain);
    uint32_t b = LoadLe32(chain + 4);
    uint32_t c = LoadLe32(chain + 8);
    uint32_t d = LoadLe32(chain + 12);
    for (size_t i = 0; i < blocks; ++i, in += 16, out += 16) {
        a ^= LoadLe32(in);
        b ^= LoadLe32(in + 4);
        c ^= LoadLe32(in + 8);
        d ^= LoadLe32(in + 12);
        EncryptRounds(k, a, b, c, d);
        StoreLe32(out, a);
        StoreLe32(out + 4, b);
        StoreLe32(out + 8, c);
        StoreLe32(out + 12, d);
    }
    StoreLe32(chain, a);
    StoreLe32(chain + 4, b);
    StoreLe32(chain + 8, c);
    StoreLe32(chain + 12, d);
}

// The 512-bit vector kernels: their own round code on three-input logic.
namespace avx512 {

// Three-input logic on G groups of 16 blocks, one zmm register per word and group. Two groups in
// flight hide the latency of the vector units (two cycles per operation on some processors), as each
// round is a chain of about nine dependent operations.
// Tern<Imm>(x, y, z): bit i of Imm is the result for the input bits x y z read as the number i
// (Intel's truth-table encoding of vpternlogd).
template <size_t G>
struct Lanes {
    __m512i w[G];
};

template <int Imm, size_t G>
SERPENT_AVX512 Lanes<G> Tern(const Lanes<G>& x, const Lanes<G>& y, const Lanes<G>& z)
{
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_ternarylogic_epi32(x.w[g], y.w[g], z.w[g], Imm);
    }
    return r;
}

template <int N, size_t G>
SERPENT_AVX512 Lanes<G> Rotl(const Lanes<G>& x)
{
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_rol_epi32(x.w[g], N);
    }
    return r;
}

template <int N, size_t G>
SERPENT_AVX512 Lanes<G> Shl(const Lanes<G>& x)
{
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_slli_epi32(x.w[g], N);
    }
    return r;
}

template <size_t G>
SERPENT_AVX512 Lanes<G> XorWord(const Lanes<G>& x, const uint32_t* k)
{
    const __m512i word = _mm512_set1_epi32(static_cast<int>(*k));
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_xor_si512(x.w[g], word);
    }
    return r;
}

constexpr int Xor3 = 0x96;

// The circuits again, in three-input gates.

// S0: 10 gates.
template <class V>
SERPENT_AVX512 void S0(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x52>(b, c, d);
    const V t1 = Tern<0xD9>(b, c, d);
    const V t2 = Tern<0x64>(b, c, d);
    const V t3 = Tern<0x1F>(b, c, d);
    const V t4 = Tern<0x2C>(a, b, c);
    const V t5 = Tern<0x66>(a, b, c);
    const V y0 = Tern<0xE4>(t0, t1, a);
    const V y1 = Tern<0xE4>(t2, t3, a);
    const V y2 = Tern<0xC6>(t2, t4, d);
    const V y3 = Tern<0x1E>(t5, a, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S1: 10 gates.
template <class V>
SERPENT_AVX512 void S1(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x1A>(b, c, d);
    const V t1 = Tern<0x62>(a, c, d);
    const V t2 = Tern<0x52>(b, c, d);
    const V t3 = Tern<0xB9>(b, c, d);
    const V t4 = Tern<0x0C>(a, b, c);
    const V t5 = Tern<0xB5>(a, c, d);
    const V y0 = Tern<0xE1>(t0, t1, a);
    const V y1 = Tern<0xE4>(t2, t3, a);
    const V y2 = Tern<0x69>(t4, c, d);
    const V y3 = Tern<0xE4>(t1, t5, b);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S2: 9 gates.
template <class V>
SERPENT_AVX512 void S2(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x0A>(a, b, c);
    const V t1 = Tern<0xC7>(a, c, d);
    const V t2 = Tern<0x94>(a, c, d);
    const V t3 = Tern<0x52>(a, c, d);
    const V t4 = Tern<0x16>(a, b, c);
    const V y0 = Tern<0x96>(t0, b, d);
    const V y1 = Tern<0xE4>(t1, t2, b);
    const V y2 = Tern<0x4E>(t2, t3, b);
    const V y3 = Tern<0x87>(t4, b, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S3: 9 gates.
template <class V>
SERPENT_AVX512 void S3(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x4F>(b, c, d);
    const V t1 = Tern<0xF2>(a, c, d);
    const V t2 = Tern<0xE6>(a, b, d);
    const V t3 = Tern<0x1A>(a, b, c);
    const V t4 = Tern<0x76>(a, b, c);
    const V y0 = Tern<0xC1>(t0, t1, a);
    const V y1 = Tern<0x9C>(t1, t2, c);
    const V y2 = Tern<0x6C>(t2, t3, d);
    const V y3 = Tern<0x6C>(t1, t4, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S4: 9 gates.
template <class V>
SERPENT_AVX512 void S4(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x24>(a, b, d);
    const V t1 = Tern<0x79>(b, c, d);
    const V t2 = Tern<0xB4>(a, c, d);
    const V t3 = Tern<0xCA>(a, c, d);
    const V t4 = Tern<0x58>(a, b, d);
    const V y0 = Tern<0x69>(t0, c, d);
    const V y1 = Tern<0xE1>(t1, t2, a);
    const V y2 = Tern<0xE4>(t3, t2, b);
    const V y3 = Tern<0x1E>(t4, b, c);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S5: 9 gates.
template <class V>
SERPENT_AVX512 void S5(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x24>(a, b, d);
    const V t1 = Tern<0x38>(a, b, d);
    const V t2 = Tern<0x4A>(a, c, d);
    const V t3 = Tern<0x9D>(a, c, d);
    const V t4 = Tern<0x46>(a, b, c);
    const V y0 = Tern<0x69>(t0, c, d);
    const V y1 = Tern<0xE1>(t1, c, d);
    const V y2 = Tern<0xE4>(t2, t3, b);
    const V y3 = Tern<0x69>(t2, t4, a);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S6: 10 gates.
template <class V>
SERPENT_AVX512 void S6(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x7A>(b, c, d);
    const V t1 = Tern<0x29>(b, c, d);
    const V t2 = Tern<0x66>(a, b, c);
    const V t3 = Tern<0x34>(b, c, d);
    const V t4 = Tern<0x5B>(b, c, d);
    const V t5 = Tern<0x5B>(a, b, c);
    const V y0 = Tern<0xE4>(t0, t1, a);
    const V y1 = Tern<0x87>(t2, a, d);
    const V y2 = Tern<0xE4>(t3, t4, a);
    const V y3 = Tern<0x9C>(t4, t5, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S7: 10 gates.
template <class V>
SERPENT_AVX512 void S7(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x49>(b, c, d);
    const V t1 = Tern<0x9B>(b, c, d);
    const V t2 = Tern<0xE8>(b, c, d);
    const V t3 = Tern<0x56>(b, c, d);
    const V t4 = Tern<0x83>(b, c, d);
    const V t5 = Tern<0x46>(a, b, c);
    const V y0 = Tern<0xE4>(t0, t1, a);
    const V y1 = Tern<0xE4>(t2, t3, a);
    const V y2 = Tern<0x8D>(t0, t4, a);
    const V y3 = Tern<0xB4>(t5, a, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S0^-1: 10 gates.
template <class V>
SERPENT_AVX512 void InvS0(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x29>(b, c, d);
    const V t1 = Tern<0x5B>(b, c, d);
    const V t2 = Tern<0x7C>(a, c, d);
    const V t3 = Tern<0x03>(a, b, c);
    const V t4 = Tern<0x4A>(b, c, d);
    const V t5 = Tern<0x9D>(b, c, d);
    const V y0 = Tern<0xE4>(t0, t1, a);
    const V y1 = Tern<0xC6>(t0, t2, b);
    const V y2 = Tern<0x96>(t3, c, d);
    const V y3 = Tern<0xE4>(t4, t5, a);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S1^-1: 10 gates.
template <class V>
SERPENT_AVX512 void InvS1(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x68>(b, c, d);
    const V t1 = Tern<0x2F>(b, c, d);
    const V t2 = Tern<0x0D>(a, b, c);
    const V t3 = Tern<0xE6>(a, b, c);
    const V t4 = Tern<0xE5>(a, c, d);
    const V t5 = Tern<0x5A>(a, b, c);
    const V y0 = Tern<0xE4>(t0, t1, a);
    const V y1 = Tern<0xE4>(t2, t3, d);
    const V y2 = Tern<0x6C>(t3, t4, b);
    const V y3 = Tern<0xD2>(t5, b, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S2^-1: 9 gates.
template <class V>
SERPENT_AVX512 void InvS2(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x1E>(a, b, c);
    const V t1 = Tern<0xC6>(b, c, d);
    const V t2 = Tern<0xB4>(b, c, d);
    const V t3 = Tern<0x2D>(b, c, d);
    const V t4 = Tern<0x95>(b, c, d);
    const V y0 = Tern<0x78>(t0, b, d);
    const V y1 = Tern<0xE4>(t1, t2, a);
    const V y2 = Tern<0x8D>(t1, t2, a);
    const V y3 = Tern<0xE4>(t3, t4, a);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S3^-1: 10 gates.
template <class V>
SERPENT_AVX512 void InvS3(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x2C>(b, c, d);
    const V t1 = Tern<0x49>(a, b, c);
    const V t2 = Tern<0x6E>(a, b, c);
    const V t3 = Tern<0x36>(a, c, d);
    const V t4 = Tern<0x5E>(a, c, d);
    const V t5 = Tern<0x2C>(a, b, c);
    const V y0 = Tern<0x1E>(t0, a, d);
    const V y1 = Tern<0xE4>(t1, t2, d);
    const V y2 = Tern<0x9C>(t3, t4, b);
    const V y3 = Tern<0x8D>(t1, t5, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S4^-1: 8 gates.
template <class V>
SERPENT_AVX512 void InvS4(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x9E>(a, c, d);
    const V t1 = Tern<0x2C>(a, b, d);
    const V t2 = Tern<0x76>(a, c, d);
    const V t3 = Tern<0x7A>(a, b, c);
    const V y0 = Tern<0xE1>(t0, t1, b);
    const V y1 = Tern<0xB4>(t2, a, b);
    const V y2 = Tern<0xE1>(t3, t1, d);
    const V y3 = Tern<0xB4>(t1, c, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S5^-1: 8 gates.
template <class V>
SERPENT_AVX512 void InvS5(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x16>(a, b, d);
    const V t1 = Tern<0x4A>(a, b, d);
    const V t2 = Tern<0x29>(a, b, c);
    const V t3 = Tern<0xBC>(a, c, d);
    const V y0 = Tern<0xB4>(t0, b, c);
    const V y1 = Tern<0xE1>(t1, t2, c);
    const V y2 = Tern<0xC6>(t0, t3, b);
    const V y3 = Tern<0xB4>(t2, a, d);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S6^-1: 8 gates.
template <class V>
SERPENT_AVX512 void InvS6(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0xB1>(a, c, d);
    const V t1 = Tern<0x65>(a, c, d);
    const V t2 = Tern<0x0A>(a, b, c);
    const V t3 = Tern<0x36>(a, c, d);
    const V y0 = Tern<0xE4>(t0, t1, b);
    const V y1 = Tern<0x69>(t2, b, d);
    const V y2 = Tern<0x9C>(t0, t3, b);
    const V y3 = Tern<0x72>(t0, t1, b);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

// S7^-1: 9 gates.
template <class V>
SERPENT_AVX512 void InvS7(V& a, V& b, V& c, V& d)
{
    const V t0 = Tern<0x38>(b, c, d);
    const V t1 = Tern<0x57>(a, b, d);
    const V t2 = Tern<0xA4>(b, c, d);
    const V t3 = Tern<0x3D>(a, c, d);
    const V t4 = Tern<0x68>(a, b, d);
    const V y0 = Tern<0xB4>(t0, t1, a);
    const V y1 = Tern<0xB4>(t2, t3, a);
    const V y2 = Tern<0xB4>(t3, t1, b);
    const V y3 = Tern<0xE4>(t1, t4, c);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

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

} // namespace avx512

#endif

// Runs the whole groups of blocks that the selected kernel's lanes take (and then groups of four);
// returns how many blocks it did, the rest being left to single-block code.
template <Direction Dir>
size_t RunGroups(SerpentKernel kernel, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                 uint8_t* chain)
{
    size_t done = 0;
#if defined(SEALWICK_X86)
    if (kernel == SerpentKernel::Avx512 && blocks >= 16) {
        avx512::RunLanes<Dir, 2>(k, in, out, blocks / 32, chain);
        done = blocks / 32 * 32;
        if (blocks - done >= 16) {
            avx512::RunLanes<Dir, 1>(k, in + 16 * done, out + 16 * done, 1, chain);
            done += 16;
        }
    } else if (kernel == SerpentKernel::Avx2 && blocks >= 8) {
        done = blocks / 8 * 8;
        RunAvx2<Dir>(k, in, out, blocks / 8, chain);
    }
    if (kernel != SerpentKernel::Portable && blocks - done >= 4) {
        const size_t groups = (blocks - done) / 4;
        RunSse2<Dir>(k, in + 16 * done, out + 16 * done, groups, chain);
        done += 4 * groups;
    }
#else
    static_cast<void>(kernel);
    static_cast<void>(k);
    static_cast<void>(in);
    static_cast<void>(out);
    static_cast<void>(blocks);
    static_cast<void>(chain);
#endif
    return done;
}

} // namespace

Serpent::Serpent()
{
    Wipe();
}

Serpent::~Serpent()
{
    if (Initialized()) {
        Wipe();
    }
}

SerpentKernel Serpent::BestKernel() noexcept
{
#if defined(SEALWICK_X86)
    const CpuFeatures& cpu = Cpu();
    if (cpu.avx512f) {
        return SerpentKernel::Avx512;
    }
    if (cpu.avx2) {
        return SerpentKernel::Avx2;
    }
    // SSE2 is part of x86-64.
    return SerpentKernel::Sse2;
#else
    return SerpentKernel::Portable;
#endif
}

void Serpent::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    // w[0..7] hold the 256-bit key, w[8..139] the prekeys w0..w131 of the paper.
    std::array<uint32_t, 140> w{};
    const size_t n = sizeInBits / 8;
    for (size_t i = 0; i < n; ++i) {
        w[i / 4] |= uint32_t{key[i]} << (8 * (i % 4));
    }
    // "Short keys with less than 256 bits are mapped to full-length keys of 256 bits by appending one
    // '1' bit to the MSB end, followed by as many '0' bits as required" (Serpent paper, section 2.3).
    if (sizeInBits < 256) {
        const uint32_t marker = uint32_t{1} << (sizeInBits % 32);
        uint32_t& word = w[sizeInBits / 32];
        word = marker | (word & (marker - 1));
    }
    for (size_t i = 8; i < w.size(); ++i) {
        w[i] = Rotl32(w[i - 8] ^ w[i - 5] ^ w[i - 3] ^ w[i - 1] ^ Phi ^ static_cast<uint32_t>(i - 8), 11);
    }
    // Kj is S((3 - j) mod 8) of prekeys 4j..4j+3: S3, S2, S1, S0, S7, S6, S5, S4, S3, ...
    uint32_t* p = w.data() + 8;
    for (size_t pass = 0; pass < 4; ++pass, p += 32) {
        S3(p[0], p[1], p[2], p[3]);
        S2(p[4], p[5], p[6], p[7]);
        S1(p[8], p[9], p[10], p[11]);
        S0(p[12], p[13], p[14], p[15]);
        S7(p[16], p[17], p[18], p[19]);
        S6(p[20], p[21], p[22], p[23]);
        S5(p[24], p[25], p[26], p[27]);
        S4(p[28], p[29], p[30], p[31]);
    }
    S3(p[0], p[1], p[2], p[3]);
    std::copy(w.begin() + 8, w.end(), SubKeys.begin());
    SecureFillObject(w, 0);
}

void Serpent::EncryptOne(const uint8_t* in, uint8_t* out) const
{
    uint32_t a = LoadLe32(in);
    uint32_t b = LoadLe32(in + 4);
    uint32_t c = LoadLe32(in + 8);
    uint32_t d = LoadLe32(in + 12);
    EncryptRounds(SubKeys.data(), a, b, c, d);
    StoreLe32(out, a);
    StoreLe32(out + 4, b);
    StoreLe32(out + 8, c);
    StoreLe32(out + 12, d);
}

void Serpent::DecryptOne(const uint8_t* in, uint8_t* out) const
{
    uint32_t a = LoadLe32(in);
    uint32_t b = LoadLe32(in + 4);
    uint32_t c = LoadLe32(in + 8);
    uint32_t d = LoadLe32(in + 12);
    DecryptRounds(SubKeys.data(), a, b, c, d);
    StoreLe32(out, a);
    StoreLe32(out + 4, b);
    StoreLe32(out + 8, c);
    StoreLe32(out + 12, d);
}

void Serpent::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    const size_t done = RunGroups<Direction::Encrypt>(kernel, SubKeys.data(), in, out, blocks, nullptr);
    BlockAlgorithm::EncryptBlocks(in + 16 * done, out + 16 * done, blocks - done);
}

void Serpent::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    const size_t done = RunGroups<Direction::Decrypt>(kernel, SubKeys.data(), in, out, blocks, nullptr);
    BlockAlgorithm::DecryptBlocks(in + 16 * done, out + 16 * done, blocks - done);
}

void Serpent::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
#if defined(SEALWICK_X86)
    if (kernel != SerpentKernel::Portable && Cpu().bmi1) {
        EncryptCbcBmi(SubKeys.data(), in, out, blocks, chain);
        return;
    }
#endif
    BlockAlgorithm::EncryptCbcBlocks(in, out, blocks, chain);
}

void Serpent::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    const size_t done = RunGroups<Direction::Decrypt>(kernel, SubKeys.data(), in, out, blocks, chain);
    BlockAlgorithm::DecryptCbcBlocks(in + 16 * done, out + 16 * done, blocks - done, chain);
}

void Serpent::Wipe() noexcept
{
    SecureFillObject(SubKeys, 0);
    BlockCipher128::Wipe();
}

bool Serpent::RunSelfTest()
{
    // NESSIE Serpent test vectors, Set 4, vector 0, for 128-, 192- and 256-bit keys (bytes in memory
    // order: byte 0 is the least significant byte of the key and block numbers).
    // clang-format off
    static constexpr std::array<uint8_t, 32> Key = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    static constexpr std::array<uint8_t, 16> Plain = {
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    static constexpr std::array<uint8_t, 16> Cipher128 = {
        0x56, 0x3E, 0x2C, 0xF8, 0x74, 0x0A, 0x27, 0xC1, 0x64, 0x80, 0x45, 0x60, 0x39, 0x1E, 0x9B, 0x27};
    static constexpr std::array<uint8_t, 16> Cipher192 = {
        0x6A, 0xB8, 0x16, 0xC8, 0x2D, 0xE5, 0x3B, 0x93, 0x00, 0x50, 0x08, 0xAF, 0xA2, 0x24, 0x6A, 0x02};
    static constexpr std::array<uint8_t, 16> Cipher256 = {
        0x28, 0x68, 0xB7, 0xA2, 0xD2, 0x8E, 0xCD, 0x5E, 0x4F, 0xDE, 0xFA, 0xC3, 0xC4, 0x33, 0x00, 0x74};
    // clang-format on
    const std::span<const uint8_t> key(Key);
    return RunBlockSelfTest<Serpent>({{key.first(16), Plain, Cipher128},
                                      {key.first(24), Plain, Cipher192},
                                      {key, Plain, Cipher256}});
}

} // namespace sealwick
