// Serpent: the key schedule, single blocks, and the choice of kernel for runs of blocks. The circuits
// stand in serpent_sboxes.h, the rounds on them in serpent_rounds.h, and each wide kernel in the file
// of its instruction set (serpent_sse2.cpp, serpent_avx2.cpp, serpent_avx512.cpp, serpent_bmi.cpp).
#include "serpent.h"

#include "bytes.h"
#include "cpu_features.h"
#include "serpent_kernels.h"
#include "serpent_rounds.h"

#include <algorithm>
#include <span>

namespace sealwick {

namespace {

using namespace serpent_kernels;

// The key schedule's constant: the fractional part of the golden ratio ("Serpent: A Proposal for the
// Advanced Encryption Standard", section 2.3).
constexpr uint32_t Phi = 0x9E3779B9;

// Runs the whole groups of blocks that the selected kernel's lanes take (and then groups of four);
// returns how many blocks it did, the rest being left to single-block code.
size_t RunGroups(Direction dir, SerpentKernel kernel, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                 uint8_t* chain)
{
    size_t done = 0;
#if defined(SEALWICK_X86)
    if (kernel == SerpentKernel::Avx512 && blocks >= 16) {
        done = RunAvx512(dir, k, in, out, blocks, chain);
    } else if (kernel == SerpentKernel::Avx2 && blocks >= 8) {
        done = RunAvx2(dir, k, in, out, blocks, chain);
    }
    if (kernel != SerpentKernel::Portable && blocks - done >= 4) {
        done += RunSse2(dir, k, in + 16 * done, out + 16 * done, blocks - done, chain);
    }
#else
    static_cast<void>(dir);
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

// One register's worth of blocks: 16 words to a zmm, 8 to a ymm, 4 to an xmm.
size_t Serpent::CbcChainLanes() const
{
    return kernel == SerpentKernel::Avx512 ? 16 : kernel == SerpentKernel::Avx2 ? 8 : 4;
}

void Serpent::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    const size_t done = RunGroups(Direction::Encrypt, kernel, SubKeys.data(), in, out, blocks, nullptr);
    BlockAlgorithm::EncryptBlocks(in + 16 * done, out + 16 * done, blocks - done);
}

void Serpent::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    const size_t done = RunGroups(Direction::Decrypt, kernel, SubKeys.data(), in, out, blocks, nullptr);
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
    const size_t done = RunGroups(Direction::Decrypt, kernel, SubKeys.data(), in, out, blocks, chain);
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
    return RunBlockSelfTest<Serpent>(
        {{key.first(16), Plain, Cipher128}, {key.first(24), Plain, Cipher192}, {key, Plain, Cipher256}});
}

} // namespace sealwick
