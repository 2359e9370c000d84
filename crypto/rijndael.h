// Rijndael with a 128-bit block, which is the AES of FIPS-197: 10, 12 or 14 rounds for keys of 128, 192
// or 256 bits; keys of other sizes are filled up with zero bytes to the next of these lengths.
// Side channels: the portable table code has key- and data-dependent lookups (cache timing, not
// constant-time); the AES-NI/VAES kernels, chosen at run time when the processor has them, expand the key
// and run the blocks without table lookups: constant-time (docs/side_channels.md).
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"
#include "bytes.h"
#include "kernel_choice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sealwick {

// How the key schedule and the block operations run, slowest first. Every kernel gives the same key
// schedule and the same bytes.
enum class RijndaelKernel : uint8_t {
    Portable, // the lookup tables
    AesNi,    // AES-NI, several blocks at a time where the mode allows; the key schedule on AESKEYGENASSIST
    Vaes256,  // AES-NI, and VAES on 256-bit vectors for CBC decryption
    Vaes512,  // AES-NI, and VAES on 512-bit vectors for CBC decryption
};

template <>
struct KernelTable<RijndaelKernel> {
    static constexpr std::array<KernelRow<RijndaelKernel>, 4> rows = {{
        {RijndaelKernel::Portable, "portable", Everywhere},
        {RijndaelKernel::AesNi, "aesni", [](const CpuFeatures& c) noexcept { return c.aesNi; }},
        {RijndaelKernel::Vaes256, "vaes256", [](const CpuFeatures& c) noexcept { return c.aesNi && c.vaes && c.avx2; }},
        {RijndaelKernel::Vaes512, "vaes512",
         [](const CpuFeatures& c) noexcept { return c.aesNi && c.vaes && c.avx512f; }},
    }};
};

class Rijndael final : public BlockAlgorithm<Rijndael, BlockCipher128>, public KernelChoice<RijndaelKernel> {
public:
    static constexpr int32_t ClassId = IdRijndael;
    static constexpr std::string_view ClassAlgorithm = "Rijndael";
    static constexpr int32_t ClassMaxKeySize = 256;

    Rijndael();
    ~Rijndael() override;

    // The first entry of each key length of the table known-answer test of the Rijndael submission.
    [[nodiscard]] static bool RunSelfTest();
    // RoundCount := 0, both round-key arrays := 0 bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes (RoundCount, EncRoundKeys, DecRoundKeys): lets the tests see what
    // Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(RoundCount, EncRoundKeys, DecRoundKeys); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

    // Rows of eight words: round key i in words 0-3 of row i, words 4-7 unused.
    using RoundKeys = std::array<std::array<uint32_t, 8>, 15>;

protected:
    // The shape (Nk, rounds) is chosen on the whole key bytes, which are zero-filled to 16, 24 or 32.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    void EncryptPortable(const uint8_t* in, uint8_t* out) const;
    void DecryptPortable(const uint8_t* in, uint8_t* out) const;

    uint32_t RoundCount;
    RoundKeys EncRoundKeys;
    // EncRoundKeys with InvMixColumns applied to rows 1 .. RoundCount - 1: the round keys of the
    // equivalent inverse cipher (FIPS-197, section 5.3.5), as AESDEC also expects them.
    RoundKeys DecRoundKeys;
};

} // namespace sealwick
