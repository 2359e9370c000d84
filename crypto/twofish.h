// Twofish (B. Schneier, J. Kelsey, D. Whiting, D. Wagner, C. Hall, N. Ferguson, "Twofish: A 128-Bit Block
// Cipher", 1998): 128-bit block, 16 rounds, keys of 128, 192 or 256 bits; shorter keys are filled up with
// zero bits to the next of these lengths.
// Side channels: lookups in key-dependent tables, not constant-time (the AVX2 and AVX-512 kernels read
// them with gathers; the VBMI one only for the groups short of 64) (cache timing; docs/side_channels.md).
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
// of a block in each 32-bit lane, the keyed tables read with gathers; Avx512Vbmi 64 blocks at a time on byte planes,
// the key's byte boxes held in registers and looked up by byte permutes, the MDS step as affine maps
// (needs VBMI and GFNI), the groups of 16 and 32 left over on the gathers. The blocks short of a
// register take the scalar code. Encryption runs the scalar code on every kernel.
enum class TwofishKernel : uint8_t { Portable, Avx2, Avx512, Avx512Vbmi };

template <>
struct KernelTable<TwofishKernel> {
    static constexpr std::array<KernelRow<TwofishKernel>, 4> rows = {{
        {TwofishKernel::Portable, "portable", Everywhere},
        {TwofishKernel::Avx2, "avx2", [](const CpuFeatures& c) noexcept { return c.avx2; }},
        {TwofishKernel::Avx512, "avx512", [](const CpuFeatures& c) noexcept { return c.avx512f; }},
        {TwofishKernel::Avx512Vbmi, "avx512vbmi",
         [](const CpuFeatures& c) noexcept { return c.avx512f && c.avx512bw && c.avx512vbmi && c.gfni; }},
    }};
};

class Twofish final : public BlockAlgorithm<Twofish, BlockCipher128>, public KernelChoice<TwofishKernel> {
public:
    static constexpr int32_t ClassId = IdTwofish;
    static constexpr std::string_view ClassAlgorithm = "Twofish";
    static constexpr int32_t ClassMaxKeySize = 256;

    // Also builds the process-wide MDS column tables on first use.
    Twofish();
    ~Twofish() override;

    // The iterated test of the Twofish submission (ecb_tbl.txt), 49 key schedules per key length.
    [[nodiscard]] static bool RunSelfTest();
    // SubKeys and KeyedSBoxes := 0xFF bytes, then the base's Wipe. The MDS tables stay.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes (SubKeys, then KeyedSBoxes): lets the tests see what Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(SubKeys, KeyedSBoxes); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

protected:
    // The key length is chosen on the size in bits (at most 128, 192, else 256), the key bytes are the
    // whole bytes of the size, zero-filled up to that length.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    // Several independent blocks in flight: a single block's rounds are one long dependency chain.
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    // The whole groups the selected wide kernel takes; returns how many blocks it did.
    size_t DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;
    template <size_t N>
    void EncryptMany(const uint8_t* in, uint8_t* out) const;
    template <size_t N>
    void DecryptMany(const uint8_t* in, uint8_t* out) const;
    template <size_t N>
    void DecryptCbcMany(const uint8_t* in, uint8_t* out, uint8_t* chain) const;

    // K0..K3 input whitening, K4..K7 output whitening, K8..K39 two per round.
    std::array<uint32_t, 40> SubKeys;
    // The key-dependent tables T0..T3 of g, interleaved: T0[v] at 2v, T1[v] at 2v + 1, T2[v] at 512 + 2v,
    // T3[v] at 513 + 2v, so one scaled index reaches a pair.
    std::array<uint32_t, 1024> KeyedSBoxes;
};

} // namespace sealwick
