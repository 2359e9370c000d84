// Rijndael with a 128-bit block, which is the AES of FIPS-197: 10, 12 or 14 rounds for keys of 128, 192
// or 256 bits; keys of other sizes are filled up with zero bytes to the next of these lengths.
// Side channels: the portable table code has key- and data-dependent lookups (cache timing, not
// constant-time); the AES-NI/VAES code, chosen at run time when the processor has it, is constant-time
// (docs/side_channels.md).
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"

#include <array>
#include <cstdint>
#include <span>

namespace sealwick {

class Rijndael final : public BlockAlgorithm<Rijndael, BlockCipher128> {
public:
    static constexpr int32_t ClassId = IdRijndael;
    static constexpr std::string_view ClassAlgorithm = "Rijndael";
    static constexpr int32_t ClassMaxKeySize = 256;

    // The code paths for the block operations, slowest first. Every path uses the same key schedule and
    // gives the same bytes.
    enum class Implementation : uint8_t {
        Portable, // the lookup tables
        AesNi,    // AES-NI, several blocks at a time where the mode allows
        Vaes256,  // AES-NI, and VAES on 256-bit vectors for CBC decryption
        Vaes512,  // AES-NI, and VAES on 512-bit vectors for CBC decryption
    };
    // The fastest path this processor supports.
    [[nodiscard]] static Implementation Fastest() noexcept;
    // The path in use, process-wide; Fastest() unless a test chose another.
    [[nodiscard]] static Implementation Current() noexcept;
    // Test hook: use the given path (capped at Fastest()) from now on, in every instance.
    static void Force(Implementation implementation) noexcept;

    Rijndael();
    ~Rijndael() override;

    // The first entry of each key length of the table known-answer test of the Rijndael submission.
    [[nodiscard]] static bool RunSelfTest();
    // RoundCount := 0, both round-key arrays := 0 bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // The key schedule's bytes (RoundCount, EncRoundKeys, DecRoundKeys), read-only: lets the tests see
    // what Wipe leaves.
    [[nodiscard]] std::span<const uint8_t> KeySchedule() const noexcept
    {
        return {reinterpret_cast<const uint8_t*>(&RoundCount),
                sizeof RoundCount + sizeof EncRoundKeys + sizeof DecRoundKeys};
    }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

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
