#include "des.h"

#include "bytes.h"
#include "cpu_features.h"
#include "des_kernels.h"
#include "des_tables.h"

#include <cstring>

namespace sealwick {

namespace {

using des_tables::DesSPTables;

// clang-format off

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

size_t TripleDes::CbcChainLanes() const
{
    return kernel == DesKernel::Avx512 ? 16 : BlockCipher64::CbcChainLanes();
}

void TripleDes::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t done = 0;
#if defined(SEALWICK_X86)
    if (kernel == DesKernel::Avx512) {
        done = des_kernels::EncryptAvx512(KeySchedules, in, out, blocks);
    }
#endif
    BlockAlgorithm::EncryptBlocks(in + 8 * done, out + 8 * done, blocks - done);
}

size_t TripleDes::DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const
{
#if defined(SEALWICK_X86)
    if (kernel == DesKernel::Avx512) {
        return des_kernels::DecryptAvx512(KeySchedules, in, out, blocks, chain);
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
