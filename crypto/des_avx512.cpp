// Triple DES decryption on AVX-512. Every function names the instruction set, so none of it reaches
// code that runs without it.
#include "des_kernels.h"

#include "des_tables.h"

#include <cstring>

#if defined(SEALWICK_X86)

namespace sealwick::des_kernels {

namespace {

using des_tables::DesSPTables;

// Sixteen blocks to a register, one per 32-bit lane. A 64-entry SP table is four registers' worth, and
// vpermt2d looks up 32 entries for all sixteen lanes in one instruction: the low half of a table in
// one, and under a mask of the lanes whose sixth index bit is set, the xor of both halves in another;
// the two lookups xored give the entry. The tables are loaded whole, never indexed by data, so unlike
// the scalar rounds this kernel leaves no key-dependent trace in the cache.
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

// G groups of sixteen blocks from in to out, decrypted (or encrypted, E-D-E) with the three schedules;
// with a chain, in CBC decryption, `previous` holding the ciphertext block before the first in its top
// 64-bit lane and taking the last. All input is read before any output is written, so in == out works.
template <bool Decrypting, size_t G>
DES_AVX512 void CryptGroups(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in, uint8_t* out,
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
    if constexpr (Decrypting) {
        Rounds<true>(l, r, ks[2]);
        Rounds<false>(r, l, ks[1]);
        Rounds<true>(l, r, ks[0]);
    } else {
        Rounds<false>(l, r, ks[0]);
        Rounds<true>(r, l, ks[1]);
        Rounds<false>(l, r, ks[2]);
    }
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
template <bool Decrypting>
DES_AVX512 size_t RunGroups(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in, uint8_t* out,
                            size_t blocks, __m512i* chained)
{
    size_t done = 0;
    for (; done + 32 <= blocks; done += 32) {
        CryptGroups<Decrypting, 2>(ks, in + 8 * done, out + 8 * done, chained);
    }
    if (done + 16 <= blocks) {
        CryptGroups<Decrypting, 1>(ks, in + 8 * done, out + 8 * done, chained);
        done += 16;
    }
    return done;
}

} // namespace

// CBC decryption with a chain, the chain as the other kernels take it.
[[gnu::target("avx512f")]] size_t DecryptAvx512(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in,
                                                uint8_t* out, size_t blocks, uint8_t* chain)
{
    __m512i previous = _mm512_setzero_si512();
    __m512i* const chained = chain != nullptr ? &previous : nullptr;
    if (chain != nullptr) {
        previous = Broadcast64(chain);
    }
    const size_t done = RunGroups<true>(ks, in, out, blocks, chained);
    if (chain != nullptr && done > 0) {
        alignas(64) std::array<uint64_t, 8> lanes;
        _mm512_store_si512(lanes.data(), previous);
        std::memcpy(chain, &lanes[7], 8);
    }
    return done;
}

// Encryption of independent blocks in the same groups: the lanes of a multi-chain CBC encryption.
[[gnu::target("avx512f")]] size_t EncryptAvx512(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in,
                                                uint8_t* out, size_t blocks)
{
    return RunGroups<false>(ks, in, out, blocks, nullptr);
}

#undef DES_AVX512

} // namespace sealwick::des_kernels

#endif
