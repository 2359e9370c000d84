// DES (FIPS 46-3) and Triple DES in the encrypt-decrypt-encrypt arrangement of NIST SP 800-67:
// 64-bit block, keys of up to 192 bits supplying three DES keys.
// Side channels: the portable rounds look up SP tables at key-dependent indexes, not constant-time; the
// AVX-512 kernel (CBC decryption) permutes whole tables in registers (docs/side_channels.md).
#pragma once

#include "algorithm_ids.h"
#include "block_cipher.h"
#include "bytes.h"
#include "kernel_choice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sealwick {

// The DES core shared by the DES-based algorithms. It holds no key material of its own: the primitives
// work only on the schedule and blocks passed to them and check nothing.
class CustomDes : public BlockCipher64 {
public:
    // One DES key schedule: for each of the 16 rounds, in encryption order, the 48-bit round key Ki of
    // FIPS 46-3 packed into two words. Word 0 holds key bits 1-6, 13-18, 25-30, 37-42 at word bits 2-7,
    // 10-15, 18-23, 26-31; word 1 holds bits 7-12, 19-24, 31-36 at 6-11, 14-19, 22-27 and bits 43-48 at
    // word bits 30, 31, 0, 1, 2, 3 (the lower-numbered key bit at the lower word bit; the rest are 0).
    using DesSchedule = std::array<uint32_t, 32>;

    // PC-1, the left shifts and PC-2 of FIPS 46-3 on exactly 8 key bytes. The parity bits (the least
    // significant bit of every byte) do not take part; weak keys are not detected.
    static void DesSetupKey(const uint8_t* key, DesSchedule& schedule) noexcept;
    // One block each; in == out allowed.
    static void DesEncryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule& schedule) noexcept;
    static void DesDecryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule& schedule) noexcept;

protected:
    CustomDes() = default;
};

// How CBC decryption and independent blocks run. Both kernels compute the same function: Portable
// interleaves two blocks in scalar code (decryption only), Avx512 runs sixteen, one per lane (also the
// chains of a multi-chain CBC encryption). Single-chain encryption, and the blocks a group of sixteen
// leaves over, always take the scalar code.
enum class DesKernel : uint8_t { Portable, Avx512 };

template <>
struct KernelTable<DesKernel> {
    static constexpr std::array<KernelRow<DesKernel>, 2> rows = {{
        {DesKernel::Portable, "portable", Everywhere},
        {DesKernel::Avx512, "avx512", [](const CpuFeatures& c) noexcept { return c.avx512f; }},
    }};
};

class TripleDes final : public BlockAlgorithm<TripleDes, CustomDes>, public KernelChoice<DesKernel> {
public:
    static constexpr int32_t ClassId = IdTripleDes;
    static constexpr std::string_view ClassAlgorithm = "3DES";
    static constexpr int32_t ClassMaxKeySize = 192;

    TripleDes();
    ~TripleDes() override;

    // The NIST SP 800-67 three-key example.
    [[nodiscard]] static bool RunSelfTest();
    // KeySchedules := 0 bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedules' bytes: lets the tests see what Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(KeySchedules); }

    [[nodiscard]] size_t CbcChainLanes() const override;

    // E(K3, D(K2, E(K1, P))) and its inverse; in == out allowed.
    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

protected:
    // Only the whole bytes of the key count, zero-filled to 24. Sizes up to 128 bits reuse the first DES
    // key as the third (two-key Triple DES); the choice is made on the size in bits, so 132 bits already
    // take a third key of their own (all zero bytes).
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    // Several independent blocks at once: DES rounds are latency-bound, so interleaving fills the pipeline.
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    // Keeps the chaining value inside the permuted domain, off the serial path.
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    template <size_t N>
    void DecryptGroup(const uint8_t* in, uint8_t* out, uint8_t* chain) const;
    // The whole groups the selected kernel takes at once; returns how many blocks it did.
    size_t DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;

    // First, second and third DES key.
    std::array<DesSchedule, 3> KeySchedules;
};

} // namespace sealwick
