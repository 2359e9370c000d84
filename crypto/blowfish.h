// Blowfish (B. Schneier, 1993): 64-bit block, 16 rounds, keys of 8 to 448 bits.
// Side channels: the portable code looks up the key-dependent S-boxes at data-dependent addresses and
// is not constant-time (docs/side_channels.md). The Avx512Vbmi kernel loads the tables whole and
// selects entries inside registers, so its memory accesses do not depend on key or data; the blocks
// it leaves over, and CBC encryption, still take the portable code.
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"
#include "bytes.h"
#include "kernel_choice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sealwick {

// How runs of independent blocks go (CBC decryption, and counter mode's batches of 128). Both kernels
// compute the same function. Portable keeps four blocks in flight in scalar code. Avx512Vbmi (AVX-512
// F and BW with VBMI's byte permutes) takes groups of 64 blocks, byte-sliced: each register holds one
// byte of one half of all 64 blocks, so an S-box lookup is a byte permute over the whole table in
// registers, and the 32-bit additions carry from byte register to byte register. The blocks short of a
// group run on the portable code, and so does CBC encryption, which chains every block to the one
// before and has a switch of its own (BlowfishChainKernel).
enum class BlowfishKernel : uint8_t { Portable, Avx512Vbmi };

template <>
struct KernelTable<BlowfishKernel> {
    static constexpr std::array<KernelRow<BlowfishKernel>, 2> rows = {{
        {BlowfishKernel::Portable, "portable", Everywhere},
        {BlowfishKernel::Avx512Vbmi, "avx512vbmi",
         [](const CpuFeatures& c) noexcept { return c.avx512f && c.avx512bw && c.avx512vbmi; }},
    }};
};

// How single-chain CBC encryption, one block at a time on the latency of the rounds, takes the bytes
// out of a word. Portable: a shift and a zero-extension, two dependent steps. Bextr: BMI1's bextr, one
// step where it is a single micro-op (AMD's cores, with or without AVX-512). Intel's takes two: there it
// made the encryption slower (0.94 of OpenSSL against 1.02, bench/results/2026-12-15-blowfish-encrypt-*),
// so it runs on any processor with BMI1 but a new object takes it only on AMD. Independent of the wide
// kernel, which this path never uses.
enum class BlowfishChainKernel : uint8_t { Portable, Bextr };

template <>
struct KernelTable<BlowfishChainKernel> {
    static constexpr std::array<KernelRow<BlowfishChainKernel>, 2> rows = {{
        {BlowfishChainKernel::Portable, "portable", Everywhere},
        {BlowfishChainKernel::Bextr, "bextr", [](const CpuFeatures& c) noexcept { return c.bmi1; },
         [](const CpuFeatures& c) noexcept { return c.fastBextr; }},
    }};
};

class Blowfish final : public BlockAlgorithm<Blowfish, BlockCipher64>, public KernelChoice<BlowfishKernel> {
public:
    static constexpr int32_t ClassId = IdBlowfish;
    static constexpr std::string_view ClassAlgorithm = "Blowfish";
    static constexpr int32_t ClassMaxKeySize = 448;

    Blowfish();
    ~Blowfish() override;

    // Two vectors of the published table for 64-bit keys.
    [[nodiscard]] static bool RunSelfTest();
    // SBoxBytes, SBoxes and PArray := 0xFF bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes (SBoxBytes, SBoxes, PArray): lets the tests see what Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(SBoxBytes, SBoxes, PArray); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

    // The CBC encryption's switch beside the wide kernel's: the same calls, told apart by the enumeration.
    using KernelChoice<BlowfishKernel>::KernelSupported;
    using KernelChoice<BlowfishKernel>::SelectKernel;
    [[nodiscard]] static bool KernelSupported(BlowfishChainKernel wanted) noexcept
    {
        return KernelChoice<BlowfishChainKernel>::KernelSupported(wanted);
    }
    bool SelectKernel(BlowfishChainKernel wanted) noexcept { return chainKernel.SelectKernel(wanted); }
    [[nodiscard]] BlowfishChainKernel ChainKernel() const noexcept { return chainKernel.Kernel(); }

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
    template <size_t N, bool Decrypting, bool Bmi>
    void Rounds(uint32_t* l, uint32_t* r) const;
    template <bool Bmi>
    void ChainedEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;
    template <size_t N, bool Decrypting>
    void Crypt(const uint8_t* in, uint8_t* out) const;
    // The whole groups the selected kernel takes (with a chain, in CBC); returns how many blocks it did.
    template <bool Decrypting>
    size_t RunWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;

    // The S-boxes again, split into bytes for the byte-sliced kernel: byte j (bits 8j..8j+7) of entry
    // v of box i at 1024 i + 256 j + v. Aligned so that each 64-byte quarter of a plane is one load.
    alignas(64) std::array<uint8_t, 4 * 4 * 256> SBoxBytes;
    std::array<uint32_t, 4 * 256> SBoxes; // S0, S1, S2, S3 one after another
    std::array<uint32_t, 18> PArray;
    KernelChoice<BlowfishChainKernel> chainKernel;
};

} // namespace sealwick
