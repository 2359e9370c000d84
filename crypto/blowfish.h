// Blowfish (B. Schneier, 1993): 64-bit block, 16 rounds, keys of 8 to 448 bits.
// Side channels: key-dependent S-box lookups, not constant-time (docs/side_channels.md).
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"

#include <array>
#include <cstdint>
#include <span>

namespace sealwick {

class Blowfish final : public BlockAlgorithm<Blowfish, BlockCipher64> {
public:
    static constexpr int32_t ClassId = IdBlowfish;
    static constexpr std::string_view ClassAlgorithm = "Blowfish";
    static constexpr int32_t ClassMaxKeySize = 448;

    Blowfish();
    ~Blowfish() override;

    // Two vectors of the published table for 64-bit keys.
    [[nodiscard]] static bool RunSelfTest();
    // SBoxes and PArray := 0xFF bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // The key schedule's bytes, read-only: lets the tests see what Wipe leaves.
    [[nodiscard]] std::span<const uint8_t> KeySchedule() const noexcept
    {
        return {reinterpret_cast<const uint8_t*>(&SBoxes), sizeof SBoxes + sizeof PArray};
    }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

protected:
    // Only the whole bytes of the key count. A key below 8 bits has none: the P-array then keeps
    // its initial values and the tables are still mixed by the 521 encryptions.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

private:
    [[nodiscard]] uint32_t F(uint32_t x) const
    {
        return ((SBoxes[0][x >> 24] + SBoxes[1][(x >> 16) & 0xFF]) ^ SBoxes[2][(x >> 8) & 0xFF]) +
               SBoxes[3][x & 0xFF];
    }

    std::array<std::array<uint32_t, 256>, 4> SBoxes;
    std::array<uint32_t, 18> PArray;
};

} // namespace sealwick
