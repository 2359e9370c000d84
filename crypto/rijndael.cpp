#include "rijndael.h"

#include "bytes.h"
#include "cpu_features.h"
#include "rijndael_kernels.h"

#include <algorithm>

namespace sealwick {

namespace {

// Arithmetic in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0x11B), FIPS-197 section 4.
constexpr unsigned XTime(unsigned x)
{
    x <<= 1;
    return (x & 0x100) != 0 ? x ^ 0x11B : x;
}

constexpr unsigned GfMul(unsigned a, unsigned b)
{
    unsigned r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr unsigned Rotl8(unsigned x, unsigned n)
{
    return ((x << n) | (x >> (8 - n))) & 0xFF;
}

// "The S-box is constructed by composing two transformations: 1. Take the multiplicative inverse in the
//  finite field GF(2^8); the element {00} is mapped to itself. 2. Apply the following affine
//  transformation (over GF(2)): b'_i = b_i + b_(i+4)mod8 + b_(i+5)mod8 + b_(i+6)mod8 + b_(i+7)mod8 + c_i,
//  [...] c with the value {63}" (FIPS-197, section 5.1.1).
constexpr std::array<uint8_t, 256> MakeSBox()
{
    // The powers of {03} run through every non-zero element, so the inverse of 3^i is 3^(255 - i).
    std::array<unsigned, 255> power{};
    std::array<unsigned, 256> logarithm{};
    unsigned v = 1;
    for (unsigned i = 0; i < 255; ++i) {
        power[i] = v;
        logarithm[v] = i;
        v ^= XTime(v);
    }
    std::array<uint8_t, 256> box{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
        box[x] = static_cast<uint8_t>(inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^
                                      Rotl8(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& box)
{
    std::array<uint8_t, 256> inverse{};
    for (unsigned x = 0; x < 256; ++x) {
        inverse[box[x]] = static_cast<uint8_t>(x);
    }
    return inverse;
}

constexpr uint32_t Pack(unsigned b0, unsigned b1, unsigned b2, unsigned b3)
{
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

using Table = std::array<uint32_t, 256>;
using Tables = std::array<Table, 4>;

// Column tables: entry x of the first table is the column (c0·f(x), c1·f(x), c2·f(x), c3·f(x)), byte 0
// least significant; each following table is the previous one rotated left by 8 bits.
template <class F>
constexpr Tables MakeTables(F f, unsigned c0, unsigned c1, unsigned c2, unsigned c3)
{
    Tables t{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned v = f(x);
        t[0][x] = Pack(GfMul(c0, v), GfMul(c1, v), GfMul(c2, v), GfMul(c3, v));
        for (size_t i = 1; i < 4; ++i) {
            t[i][x] = Rotl32(t[i - 1][x], 8);
        }
    }
    return t;
}

// All tables are evaluated by the compiler and stored in the program; nothing is computed at start-up.
constexpr std::array<uint8_t, 256> SBox = MakeSBox();
constexpr std::array<uint8_t, 256> InvSBox = Invert(SBox);
// FIPS-197 figure 7: S-box(00) = 63, S-box(53) = ed; figure 14: InvS-box(00) = 52.
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && SBox[0xFF] == 0x16 && InvSBox[0x00] == 0x52);

// SubBytes, ShiftRows' byte and MixColumns with the matrix of FIPS-197 (5.6): {02} {03} {01} {01}.
constexpr Tables EncTables = MakeTables([](unsigned x) -> unsigned { return SBox[x]; }, 2, 1, 1, 3);
// InvSubBytes and InvMixColumns, matrix (5.10): {0e} {0b} {0d} {09}.
constexpr Tables DecTables = MakeTables([](unsigned x) -> unsigned { return InvSBox[x]; }, 14, 9, 13, 11);
// InvMixColumns alone, for the round keys of the equivalent inverse cipher.
constexpr Tables InvMixTables = MakeTables([](unsigned x) { return x; }, 14, 9, 13, 11);

// Rcon[i] = x^(i-1) in GF(2^8) (FIPS-197, section 5.2); the key expansion uses at most the first ten.
constexpr std::array<uint32_t, 30> RoundConstants = [] {
    std::array<uint32_t, 30> rc{};
    unsigned v = 1;
    for (uint32_t& word : rc) {
        word = v;
        v = XTime(v);
    }
    return rc;
}();
static_assert(RoundConstants[8] == 0x1B && RoundConstants[9] == 0x36);

[[nodiscard]] inline size_t B0(uint32_t x)
{
    return x & 0xFF;
}
[[nodiscard]] inline size_t B1(uint32_t x)
{
    return (x >> 8) & 0xFF;
}
[[nodiscard]] inline size_t B2(uint32_t x)
{
    return (x >> 16) & 0xFF;
}
[[nodiscard]] inline size_t B3(uint32_t x)
{
    return x >> 24;
}

[[nodiscard]] uint32_t SubWord(uint32_t w)
{
    return Pack(SBox[B0(w)], SBox[B1(w)], SBox[B2(w)], SBox[B3(w)]);
}

[[nodiscard]] uint32_t InvMixColumn(uint32_t w)
{
    return InvMixTables[0][B0(w)] ^ InvMixTables[1][B1(w)] ^ InvMixTables[2][B2(w)] ^ InvMixTables[3][B3(w)];
}

// FIPS-197 figure 11, KeyExpansion, of the key's nk words into the words of rounds + 1 round keys.
// RotWord moves byte 0 to the top: a right rotation of the little-endian word.
template <uint32_t (*Sub)(uint32_t)>
void ExpandWords(const std::array<uint8_t, 32>& key, size_t nk, size_t rounds, std::array<uint32_t, 60>& w)
{
    for (size_t i = 0; i < nk; ++i) {
        w[i] = LoadLe32(&key[4 * i]);
    }
    for (size_t i = nk; i < 4 * (rounds + 1); ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = Sub(Rotr32(temp, 8)) ^ RoundConstants[i / nk - 1];
        } else if (nk == 8 && i % nk == 4) {
            temp = Sub(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
}

} // namespace

Rijndael::Rijndael()
{
    Wipe();
}

Rijndael::~Rijndael()
{
    if (Initialized()) {
        Wipe();
    }
}

void Rijndael::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    const size_t n = sizeInBits / 8;
    std::array<uint8_t, 32> buffer{};
    std::copy_n(key, n, buffer.begin());
    const size_t nk = n <= 16 ? 4 : n <= 24 ? 6 : 8;
    const size_t rounds = nk + 6;
    RoundCount = static_cast<uint32_t>(rounds);

    // The AES-NI kernels claim constant time, so on them the two steps that would look the key's bytes
    // up in tables, SubWord and InvMixColumns, run on AES instructions instead; the schedule is the same.
    std::array<uint32_t, 60> w{};
#if defined(SEALWICK_X86)
    const bool hardware = kernel != RijndaelKernel::Portable;
    if (hardware) {
        ExpandWords<rijndael_kernels::AesNiSubWord>(buffer, nk, rounds, w);
    }
#else
    const bool hardware = false;
#endif
    if (!hardware) {
        ExpandWords<SubWord>(buffer, nk, rounds, w);
    }
    for (size_t i = 0; i < 4 * (rounds + 1); ++i) {
        EncRoundKeys[i / 4][i % 4] = w[i];
    }

    DecRoundKeys = EncRoundKeys;
#if defined(SEALWICK_X86)
    if (hardware) {
        rijndael_kernels::AesNiInvMixRows(DecRoundKeys, RoundCount);
    }
#endif
    if (!hardware) {
        for (size_t r = 1; r < rounds; ++r) {
            for (size_t c = 0; c < 4; ++c) {
                DecRoundKeys[r][c] = InvMixColumn(EncRoundKeys[r][c]);
            }
        }
    }

    SecureFillObject(buffer, 0);
    SecureFillObject(w, 0);
}

void Rijndael::EncryptPortable(const uint8_t* in, uint8_t* out) const
{
    const auto& e = EncTables;
    const size_t rounds = RoundCount;
    uint32_t s0 = LoadLe32(in);
    uint32_t s1 = LoadLe32(in + 4);
    uint32_t s2 = LoadLe32(in + 8);
    uint32_t s3 = LoadLe32(in + 12);
    for (size_t r = 0; r + 1 < rounds; ++r) {
        const auto& k = EncRoundKeys[r];
        s0 ^= k[0];
        s1 ^= k[1];
        s2 ^= k[2];
        s3 ^= k[3];
        const uint32_t t0 = e[0][B0(s0)] ^ e[1][B1(s1)] ^ e[2][B2(s2)] ^ e[3][B3(s3)];
        const uint32_t t1 = e[0][B0(s1)] ^ e[1][B1(s2)] ^ e[2][B2(s3)] ^ e[3][B3(s0)];
        const uint32_t t2 = e[0][B0(s2)] ^ e[1][B1(s3)] ^ e[2][B2(s0)] ^ e[3][B3(s1)];
        const uint32_t t3 = e[0][B0(s3)] ^ e[1][B1(s0)] ^ e[2][B2(s1)] ^ e[3][B3(s2)];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto& k = EncRoundKeys[rounds - 1];
    s0 ^= k[0];
    s1 ^= k[1];
    s2 ^= k[2];
    s3 ^= k[3];
    // The final round has no MixColumns: byte 1 of the first table's entry is the S-box value.
    const auto sub = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const Table& e0 = EncTables[0];
        return Pack(Byte(e0[B0(a)], 1), Byte(e0[B1(b)], 1), Byte(e0[B2(c)], 1), Byte(e0[B3(d)], 1));
    };
    const auto& last = EncRoundKeys[rounds];
    StoreLe32(out, sub(s0, s1, s2, s3) ^ last[0]);
    StoreLe32(out + 4, sub(s1, s2, s3, s0) ^ last[1]);
    StoreLe32(out + 8, sub(s2, s3, s0, s1) ^ last[2]);
    StoreLe32(out + 12, sub(s3, s0, s1, s2) ^ last[3]);
}

void Rijndael::DecryptPortable(const uint8_t* in, uint8_t* out) const
{
    const auto& d = DecTables;
    uint32_t s0 = LoadLe32(in);
    uint32_t s1 = LoadLe32(in + 4);
    uint32_t s2 = LoadLe32(in + 8);
    uint32_t s3 = LoadLe32(in + 12);
    for (size_t r = RoundCount; r >= 2; --r) {
        const auto& k = DecRoundKeys[r];
        s0 ^= k[0];
        s1 ^= k[1];
        s2 ^= k[2];
        s3 ^= k[3];
        const uint32_t t0 = d[0][B0(s0)] ^ d[1][B1(s3)] ^ d[2][B2(s2)] ^ d[3][B3(s1)];
        const uint32_t t1 = d[0][B0(s1)] ^ d[1][B1(s0)] ^ d[2][B2(s3)] ^ d[3][B3(s2)];
        const uint32_t t2 = d[0][B0(s2)] ^ d[1][B1(s1)] ^ d[2][B2(s0)] ^ d[3][B3(s3)];
        const uint32_t t3 = d[0][B0(s3)] ^ d[1][B1(s2)] ^ d[2][B2(s1)] ^ d[3][B3(s0)];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto& k = DecRoundKeys[1];
    s0 ^= k[0];
    s1 ^= k[1];
    s2 ^= k[2];
    s3 ^= k[3];
    const auto sub = [](uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
        return Pack(InvSBox[B0(a)], InvSBox[B1(b)], InvSBox[B2(c)], InvSBox[B3(e)]);
    };
    const auto& first = DecRoundKeys[0];
    StoreLe32(out, sub(s0, s3, s2, s1) ^ first[0]);
    StoreLe32(out + 4, sub(s1, s0, s3, s2) ^ first[1]);
    StoreLe32(out + 8, sub(s2, s1, s0, s3) ^ first[2]);
    StoreLe32(out + 12, sub(s3, s2, s1, s0) ^ first[3]);
}

void Rijndael::EncryptOne(const uint8_t* in, uint8_t* out) const
{
#if defined(SEALWICK_X86)
    if (kernel != RijndaelKernel::Portable) {
        rijndael_kernels::AesNiEncrypt(RoundCount, EncRoundKeys, in, out, 1);
        return;
    }
#endif
    EncryptPortable(in, out);
}

void Rijndael::DecryptOne(const uint8_t* in, uint8_t* out) const
{
#if defined(SEALWICK_X86)
    if (kernel != RijndaelKernel::Portable) {
        rijndael_kernels::AesNiDecrypt(RoundCount, DecRoundKeys, in, out, 1);
        return;
    }
#endif
    DecryptPortable(in, out);
}

// AES-NI keeps eight blocks in flight, enough to cover the latency of AESENC.
size_t Rijndael::CbcChainLanes() const
{
    return kernel == RijndaelKernel::Portable ? 4 : 8;
}

void Rijndael::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
#if defined(SEALWICK_X86)
    if (kernel != RijndaelKernel::Portable) {
        rijndael_kernels::AesNiEncrypt(RoundCount, EncRoundKeys, in, out, blocks);
        return;
    }
#endif
    for (size_t i = 0; i < blocks; ++i) {
        EncryptPortable(in + 16 * i, out + 16 * i);
    }
}

void Rijndael::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
#if defined(SEALWICK_X86)
    if (kernel != RijndaelKernel::Portable) {
        rijndael_kernels::AesNiDecrypt(RoundCount, DecRoundKeys, in, out, blocks);
        return;
    }
#endif
    for (size_t i = 0; i < blocks; ++i) {
        DecryptPortable(in + 16 * i, out + 16 * i);
    }
}

void Rijndael::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
#if defined(SEALWICK_X86)
    if (kernel != RijndaelKernel::Portable) {
        rijndael_kernels::AesNiEncryptCbc(RoundCount, EncRoundKeys, in, out, blocks, chain);
        return;
    }
#endif
    BlockAlgorithm::EncryptCbcBlocks(in, out, blocks, chain);
}

void Rijndael::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
#if defined(SEALWICK_X86)
    if (kernel != RijndaelKernel::Portable) {
        rijndael_kernels::AesNiDecryptCbc(kernel, RoundCount, DecRoundKeys, in, out, blocks, chain);
        return;
    }
#endif
    BlockAlgorithm::DecryptCbcBlocks(in, out, blocks, chain);
}

void Rijndael::Wipe() noexcept
{
    SecureFillObject(RoundCount, 0);
    SecureFillObject(EncRoundKeys, 0);
    SecureFillObject(DecRoundKeys, 0);
    BlockCipher128::Wipe();
}

bool Rijndael::RunSelfTest()
{
    // The first entry (I=1) of each key size in ecb_tbl.txt of the Rijndael AES submission.
    static constexpr std::array<uint8_t, 16> Key128 = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08,
                                                       0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12};
    static constexpr std::array<uint8_t, 16> Plain128 = {0x50, 0x68, 0x12, 0xA4, 0x5F, 0x08, 0xC8, 0x89,
                                                         0xB9, 0x7F, 0x59, 0x80, 0x03, 0x8B, 0x83, 0x59};
    static constexpr std::array<uint8_t, 16> Cipher128 = {0xD8, 0xF5, 0x32, 0x53, 0x82, 0x89, 0xEF, 0x7D,
                                                          0x06, 0xB5, 0x06, 0xA4, 0xFD, 0x5B, 0xE9, 0xC9};
    static constexpr std::array<uint8_t, 24> Key192 = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08,
                                                       0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12,
                                                       0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B, 0x1C};
    static constexpr std::array<uint8_t, 16> Plain192 = {0x2D, 0x33, 0xEE, 0xF2, 0xC0, 0x43, 0x0A, 0x8A,
                                                         0x9E, 0xBF, 0x45, 0xE8, 0x09, 0xC4, 0x0B, 0xB6};
    static constexpr std::array<uint8_t, 16> Cipher192 = {0xDF, 0xF4, 0x94, 0x5E, 0x03, 0x36, 0xDF, 0x4C,
                                                          0x1C, 0x56, 0xBC, 0x70, 0x0E, 0xFF, 0x83, 0x7F};
    static constexpr std::array<uint8_t, 32> Key256 = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C,
                                                       0x0D, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17, 0x19, 0x1A,
                                                       0x1B, 0x1C, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x26};
    static constexpr std::array<uint8_t, 16> Plain256 = {0x83, 0x4E, 0xAD, 0xFC, 0xCA, 0xC7, 0xE1, 0xB3,
                                                         0x06, 0x64, 0xB1, 0xAB, 0xA4, 0x48, 0x15, 0xAB};
    static constexpr std::array<uint8_t, 16> Cipher256 = {0x19, 0x46, 0xDA, 0xBF, 0x6A, 0x03, 0xA2, 0xA2,
                                                          0xC3, 0xD0, 0xB0, 0x50, 0x80, 0xAE, 0xD6, 0xFC};
    return RunBlockSelfTest<Rijndael>(
        {{Key128, Plain128, Cipher128}, {Key192, Plain192, Cipher192}, {Key256, Plain256, Cipher256}});
}

} // namespace sealwick
