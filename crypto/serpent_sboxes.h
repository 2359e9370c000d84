// Serpent's S-boxes as gate circuits, the only form in which they exist in this code.
//
// Each S-box of the paper, and each inverse, is a fixed circuit of AND, OR, XOR and NOT on whole
// words: bit b of the four words (a, b, c, d) is one 4-bit S-box input a_b + 2 b_b + 4 c_b + 8 d_b, and
// the outputs land in the same bit positions. The circuits were found by a search over gate sequences;
// the S-box table of the paper heads each one, and test_serpent checks every circuit against it on all
// 16 inputs. For 512-bit vectors a second set uses three-input logic (vpternlogd: any function of three
// words in one instruction), two gates deep.
//
// The two-input circuits run on a 32-bit word (one block) or on an SSE2 or AVX2 vector of words (one
// block per lane); they take the instruction set of the kernel they are inlined into. The three-input
// set exists only on AVX-512 and names it on every function.
#pragma once

#include "word_lanes.h"
#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

// Inlined into the kernel that calls it, so vector code takes that kernel's instruction set.
#define SERPENT_INLINE [[gnu::always_inline]] inline
// GCC refuses to inline an always_inline function that uses avx512f into a caller without that
// target, so a function that calls one of these must carry the macro or the same attribute itself.
#define SERPENT_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline

namespace sealwick::serpent_kernels {

// N must lie in 1 to 31: at 0 the second shift would be by 32, the full word width, which is
// undefined. W has to be unsigned, or a vector of unsigned words, so that the right shift brings
// in zeros. On a vector each lane rotates by itself.
template <int N, class W>
SERPENT_INLINE void RotateLeft(W& x)
{
    x = (x << N) | (x >> (32 - N));
}

// Undoes RotateLeft with the same N, which is how the inverse linear transformation cancels each
// rotation of the forward one. The same limits on N and W hold.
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
    // The arguments are both input and output, so every gate goes into a temporary and a, b, c and
    // d are written only at the end; an earlier write would feed an output into gates that still
    // want the input. The gate counts take x & ~y as one gate, as and-not is a single instruction
    // on SSE2, AVX2 and BMI1.
    const W t0 = a | d;
    const W t1 = b ^ c;
    const W t2 = t0 ^ t1;
    const W t3 = c ^ d;
    const W t4 = b & ~c;
    const W t5 = a & ~c;
    // The lone NOT supplies the constant in S0(0) = 3: with all inputs zero, t6 is all ones and
    // reaches a through t11 and t13, then b through t16.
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
    // Input 1 (a = 1, the rest 0) gives t2 = 1, t8 = 1, t9 = 0 and t11 = 0, so t13, t16 and t10
    // are 0 and only d is set: 8, the table's entry 1.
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
    // t12 is already output a, and t14 and t15 use it again to build b and d, so a change to this
    // gate alters three outputs.
    const W t12 = t10 ^ t11;
    const W t13 = b | t6;
    const W t14 = t12 & ~t1;
    const W t15 = t1 | t12;
    const W t16 = t13 ^ t15;
    const W t17 = t5 | t7;
    const W t18 = t14 ^ t17;
    // Input 0 gives t1 = t5 = 1, hence t3 = t12 = t16 = t18 = 1 and the result 15.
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
    // Output a is finished here, and t5 reuses it for both d and b.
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
    // Input 1 leaves t2 and t8 at 0 while t13 and t15 become 1, so bits 1 and 2 are set: 6.
    a = t2;
    b = t15;
    c = t13;
    d = t8;
}

// S3 = {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14}: 16 gates.
template <class W>
SERPENT_INLINE void S3(W& a, W& b, W& c, W& d)
{
    // No gate here is a bare NOT, since S3 maps 0 to 0: AND, OR, XOR and and-not all give zero for
    // zero inputs, so no constant has to be brought in.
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
    // Both operands are finished outputs, b and c; a is the XOR of this term with t10.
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
    // t4 = c ^ (d & ~a) is used three times, in t5, t6 and t10, so each of the four outputs
    // depends on it.
    const W t7 = t2 ^ t6;
    const W t8 = b ^ d;
    const W t9 = c | d;
    const W t10 = t4 ^ t8;
    const W t11 = t7 | t9;
    const W t12 = t10 ^ t11;
    const W t13 = b ^ t7;
    const W t14 = t5 & t10;
    const W t15 = t13 ^ t14;
    // Input 1 gives t5 = t7 = 1 and t10 = 0; then t12 = 0 ^ 1 = 1 and t15 = 1 ^ 0 = 1, so all four
    // bits are set: 15.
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
    // Shared by a, through t5, and by d, through t15.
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
    // Input 2 (b = 1) makes t6 = 1 and t5 = t7 = 0, so b alone comes out set: 2.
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
    // t13 is common to a and c, which differ only in the last term: t14 for a, t16 for c. Both
    // terms also contain t3, the finished output b.
    const W t13 = t10 ^ t12;
    const W t14 = t3 & ~t6;
    const W t15 = t13 ^ t14;
    const W t16 = t3 | t7;
    const W t17 = t13 ^ t16;
    // Input 15 gives t0 = t2 = 1, so t3 = 0; t13, t14 and t16 are 0 as well, and t11 is 0 because
    // t8 = 1 cancels c. The result is 0.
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
    // t6 goes into d directly, into b through t9 and into c through t14; only a is built without
    // it.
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
    // Input 3 (a = b = 1) gives t0 = t1 = t2 = 1, so t6 = 0 and t17 = 0, and all four outputs are
    // 0, the table's entry 3.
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
    // S0 takes 0 to 3, and here 3 goes back: a = b = 1 gives t1 = t2 = 1, so t3 = 0, t7 = t8 = 1,
    // so t9 = 0, and t11 = t12 = 1, so t13 = 0; t16 is then 0 too.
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
    // One complement of a serves two outputs: through t12 it reaches c, through t14 it reaches a.
    const W t11 = ~a;
    const W t12 = t8 ^ t11;
    const W t13 = t4 ^ t12;
    const W t14 = t7 | t11;
    const W t15 = t14 & ~t9;
    const W t16 = b ^ t15;
    // Input 15 returns to 0, the input that S1 sent there: t7 = 1 cancels c in t8, and t14 = t15 =
    // 1 cancels b in t16.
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
    // Computed from two finished outputs, c & ~a, to form d.
    const W t15 = t11 & ~t4;
    const W t16 = t13 ^ t15;
    // Input 8 (d = 1) gives t8 = t10 = 1 and t12 = 1, so t11 and t13 are 0 and the result is 0,
    // matching S2(0) = 8.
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
    // Since t0 is c | d, this equals c & ~d. Like S3, this inverse keeps 0 at 0 and needs no bare
    // NOT.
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
    // Since t2 is c ^ d, this equals c & ~d: where d is 0, t2 is just c.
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
    // Input 1 gives t1 = t3 = 1, so t4 = 1 and t5 = 0, and the other three outputs are 0 as well,
    // the inverse of S4(0) = 1.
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
    // Input 5 (a = c = 1) gives t5 = 1, t10 = 1 ^ 1 = 0, t13 = 1 ^ 1 = 0 and t16 = 1 ^ 1 = 0, so
    // the result is 1, and S5(1) is 5.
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
    // Used by both d, in t15, and a, in t17, each time ORed in and not XORed, so the two cannot be
    // merged into one term.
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
    // The inverted t7 carries the constant of the inverse's entry 0, which is 3: for zero inputs
    // it sets a through t10 and t11, and b through t12 and t13, while c and d stay 0.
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

#if defined(SEALWICK_X86)

namespace avx512 {

// Three-input logic on G groups of 16 blocks, one zmm register per word and group. Two groups in
// flight hide the latency of the vector units (two cycles per operation on some processors), as each
// round is a chain of about nine dependent operations.
// Tern<Imm>(x, y, z): bit i of Imm is the result for the input bits x y z read as the number i
// (Intel's truth-table encoding of vpternlogd).
template <size_t G>
using Lanes = word_lanes::Zmm<G>;

// The table is an immediate operand of the instruction, so it has to be a template argument.
// Argument order matters: x weighs 4, y 2 and z 1. For example 0xE4 has bits 2, 5, 6 and 7 set,
// which makes it a select, z ? x : y; with x = 0, y = 1, z = 0 the index is 2 and the result 1.
template <int Imm, size_t G>
SERPENT_AVX512 Lanes<G> Tern(const Lanes<G>& x, const Lanes<G>& y, const Lanes<G>& z)
{
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_ternarylogic_epi32(x.w[g], y.w[g], z.w[g], Imm);
    }
    return r;
}

// There is no right rotation here; callers write it as Rotl<32 - N>, so a right rotation by 22 is
// Rotl<10>.
template <int N, size_t G>
SERPENT_AVX512 Lanes<G> Rotl(const Lanes<G>& x)
{
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_rol_epi32(x.w[g], N);
    }
    return r;
}

// Bits pushed out of the top of a word are lost, unlike in Rotl, as the linear transformation
// needs for its shifted terms. Each 32-bit lane shifts on its own.
template <int N, size_t G>
SERPENT_AVX512 Lanes<G> Shl(const Lanes<G>& x)
{
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_slli_epi32(x.w[g], N);
    }
    return r;
}

// Every lane holds the same word position of a different block, and all blocks share one key
// schedule, so a single key word is broadcast to all 16 * G lanes.
template <size_t G>
SERPENT_AVX512 Lanes<G> XorWord(const Lanes<G>& x, const uint32_t* k)
{
    // The intrinsic takes an int; the cast keeps the 32 bits as they are, so key words with the
    // top bit set pass unchanged.
    const __m512i word = _mm512_set1_epi32(static_cast<int>(*k));
    Lanes<G> r;
    for (size_t g = 0; g < G; ++g) {
        r.w[g] = _mm512_xor_si512(x.w[g], word);
    }
    return r;
}

// Bits 1, 2, 4 and 7 are set, the indices with an odd number of ones, so the result is x ^ y ^ z
// and the order of the arguments does not matter.
constexpr int Xor3 = 0x96;

// The circuits again, in three-input gates.

// S0: 10 gates.
template <class V>
SERPENT_AVX512 void S0(V& a, V& b, V& c, V& d)
{
    // The t gates read only the inputs and the y gates combine them, which keeps the depth at two.
    // As in the two-input set, the arguments are overwritten only after the last gate.
    const V t0 = Tern<0x52>(b, c, d);
    const V t1 = Tern<0xD9>(b, c, d);
    const V t2 = Tern<0x64>(b, c, d);
    const V t3 = Tern<0x1F>(b, c, d);
    const V t4 = Tern<0x2C>(a, b, c);
    const V t5 = Tern<0x66>(a, b, c);
    // A select on a: t0 holds output 0 as a function of b, c, d for a = 1, and t1 the same for a =
    // 0. Any output of four inputs can be split this way; the other forms of second gate save
    // first-layer gates.
    const V y0 = Tern<0xE4>(t0, t1, a);
    const V y1 = Tern<0xE4>(t2, t3, a);
    // 0xC6 is y ^ (z & ~x), here t4 ^ (d & ~t2), so t2 serves this output as well as y1.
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
    // 0xE1 is ~(x ^ (y | z)), here ~(t0 ^ (t1 | a)); t1 is used again by the select on b for y3.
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
    // 0x4E is z ? ~x : y. Where b is 1 this output is the complement of t2, the table y1 selects
    // where b is 0, so one gate covers both halves.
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
    // 0x9C is y ^ (x & ~z) and 0x6C is y ^ (x & z); with them t1 and t2 each correct a second
    // table, and t1 goes into y0, y1 and y3.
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
    // t2 is read twice: here beside a, and in y2 as the half selected where b is 0.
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
    // This gate and y0 match those of S4 exactly, because the two S-boxes have the same lowest
    // output bit for all 16 inputs.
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
    // The same table as t4 but on a, b, c, so a different function; the two cannot be shared.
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
    // 0x8D is z ? y : ~x: where a is 0 this output is the complement of t0, the table y0 uses
    // where a is 1. Input 0 gives t0 = 1, so this bit is 0, as S7(0) = 1 requires.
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
    // t0 does double duty: the a = 1 half of y0, and here the mask in t2 ^ (b & ~t0).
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
    // t3 is the d = 0 half of y1 and also flips t4 where b is 1, which saves a gate.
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
    // Both middle outputs come from t1 and t2: y1 is a ? t1 : t2 and y2 is a ? t2 : ~t1. Changing
    // either table changes both outputs.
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
    // Reads d ? t5 : ~t1. For zero inputs t1 is 1, so the complement gives the 0 that S3^-1(0)
    // needs.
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
    // Goes into y0, y2 and y3, which is what brings this circuit down to four first-layer gates.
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
    // For zero inputs t2 is 1 and t1 is 0, so this is ~(0 ^ 1) = 0, while y3 takes t2 directly and
    // becomes 1: the result is 8.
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
    // 0x72 is z ? ~y : x, so y0 and y3 use the same two tables: b ? t0 : t1 for y0, b ? ~t1 : t0
    // here.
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
    // 0xB4 is x ^ (y & ~z). For zero inputs t1 = t3 = 1 and t0 = t2 = t4 = 0, so y0 = y1 = 1, y2 =
    // 1 ^ 1 = 0 and y3 = t4 = 0: the result is 3.
    const V y0 = Tern<0xB4>(t0, t1, a);
    const V y1 = Tern<0xB4>(t2, t3, a);
    const V y2 = Tern<0xB4>(t3, t1, b);
    const V y3 = Tern<0xE4>(t1, t4, c);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

} // namespace avx512

#endif

} // namespace sealwick::serpent_kernels
