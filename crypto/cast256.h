// CAST-256 (RFC 2612, C. Adams and J. Gilchrist, 1999): 128-bit block, 48 rounds in 12 quad-rounds,
// keys of up to 256 bits padded with zero bytes.
// Side channels: S-box lookups indexed by key-dependent data, not constant-time, in every kernel (the
// AVX2 and AVX-512 ones read the S-boxes with gathers) (docs/side_channels.md).
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"
#include "bytes.h"
#include "kernel_choice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sealwick {

// How runs of independent blocks are decrypted (CBC decryption). Every kernel computes the same function:
// Portable four blocks at a time in scalar code, Avx2 and Avx512 8 and 16 blocks to a register, one word
// of a block in each 32-bit lane, the S-boxes read with gathers; the blocks short of a register take the
// scalar code. Encryption chains every block to the one before and runs the scalar code on every kernel.
enum class Cast256Kernel : uint8_t { Portable, Avx2, Avx512 };

template <>
struct KernelTable<Cast256Kernel> {
    static constexpr std::array<KernelRow<Cast256Kernel>, 3> rows = {{
        {Cast256Kernel::Portable, "portable", Everywhere},
        {Cast256Kernel::Avx2, "avx2", [](const CpuFeatures& c) noexcept { return c.avx2; }},
        {Cast256Kernel::Avx512, "avx512", [](const CpuFeatures& c) noexcept { return c.avx512f; }},
    }};
};

class Cast256 final : public BlockAlgorithm<Cast256, BlockCipher128>, public KernelChoice<Cast256Kernel> {
public:
    static constexpr int32_t ClassId = IdCast256;
    static constexpr std::string_view ClassAlgorithm = "Cast256";
    static constexpr int32_t ClassMaxKeySize = 256;

    Cast256();
    ~Cast256() override;

    // RFC 2612's 128-, 192- and 256-bit keys, each with a plaintext that is not all zero.
    [[nodiscard]] static bool RunSelfTest();
    // RotationKeys and MaskingKeys := 0xFF bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes (RotationKeys, then MaskingKeys): lets the tests see what Wipe
    // leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(RotationKeys, MaskingKeys); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

protected:
    // Only the whole bytes of the key count, padded with zero bytes to 32; a key below 8 bits schedules
    // as 32 zero bytes.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    // Several independent blocks at once: the rounds are latency-bound, so interleaving fills the pipeline.
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    // Keeps the chaining value in registers from block to block.
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    // The whole groups the selected wide kernel takes; returns how many blocks it did.
    size_t DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;
    template <size_t N>
    void DecryptGroup(const uint8_t* in, uint8_t* out, uint8_t* chain) const;

    // Kr[0..47], each 0..31; Kr[4i..4i+3] is the rotation set of quad-round i.
    std::array<uint32_t, 48> RotationKeys;
    // Km[0..47]; Km[4i..4i+3] is the masking set of quad-round i.
    std::array<uint32_t, 48> MaskingKeys;
};

} // namespace sealwick
