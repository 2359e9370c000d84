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
    // Four blocks in flight: the rounds of one block depend on each other, those of four do not.
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

    // Only the whole bytes of the key count. A key below 8 bits has none: the P-array then keeps
    // its initial values and the tables are still mixed by the 521 encryptions.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

private:
    template <size_t N, bool Decrypting>
    void Rounds(uint32_t* l, uint32_t* r) const;
    template <size_t N, bool Decrypting>
    void Crypt(const uint8_t* in, uint8_t* out) const;

    std::array<uint32_t, 4 * 256> SBoxes; // S0, S1, S2, S3 one after another
    std::array<uint32_t, 18> PArray;
};

} // namespace sealwick
