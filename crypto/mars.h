// MARS (C. Burwick et al., IBM, "MARS - a candidate cipher for AES", 1998) with the key schedule of
// that first-round submission: 128-bit block, 8 + 16 + 8 rounds, keys of 128 to 1248 bits. Keys
// scheduled by the revised (1999) procedure give different ciphertexts.
// Side channels: key- and data-dependent S-box lookups, not constant-time, in every kernel (the AVX-512
// one reads the S-box with gathers) (docs/side_channels.md).
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"
#include "bytes.h"
#include "kernel_choice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sealwick {

// How runs of independent blocks are decrypted (CBC decryption). Both kernels compute the same function:
// Portable two blocks at a time in scalar code, Avx512 16 blocks to a register, one word of a block in
// each 32-bit lane, the S-box read with gathers; the blocks short of 16 take the scalar code.
// Encryption chains every block to the one before and runs the scalar code on every kernel.
enum class MarsKernel : uint8_t { Portable, Avx512 };

template <>
struct KernelTable<MarsKernel> {
    static constexpr std::array<KernelRow<MarsKernel>, 2> rows = {{
        {MarsKernel::Portable, "portable", Everywhere},
        {MarsKernel::Avx512, "avx512", [](const CpuFeatures& c) noexcept { return c.avx512f; }},
    }};
};

class Mars final : public BlockAlgorithm<Mars, BlockCipher128>, public KernelChoice<MarsKernel> {
public:
    static constexpr int32_t ClassId = IdMars;
    static constexpr std::string_view ClassAlgorithm = "Mars";
    static constexpr int32_t ClassMaxKeySize = 1248;

    Mars();
    ~Mars() override;

    // Three first-round known answers: 128-, 192- and 256-bit keys, the last two with fixed
    // multiplication keys.
    [[nodiscard]] static bool RunSelfTest();
    // SubKeys := 0xFF bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes: lets the tests see what Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(SubKeys); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

    // The bits of w that the fixing of a multiplication key may flip: bit l is set when it lies in
    // a run of ten or more equal bits of w and equals both neighbours, the bit above bit 31 counting
    // as 0; bits 0 and 1 are never set.
    [[nodiscard]] static uint32_t FixMask(uint32_t w) noexcept;

protected:
    // Only the whole 32-bit words of the key count; the bytes of a trailing partial word are
    // ignored. A key below 32 bits has no whole word: it is scheduled as the 32-bit all-zero key
    // (n = 1, k[0] = 0), so that the schedule's "i mod n" always has a divisor.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    // Decryption has no chain between blocks, so several blocks run interleaved.
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    // The whole groups the selected wide kernel takes; returns how many blocks it did.
    size_t DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;

    // K[0..3] input whitening; K[2r+4] added and K[2r+5] multiplied in core round r; K[36..39]
    // output whitening.
    std::array<uint32_t, 40> SubKeys;
};

} // namespace sealwick
