// Serpent (R. Anderson, E. Biham, L. Knudsen, AES submission, 1998): 128-bit block, 32 rounds, keys of
// up to 256 bits, shorter keys extended by a single 1 bit and zeros.
// Side channels: bitsliced, no table lookups and no data-dependent branches: constant-time.
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"
#include "bytes.h"
#include "kernel_choice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sealwick {

// How the block operations run. Every kernel computes the same function: Portable one block at a
// time in plain C++, the others several independent blocks (CBC decryption, counter blocks) in the
// lanes of 4, 8 or 16 words of a vector register. CBC encryption chains every block to the one
// before it, so it runs one block at a time, with BMI1's andn where the processor has it (any
// kernel but Portable).
enum class SerpentKernel : uint8_t { Portable, Sse2, Avx2, Avx512 };

template <>
struct KernelTable<SerpentKernel> {
    static constexpr std::array<KernelRow<SerpentKernel>, 4> rows = {{
        {SerpentKernel::Portable, "portable", Everywhere},
        {SerpentKernel::Sse2, "sse2", [](const CpuFeatures& c) noexcept { return c.sse2; }},
        {SerpentKernel::Avx2, "avx2", [](const CpuFeatures& c) noexcept { return c.avx2; }},
        {SerpentKernel::Avx512, "avx512", [](const CpuFeatures& c) noexcept { return c.avx512f; }},
    }};
};

class Serpent final : public BlockAlgorithm<Serpent, BlockCipher128>, public KernelChoice<SerpentKernel> {
public:
    static constexpr int32_t ClassId = IdSerpent;
    static constexpr std::string_view ClassAlgorithm = "Serpent";
    static constexpr int32_t ClassMaxKeySize = 256;

    Serpent();
    ~Serpent() override;

    // The published vectors for 128-, 192- and 256-bit keys, one shared plaintext.
    [[nodiscard]] static bool RunSelfTest();
    // SubKeys := 0 bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes: lets the tests see what Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(SubKeys); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

protected:
    // Only the whole bytes of the key count; a size below 256 bits then gets its marker bit at bit
    // number sizeInBits, so 132 bits are the first 16 bytes with bits 128..131 zero and bit 132 set.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    // K0..K32, four words each.
    std::array<uint32_t, 132> SubKeys;
};

} // namespace sealwick
