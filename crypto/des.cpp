#include "des.h"

#include "bytes.h"
#include "cpu_features.h"
#include "x86_intrinsics.h"

#include <cstring>

namespace sealwick {

namespace {

// FIPS 46-3 numbers bits from 1 at the most significant end of a block or key; so do these tables.
// clang-format off

// The permutation P of the cipher function f (FIPS 46-3, "The Cipher Function f").
constexpr std::array<uint8_t, 32> PermutationP = {
    16,  7, 20, 21, 29, 12, 28, 17,  1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9, 19, 13, 30,  6, 22, 11,  4, 25,
};

// The selection functions S1..S8 as printed in FIPS 46-3: row (first and last input bit) 0..3, then
// column (the middle four input bits) 0..15.
constexpr std::array<std::array<uint8_t, 64>, 8> SelectionFunctions = {{
    {{14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
       0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
       4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
      15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13}},
    {{15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
       3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
       0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
      13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9}},
    {{10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
      13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
      13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
       1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12}},
    {{ 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
      13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
      10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
       3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14}},
    {{ 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
      14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
       4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
      11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3}},
    {{12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
      10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
       9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
       4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13}},
    {{ 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
      13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
       1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
       6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12}},
    {{13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
       1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
       7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
       2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11}},
}};

// Permuted choice 1: the C half (first 28 entries), then the D half (FIPS 46-3, "Key Schedule Calculation").
constexpr std::array<uint8_t, 56> PermutedChoice1 = {
    57, 49, 41, 33, 25, 17,  9,  1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27, 19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,  7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29, 21, 13,  5, 28, 20, 12,  4,
};

// Permuted choice 2: round-key bit i takes bit PermutedChoice2[i] of the rotated CD.
constexpr std::array<uint8_t, 48> PermutedChoice2 = {
    14, 17, 11, 24,  1,  5,  3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8, 16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// One flag per round: 1 rotates C and D by two positions, 0 by one. FIPS 46-3's schedule of left
// shifts is 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1.
constexpr std::array<uint8_t, 16> DesShifts = {0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0};

// clang-format on

// Inside the rounds a 32-bit half keeps the standard's bit j (1..32) at word bit (j + 2) mod 32. Then
// the six bits feeding S-boxes 1, 3, 5, 7 (E's output, which repeats neighbouring bits) sit in place at
// word bits 2-7, 10-15, 18-23, 26-31, and those feeding S-boxes 2, 4, 6, 8 at 6-11, 14-19, 22-27 and
// 30-31 with 0-3: the E expansion costs nothing.
constexpr uint32_t HalfBit(size_t j)
{
    return uint32_t{1} << ((j + 2) % 32);
}

// DesSPTables[k][x]: S-box k+1 of FIPS 46-3 on the input whose first bit is bit 0 of x and whose sixth
// bit is bit 5 of x, passed through P and laid out as a half.
constexpr auto DesSPTables = [] {
    std::array<std::array<uint32_t, 64>, 8> tables{};
    for (size_t k = 0; k < 8; ++k) {
        for (size_t x = 0; x < 64; ++x) {
            const size_t row = ((x & 1) << 1) | ((x >> 5) & 1);
            const size_t column = (((x >> 1) & 1) << 3) | (((x >> 2) & 1) << 2) | (((x >> 3) & 1) << 1) |
                                  ((x >> 4) & 1);
            const unsigned s = SelectionFunctions[k][16 * row + column];
            uint32_t word = 0;
            // Output bit j of P is bit PermutationP[j - 1] of the S layer, whose bits 4k+1..4k+4 are
            // this S-box's output, most significant first.
            for (size_t j = 1; j <= 32; ++j) {
                const size_t source = PermutationP[j - 1] - 1u;
                if (source / 4 == k && ((s >> (3 - source % 4)) & 1) != 0) {
                    word |= HalfBit(j);
                }
            }
            tables[k][x] = word;
        }
    }
    return tables;
}();

[[nodiscard]] inline uint32_t KeyBit(const uint8_t* key, size_t bit)
{
    return (uint32_t{key[(bit - 1) / 8]} >> (7 - (bit - 1) % 8)) & 1u;
}

// Exchanges the bits of b selected by m with the bits of a selected by m << n.
[[gnu::always_inline]] inline void SwapBits(uint32_t& a, uint32_t& b, int n, uint32_t m)
{
    const uint32_t t = ((a >> n) ^ b) & m;
    b ^= t;
    a ^= t << n;
}

// The initial permutation IP on the block read as two little-endian words, as five masked exchanges;
// afterwards l holds R0 and r holds L0 in the half layout.
template <size_t N>
[[gnu::always_inline]] inline void InitialPermutation(std::array<uint32_t, N>& l, std::array<uint32_t, N>& r)
{
    for (size_t j = 0; j < N; ++j) {
        SwapBits(r[j], l[j], 4, 0x0F0F0F0F);
        SwapBits(l[j], r[j], 16, 0x0000FFFF);
        SwapBits(r[j], l[j], 2, 0x33333333);
        SwapBits(l[j], r[j], 8, 0x00FF00FF);
        SwapBits(r[j], l[j], 1, 0x55555555);
        l[j] = Rotl32(l[j], 3);
        r[j] = Rotl32(r[j], 3);
    }
}

// IP^-1 of the state (l, r) left by the rounds; the block is then r (bytes 0-3) and l (bytes 4-7),
// little-endian. Feeding that block back to InitialPermutation gives l := r, r := l.
template <size_t N>
[[gnu::always_inline]] inline void FinalPermutation(std::array<uint32_t, N>& l, std::array<uint32_t, N>& r)
{
    for (size_t j = 0; j < N; ++j) {
        l[j] = Rotr32(l[j], 3);
        r[j] = Rotr32(r[j], 3);
        SwapBits(l[j], r[j], 1, 0x55555555);
        SwapBits(r[j], l[j], 8, 0x00FF00FF);
        SwapBits(l[j], r[j], 2, 0x33333333);
        SwapBits(r[j], l[j], 16, 0x0000FFFF);
        SwapBits(l[j], r[j], 4, 0x0F0F0F0F);
    }
}

// No two S-boxes set the same output bit (P is a permutation), so the eight table entries of a round
// can be combined by or, plus or xor alike.
constexpr bool OutputsAreDisjoint = [] {
    uint32_t seen = 0;
    for (const auto& table : DesSPTables) {
        uint32_t bits = 0;
        for (const uint32_t entry : table) {
            bits |= entry;
        }
        if ((bits & seen) != 0) {
            return false;
        }
        seen |= bits;
    }
    return seen == 0xFFFFFFFF;
}();
static_assert(OutputsAreDisjoint);

// DesSPTables spread over whole bytes: entry b is DesSPTables[k][b >> 2]. In the half layout every
// S-box input is the top six bits of one byte (of x ^ k0 for S-boxes 1, 3, 5, 7; of x ^ k1 turned right
// by 4 for S-boxes 2, 4, 6, 8), and a byte is picked out in one instruction where six bits take three:
// the rounds ran about a fifth faster, for 8 KB of tables instead of 2 KB.
constexpr auto ByteTables = [] {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (size_t k = 0; k < 8; ++k) {
        for (size_t b = 0; b < 256; ++b) {
            tables[k][b] = DesSPTables[k][b >> 2];
        }
    }
    return tables;
}();

// One round's target ^= f(x) with the round key (k0, k1), E and P folded into the tables. The entries
// that can be looked up first (S-boxes 1, 3, 7, one step from x ^ k0) are combined first and the late
// ones (S-box 6 takes three steps) last, so little work is left after the last load. Joining entries by
// or or plus where xor would do keeps the compiler from regrouping them into one long chain of dependent
// xors, which cost a cycle or more per round.
[[gnu::always_inline]] inline void Round(uint32_t& target, uint32_t x, uint32_t k0, uint32_t k1)
{
    const uint32_t u = x ^ k0;
    const uint32_t t = Rotr32(x ^ k1, 4);
    const auto& sp = ByteTables;
    const uint32_t early = sp[2][(u >> 8) & 0xFF] | sp[6][u >> 24];
    const uint32_t middle = sp[4][(u >> 16) & 0xFF] | sp[1][t & 0xFF];
    const uint32_t late = (sp[3][(t >> 8) & 0xFF] | sp[7][t >> 24]) + sp[5][(t >> 16) & 0xFF];
    target = (((target ^ sp[0][u & 0xFF]) ^ early) ^ middle) ^ late;
}

// Sixteen rounds on N independent blocks: b ^= f(a), a ^= f(b), and so on; decryption takes the round
// keys from 16 down to 1. The loops unroll completely, so every key index is a constant.
template <bool Decrypt, size_t N>
[[gnu::always_inline]] inline void Rounds(std::array<uint32_t, N>& a, std::array<uint32_t, N>& b,
                                          const CustomDes::DesSchedule& ks)
{
#pragma GCC unroll 8
    for (size_t i = 0; i < 16; i += 2) {
        const size_t first = Decrypt ? 15 - i : i;
        const size_t second = Decrypt ? 14 - i : i + 1;
        const uint32_t k00 = ks[2 * first];
        const uint32_t k01 = ks[2 * first + 1];
        const uint32_t k10 = ks[2 * second];
        const uint32_t k11 = ks[2 * second + 1];
#pragma GCC unroll 4
        for (size_t j = 0; j < N; ++j) {
            Round(b[j], a[j], k00, k01);
        }
#pragma GCC unroll 4
        for (size_t j = 0; j < N; ++j) {
            Round(a[j], b[j], k10, k11);
        }
    }
}

template <size_t N>
[[gnu::always_inline]] inline void LoadBlocks(const uint8_t* in, std::array<uint32_t, N>& l, std::array<uint32_t, N>& r)
{
    for (size_t j = 0; j < N; ++j) {
        l[j] = LoadLe32(in + 8 * j);
        r[j] = LoadLe32(in + 8 * j + 4);
    }
}

// E(K1), then D(K2), then E(K3). Between two stages FP and IP cancel out but for the exchange of the
// halves, so the stages run back to back with the roles of l and r swapped.
template <size_t N>
[[gnu::always_inline]] inline void EncryptEde(std::array<uint32_t, N>& l, std::array<uint32_t, N>& r,
                                              const std::array<CustomDes::DesSchedule, 3>& ks)
{
    Rounds<false>(l, r, ks[0]);
    Rounds<true>(r, l, ks[1]);
    Rounds<false>(l, r, ks[2]);
}

template <size_t N>
[[gnu::always_inline]] inline void DecryptEde(std::array<uint32_t, N>& l, std::array<uint32_t, N>& r,
                                              const std::array<CustomDes::DesSchedule, 3>& ks)
{
    Rounds<true>(l, r, ks[2]);
    Rounds<false>(r, l, ks[1]);
    Rounds<true>(l, r, ks[0]);
}

// Blocks in flight in the decryption loops. Two hide most of a round's latency; with three the
// compiler runs out of registers and the spills make it slower than two.
constexpr size_t Interleave = 2;

#if defined(SEALWICK_X86)
// Sixteen blocks to a register, one per 32-bit lane. A 64-entry SP table is four registers' worth, and
// vpermt2d looks up 32 entries for all sixteen lanes in one instruction: the low half of a table in
// one, and under a mask of the lanes whose sixth index bit is set, the xor of both halves in another;
// the two lookups xored give the entry. The tables are loaded whole, never indexed by data, so unlike
// the scalar rounds this kernel leaves no key-dependent trace in the cache.
namespace avx512 {

#define DES_AVX512 [[gnu::always_inline, gnu::target("avx512f")]] inline

// Per S-box: entries 0-31, then entries 32-63 xored with entries 0-31.
struct alignas(64) SplitTables {
    std::array<std::array<std::array<uint32_t, 32>, 2>, 8> halves;
};

constexpr SplitTables Split = [] {
    SplitTables t{};
    for (size_t k = 0; k < 8; ++k) {
        for (size_t x = 0; x < 32; ++x) {
            t.halves[k][0][x] = DesSPTables[k][x];
            t.halves[k][1][x] = DesSPTables[k][x] ^ DesSPTables[k][x + 32];
        }
    }
    return t;
}();

// The registers of G groups of sixteen blocks. (std::array would drop __m512i's alignment attribute.)
template <size_t G>
struct Lanes {
    __m512i v[G];

    DES_AVX512 __m512i& operator[](size_t j) { return v[j]; }
    DES_AVX512 const __m512i& operator[](size_t j) const { return v[j]; }
};

DES_AVX512 __m512i Broadcast(uint32_t x)
{
    return _mm512_set1_epi32(static_cast<int32_t>(x));
}

// 0x96: the xor of all three operands.
DES_AVX512 __m512i Xor3(__m512i a, __m512i b, __m512i c)
{
    return _mm512_ternarylogic_epi32(a, b, c, 0x96);
}

// Table K at the six bits of each x from bit Low up; the sixth of them is the top bit of a byte. Every
// group shares the four table registers.
template <size_t K, unsigned Low, size_t G>
DES_AVX512 Lanes<G> Lookup(const Lanes<G>& x)
{
    const auto& t = Split.halves[K];
    const __m512i low0 = _mm512_load_si512(t[0].data());
    const __m512i low1 = _mm512_load_si512(t[0].data() + 16);
    const __m512i both0 = _mm512_load_si512(t[1].data());
    const __m512i both1 = _mm512_load_si512(t[1].data() + 16);
    Lanes<G> entries;
    for (size_t j = 0; j < G; ++j) {
        const __m512i index = _mm512_srli_epi32(x[j], Low);
        const __mmask16 high = _mm512_test_epi32_mask(x[j], Broadcast(uint32_t{1} << (Low + 5)));
        entries[j] = _mm512_xor_si512(_mm512_permutex2var_epi32(low0, index, low1),
                                      _mm512_maskz_permutex2var_epi32(high, both0, index, both1));
    }
    return entries;
}

// The vector form of the scalar Round.
template <size_t G>
DES_AVX512 void Round(Lanes<G>& target, const Lanes<G>& x, uint32_t k0, uint32_t k1)
{
    Lanes<G> u;
    Lanes<G> t;
    for (size_t j = 0; j < G; ++j) {
        u[j] = _mm512_xor_si512(x[j], Broadcast(k0));
        t[j] = _mm512_ror_epi32(_mm512_xor_si512(x[j], Broadcast(k1)), 4);
    }
    const Lanes<G> s1 = Lookup<0, 2>(u);
    const Lanes<G> s3 = Lookup<2, 10>(u);
    const Lanes<G> s5 = Lookup<4, 18>(u);
    const Lanes<G> s7 = Lookup<6, 26>(u);
    const Lanes<G> s2 = Lookup<1, 2>(t);
    const Lanes<G> s4 = Lookup<3, 10>(t);
    const Lanes<G> s6 = Lookup<5, 18>(t);
    const Lanes<G> s8 = Lookup<7, 26>(t);
    for (size_t j = 0; j < G; ++j) {
        target[j] = Xor3(target[j], Xor3(s1[j], s3[j], s5[j]), Xor3(s7[j], s2[j], Xor3(s4[j], s6[j], s8[j])));
    }
}

template <bool Decrypt, size_t G>
DES_AVX512 void Rounds(Lanes<G>& a, Lanes<G>& b, const CustomDes::DesSchedule& ks)
{
    for (size_t i = 0; i < 16; i += 2) {
        const size_t first = Decrypt ? 15 - i : i;
        const size_t second = Decrypt ? 14 - i : i + 1;
        Round(b, a, ks[2 * first], ks[2 * first + 1]);
        Round(a, b, ks[2 * second], ks[2 * second + 1]);
    }
}

DES_AVX512 void SwapBits(__m512i& a, __m512i& b, unsigned n, uint32_t m)
{
    const __m512i t = _mm512_and_si512(_mm512_xor_si512(_mm512_srli_epi32(a, n), b), Broadcast(m));
    b = _mm512_xor_si512(b, t);
    a = _mm512_xor_si512(a, _mm512_slli_epi32(t, n));
}

// The scalar InitialPermutation and FinalPermutation, lane by lane.
DES_AVX512 void InitialPermutation(__m512i& l, __m512i& r)
{
    SwapBits(r, l, 4, 0x0F0F0F0F);
    SwapBits(l, r, 16, 0x0000FFFF);
    SwapBits(r, l, 2, 0x33333333);
    SwapBits(l, r, 8, 0x00FF00FF);
    SwapBits(r, l, 1, 0x55555555);
    l = _mm512_rol_epi32(l, 3);
    r = _mm512_rol_epi32(r, 3);
}

DES_AVX512 void FinalPermutation(__m512i& l, __m512i& r)
{
    l = _mm512_ror_epi32(l, 3);
    r = _mm512_ror_epi32(r, 3);
    SwapBits(l, r, 1, 0x55555555);
    SwapBits(r, l, 8, 0x00FF00FF);
    SwapBits(l, r, 2, 0x33333333);
    SwapBits(r, l, 16, 0x0000FFFF);
    SwapBits(l, r, 4, 0x0F0F0F0F);
}

// G groups of sixteen blocks from in to out, decrypted with the three schedules; with a chain, in CBC,
// `previous` holding the ciphertext block before the first in its top 64-bit lane and taking the last.
// All input is read before any output is written, so in == out works.
template <size_t G>
DES_AVX512 void DecryptGroups(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in, uint8_t* out,
                              __m512i* previous)
{
    // Words 0, 2, ..., 30 and 1, 3, ..., 31 of two registers (the blocks' low and high halves), and
    // the way back.
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    Lanes<2 * G> c;
    Lanes<G> l;
    Lanes<G> r;
    for (size_t j = 0; j < G; ++j) {
        c[2 * j] = _mm512_loadu_si512(in + 128 * j);
        c[2 * j + 1] = _mm512_loadu_si512(in + 128 * j + 64);
        l[j] = _mm512_permutex2var_epi32(c[2 * j], evens, c[2 * j + 1]);
        r[j] = _mm512_permutex2var_epi32(c[2 * j], odds, c[2 * j + 1]);
        InitialPermutation(l[j], r[j]);
    }
    Rounds<true>(l, r, ks[2]);
    Rounds<false>(r, l, ks[1]);
    Rounds<true>(l, r, ks[0]);
    for (size_t j = 0; j < G; ++j) {
        FinalPermutation(l[j], r[j]);
        __m512i p0 = _mm512_permutex2var_epi32(r[j], first, l[j]);
        __m512i p1 = _mm512_permutex2var_epi32(r[j], second, l[j]);
        if (previous != nullptr) {
            // Block i chains to block i - 1: the ciphertext moved up one 64-bit lane, the block before
            // the register (the top lane of the one before) coming in at the bottom.
            p0 = _mm512_xor_si512(p0, _mm512_alignr_epi64(c[2 * j], j == 0 ? *previous : c[2 * j - 1], 7));
            p1 = _mm512_xor_si512(p1, _mm512_alignr_epi64(c[2 * j + 1], c[2 * j], 7));
        }
        _mm512_storeu_si512(out + 128 * j, p0);
        _mm512_storeu_si512(out + 128 * j + 64, p1);
    }
    if (previous != nullptr) {
        *previous = c[2 * G - 1];
    }
}

// Whole groups of sixteen blocks, two at a time while they last; returns how many blocks it did.
[[gnu::target("avx512f")]] size_t Decrypt(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in,
                                          uint8_t* out, size_t blocks, uint8_t* chain)
{
    __m512i previous = _mm512_setzero_si512();
    __m512i* const chained = chain != nullptr ? &previous : nullptr;
    if (chain != nullptr) {
        int64_t block;
        std::memcpy(&block, chain, 8);
        previous = _mm512_set1_epi64(block);
    }
    size_t done = 0;
    for (; done + 32 <= blocks; done += 32) {
        DecryptGroups<2>(ks, in + 8 * done, out + 8 * done, chained);
    }
    if (done + 16 <= blocks) {
        DecryptGroups<1>(ks, in + 8 * done, out + 8 * done, chained);
        done += 16;
    }
    if (chain != nullptr && done > 0) {
        alignas(64) std::array<uint64_t, 8> lanes;
        _mm512_store_si512(lanes.data(), previous);
        std::memcpy(chain, &lanes[7], 8);
    }
    return done;
}

#undef DES_AVX512

} // namespace avx512
#endif

} // namespace

void CustomDes::DesSetupKey(const uint8_t* key, DesSchedule& schedule) noexcept
{
    // C and D as 28-bit numbers, the standard's first bit of each at bit 27.
    uint32_t c = 0;
    uint32_t d = 0;
    for (size_t i = 0; i < 28; ++i) {
        c = (c << 1) | KeyBit(key, PermutedChoice1[i]);
        d = (d << 1) | KeyBit(key, PermutedChoice1[i + 28]);
    }
    for (size_t round = 0; round < 16; ++round) {
        const int s = DesShifts[round] != 0 ? 2 : 1;
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
        const uint64_t cd = (uint64_t{c} << 28) | d;
        uint32_t words[2] = {0, 0};
        for (size_t i = 0; i < 48; ++i) {
            if (((cd >> (56 - PermutedChoice2[i])) & 1) != 0) {
                // Round-key bits come in groups of six, one per S-box; even groups go to word 0, odd ones
                // to word 1, each where its S-box reads its input in the half layout.
                const size_t group = i / 6;
                words[group % 2] |= uint32_t{1} << ((2 + 4 * group + i % 6) % 32);
            }
        }
        schedule[2 * round] = words[0];
        schedule[2 * round + 1] = words[1];
    }
}

void CustomDes::DesEncryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule& schedule) noexcept
{
    std::array<uint32_t, 1> l;
    std::array<uint32_t, 1> r;
    LoadBlocks(in, l, r);
    InitialPermutation(l, r);
    Rounds<false>(l, r, schedule);
    FinalPermutation(l, r);
    StoreLe32(out, r[0]);
    StoreLe32(out + 4, l[0]);
}

void CustomDes::DesDecryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule& schedule) noexcept
{
    std::array<uint32_t, 1> l;
    std::array<uint32_t, 1> r;
    LoadBlocks(in, l, r);
    InitialPermutation(l, r);
    Rounds<true>(l, r, schedule);
    FinalPermutation(l, r);
    StoreLe32(out, r[0]);
    StoreLe32(out + 4, l[0]);
}

TripleDes::TripleDes()
{
    Wipe();
}

TripleDes::~TripleDes()
{
    if (Initialized()) {
        Wipe();
    }
}

void TripleDes::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    std::array<uint8_t, 24> work{};
    const size_t n = sizeInBits / 8;
    if (n > 0) {
        std::memcpy(work.data(), key, n);
    }
    DesSetupKey(work.data(), KeySchedules[0]);
    DesSetupKey(work.data() + 8, KeySchedules[1]);
    if (sizeInBits > 128) {
        DesSetupKey(work.data() + 16, KeySchedules[2]);
    } else {
        KeySchedules[2] = KeySchedules[0];
    }
    SecureFillObject(work, 0);
}

void TripleDes::EncryptOne(const uint8_t* in, uint8_t* out) const
{
    std::array<uint32_t, 1> l;
    std::array<uint32_t, 1> r;
    LoadBlocks(in, l, r);
    InitialPermutation(l, r);
    EncryptEde(l, r, KeySchedules);
    FinalPermutation(l, r);
    StoreLe32(out, r[0]);
    StoreLe32(out + 4, l[0]);
}

void TripleDes::DecryptOne(const uint8_t* in, uint8_t* out) const
{
    std::array<uint32_t, 1> l;
    std::array<uint32_t, 1> r;
    LoadBlocks(in, l, r);
    InitialPermutation(l, r);
    DecryptEde(l, r, KeySchedules);
    FinalPermutation(l, r);
    StoreLe32(out, r[0]);
    StoreLe32(out + 4, l[0]);
}

// N blocks from in to out. With a chain (CBC) each plain block is xored with the ciphertext before it,
// the first with chain, and chain takes the last ciphertext block. Every input word is read before the
// first output byte is written, so in == out works.
template <size_t N>
void TripleDes::DecryptGroup(const uint8_t* in, uint8_t* out, uint8_t* chain) const
{
    std::array<uint32_t, N> l;
    std::array<uint32_t, N> r;
    LoadBlocks(in, l, r);
    std::array<uint32_t, N> previousLow;
    std::array<uint32_t, N> previousHigh;
    if (chain != nullptr) {
        previousLow[0] = LoadLe32(chain);
        previousHigh[0] = LoadLe32(chain + 4);
        for (size_t j = 1; j < N; ++j) {
            previousLow[j] = l[j - 1];
            previousHigh[j] = r[j - 1];
        }
        StoreLe32(chain, l[N - 1]);
        StoreLe32(chain + 4, r[N - 1]);
    }
    InitialPermutation(l, r);
    DecryptEde(l, r, KeySchedules);
    FinalPermutation(l, r);
    for (size_t j = 0; j < N; ++j) {
        if (chain != nullptr) {
            r[j] ^= previousLow[j];
            l[j] ^= previousHigh[j];
        }
        StoreLe32(out + 8 * j, r[j]);
        StoreLe32(out + 8 * j + 4, l[j]);
    }
}

void TripleDes::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t i = 0;
    for (; i + Interleave <= blocks; i += Interleave) {
        DecryptGroup<Interleave>(in + 8 * i, out + 8 * i, nullptr);
    }
    for (; i < blocks; ++i) {
        DecryptGroup<1>(in + 8 * i, out + 8 * i, nullptr);
    }
}

DesKernel TripleDes::BestKernel() noexcept
{
    return Cpu().avx512f ? DesKernel::Avx512 : DesKernel::Portable;
}

size_t TripleDes::DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const
{
#if defined(SEALWICK_X86)
    if (kernel == DesKernel::Avx512) {
        return avx512::Decrypt(KeySchedules, in, out, blocks, chain);
    }
#else
    static_cast<void>(in);
    static_cast<void>(out);
    static_cast<void>(blocks);
    static_cast<void>(chain);
#endif
    return 0;
}

void TripleDes::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    size_t i = DecryptWide(in, out, blocks, chain);
    for (; i + Interleave <= blocks; i += Interleave) {
        DecryptGroup<Interleave>(in + 8 * i, out + 8 * i, chain);
    }
    for (; i < blocks; ++i) {
        DecryptGroup<1>(in + 8 * i, out + 8 * i, chain);
    }
}

void TripleDes::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    // IP is a bit permutation, so IP(P xor cv) = IP(P) xor IP(cv), and IP of a ciphertext block is the
    // state the rounds left before FP, halves exchanged. The chaining value therefore stays permuted
    // from block to block, and IP and FP run beside the rounds instead of in their path.
    std::array<uint32_t, 1> cl;
    std::array<uint32_t, 1> cr;
    LoadBlocks(chain, cl, cr);
    InitialPermutation(cl, cr);
    for (size_t i = 0; i < blocks; ++i) {
        std::array<uint32_t, 1> l;
        std::array<uint32_t, 1> r;
        LoadBlocks(in + 8 * i, l, r);
        InitialPermutation(l, r);
        l[0] ^= cl[0];
        r[0] ^= cr[0];
        EncryptEde(l, r, KeySchedules);
        cl[0] = r[0];
        cr[0] = l[0];
        FinalPermutation(l, r);
        StoreLe32(out + 8 * i, r[0]);
        StoreLe32(out + 8 * i + 4, l[0]);
    }
    FinalPermutation(cr, cl);
    StoreLe32(chain, cl[0]);
    StoreLe32(chain + 4, cr[0]);
}

void TripleDes::Wipe() noexcept
{
    SecureFillObject(KeySchedules, 0);
    CustomDes::Wipe();
}

bool TripleDes::RunSelfTest()
{
    // NIST SP 800-67 Rev. 1, Appendix B.1: the TDEA ECB example, first block ("The qufc").
    static constexpr std::array<uint8_t, 24> Key = {
        0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
        0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23,
    };
    static constexpr std::array<uint8_t, 8> Plain = {0x54, 0x68, 0x65, 0x20, 0x71, 0x75, 0x66, 0x63};
    static constexpr std::array<uint8_t, 8> Cipher = {0xA8, 0x26, 0xFD, 0x8C, 0xE5, 0x3B, 0x85, 0x5F};
    return RunBlockSelfTest<TripleDes>({{Key, Plain, Cipher}});
}

} // namespace sealwick
