// RC6-32/20/b (R. L. Rivest, M. J. B. Robshaw, R. Sidney, Y. L. Yin, "The RC6 Block Cipher", v1.1,
// 1998): 128-bit block, 20 rounds, keys of 8 to 2048 bits.
// Side channels: data-dependent rotations, constant-time on x86; no table lookups, in any kernel
// (docs/side_channels.md).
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

// How runs of independent blocks are decrypted (CBC decryption). Every kernel computes the same
// function: Portable two blocks at a time in scalar code, Avx2 8 and Avx512 16 blocks to a register,
// one word of a block in each 32-bit lane; the blocks short of a register's worth take the scalar
// code. Encryption chains every block to the one before and runs the scalar code on every kernel.
enum class Rc6Kernel : uint8_t { Portable, Avx2, Avx512 };

template <>
struct KernelTable<Rc6Kernel> {
    static constexpr std::array<KernelRow<Rc6Kernel>, 3> rows = {{
        {Rc6Kernel::Portable, "portable", Everywhere},
        {Rc6Kernel::Avx2, "avx2", [](const CpuFeatures& c) noexcept { return c.avx2; }},
        {Rc6Kernel::Avx512, "avx512", [](const CpuFeatures& c) noexcept { return c.avx512f; }},
    }};
};

class Rc6 final : public BlockAlgorithm<Rc6, BlockCipher128>, public KernelChoice<Rc6Kernel> {
public:
    static constexpr int32_t ClassId = IdRc6;
    static constexpr std::string_view ClassAlgorithm = "RC6";
    static constexpr int32_t ClassMaxKeySize = 2048;

    Rc6();
    ~Rc6() override;

    // The paper's test vectors for the non-zero 128-bit and 256-bit keys.
    [[nodiscard]] static bool RunSelfTest();
    // SubKeys := 0xFF bytes, then the base's Wipe.
    void Wipe() noexcept override;

    // A copy of the key schedule's bytes: lets the tests see what Wipe leaves.
    [[nodiscard]] std::vector<uint8_t> KeySchedule() const { return CopyBytes(SubKeys); }

    void EncryptOne(const uint8_t* in, uint8_t* out) const;
    void DecryptOne(const uint8_t* in, uint8_t* out) const;

    [[nodiscard]] size_t CbcChainLanes() const override;

protected:
    // Only the whole bytes of the key count; a trailing part-byte is ignored. A key below 8 bits
    // has no whole byte: it is scheduled as the paper's empty key (b = 0: c = 1, L[0] = 0), which
    // is also what the 8-, 16-, 24- and 32-bit all-zero keys give.
    void ExpandKey(const uint8_t* key, uint32_t sizeInBits) override;

    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    // Decryption has no chain between blocks, so several blocks run interleaved.
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override;

private:
    // The whole groups the selected wide kernel takes; returns how many blocks it did.
    size_t DecryptWide(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) const;

    // S[0], S[1] pre-whitening; S[2i], S[2i+1] round i; S[42], S[43] post-whitening.
    std::array<uint32_t, 44> SubKeys;
};

} // namespace sealwick
