// The two block-size bases, BlockCipher64 (8-byte blocks) and BlockCipher128 (16-byte blocks):
// key set-up with the IV rule, Rewind, LoadIv/ReadIv, the ten mode operations and Wipe.
// Both are one template over the block length B, so they behave identically apart from B.
//
// Every mode below processes the count div B whole blocks first and then, when count mod B = r > 0,
// a tail of r bytes. Input and output may be the same buffer everywhere. The tail rules:
//   CBC (both directions), CFB-block, OFB: cv := E(cv); out := tail xor cv[0..r-1].
//   CTR: t := E(cv); IncrementCounter; out := tail xor t[0..r-1].
//   CFB-8 has no tail: it works byte by byte.
// So a call that ends in a tail leaves cv at E(previous cv): data that follow it in a later call
// are not chained as in a single call.
#pragma once

#include "crypto_base.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace sealwick {

template <size_t B>
class BlockCipherOf : public BlockCipher {
public:
    static constexpr size_t BlockBytes = B;
    static constexpr int32_t ClassBlockSize = static_cast<int32_t>(8 * B);
    using Block = std::array<uint8_t, B>;

    [[nodiscard]] int32_t BlockSize() const final { return ClassBlockSize; }

    // Without an iv: iv := E(B zero bytes) under the new key.
    void Initialize(const uint8_t* key, uint32_t sizeInBits, const uint8_t* ivBlock = nullptr) override;
    // iv and cv := 0xFF bytes, then not initialized.
    void Wipe() noexcept override;
    // cv := iv.
    void Rewind() final;
    void LoadIv(const uint8_t* block) final;
    void ReadIv(uint8_t* block) final;

    // C := E(P xor cv); cv := C.
    void EncryptCbc(const uint8_t* in, uint8_t* out, size_t count) final;
    // P := D(C) xor cv; cv := C. The tail is treated as in EncryptCbc.
    void DecryptCbc(const uint8_t* in, uint8_t* out, size_t count) final;
    // Per byte: c := p xor E(cv)[0]; cv shifts one byte towards index 0 and takes c last.
    void EncryptCfb8(const uint8_t* in, uint8_t* out, size_t count) final;
    void DecryptCfb8(const uint8_t* in, uint8_t* out, size_t count) final;
    // cv := E(cv); C := P xor cv; cv := C.
    void EncryptCfbBlock(const uint8_t* in, uint8_t* out, size_t count) final;
    void DecryptCfbBlock(const uint8_t* in, uint8_t* out, size_t count) final;
    // cv := E(cv); out := in xor cv. Encryption and decryption are the same operation.
    void EncryptOfb(const uint8_t* in, uint8_t* out, size_t count) final;
    void DecryptOfb(const uint8_t* in, uint8_t* out, size_t count) final;
    // t := E(cv); cv := cv + 1 (big-endian, modulo 2^(8B)); out := in xor t.
    void EncryptCtr(const uint8_t* in, uint8_t* out, size_t count) final;
    void DecryptCtr(const uint8_t* in, uint8_t* out, size_t count) final;
    // Each step xors one block of every chain still running into its chaining value and encrypts them
    // all with one EncryptBlocks call, so each cipher's widest independent-block kernel serves here too;
    // the last chain left alone goes on through EncryptCbcBlocks at single-chain speed.
    void EncryptCbcChains(std::span<const CbcChain> chains) final;
    // The straight-line loop still lets the processor overlap a few independent blocks.
    [[nodiscard]] size_t CbcChainLanes() const override { return 4; }

    // cv, read as a big-endian number of B bytes, plus one; a carry out of cv[0] is dropped.
    void IncrementCounter() noexcept;

protected:
    BlockCipherOf() = default;

    // Bulk hooks behind the modes; they run without the initialized check, which the mode has done.
    // BlockAlgorithm below gives every algorithm straight-line versions of them; an algorithm may
    // replace those with several blocks in flight.
    // n independent blocks.
    virtual void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) = 0;
    virtual void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) = 0;
    // n chained CBC blocks from and back into chain (B bytes).
    virtual void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) = 0;
    virtual void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) = 0;

private:
    void CbcTail(const uint8_t* in, uint8_t* out, size_t r);
    void EncryptChainTurn(std::span<const CbcChain> chains);

    Block iv{};
    Block cv{};
};

using BlockCipher64 = BlockCipherOf<8>;
using BlockCipher128 = BlockCipherOf<16>;

extern template class BlockCipherOf<8>;
extern template class BlockCipherOf<16>;

// The common shape of an algorithm class. Derived supplies, besides ExpandKey and Wipe:
//     static constexpr int32_t ClassId; static constexpr std::string_view ClassAlgorithm;
//     static constexpr int32_t ClassMaxKeySize; static bool RunSelfTest();
//     void EncryptOne(const uint8_t* in, uint8_t* out) const;   // one block, in == out allowed
//     void DecryptOne(const uint8_t* in, uint8_t* out) const;
// and this template gives it the checked virtual block operations and bulk loops that call
// EncryptOne/DecryptOne directly, so a mode costs no virtual call per block.
template <class Derived, class Base>
class BlockAlgorithm : public CipherClass<Derived, Base> {
public:
    using Block = typename Base::Block;
    static constexpr size_t B = Base::BlockBytes;

    [[nodiscard]] std::unique_ptr<BlockCipher> NewInstance() const final { return std::make_unique<Derived>(); }

    void EncryptBlock(const uint8_t* in, uint8_t* out) final
    {
        this->CheckInitialized();
        Self().EncryptOne(in, out);
    }
    void DecryptBlock(const uint8_t* in, uint8_t* out) final
    {
        this->CheckInitialized();
        Self().DecryptOne(in, out);
    }

protected:
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override
    {
        for (size_t i = 0; i < blocks; ++i) {
            Self().EncryptOne(in + i * B, out + i * B);
        }
    }
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override
    {
        for (size_t i = 0; i < blocks; ++i) {
            Self().DecryptOne(in + i * B, out + i * B);
        }
    }
    void EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override
    {
        Block x;
        for (size_t i = 0; i < blocks; ++i) {
            for (size_t k = 0; k < B; ++k) {
                x[k] = static_cast<uint8_t>(in[i * B + k] ^ chain[k]);
            }
            Self().EncryptOne(x.data(), chain);
            __builtin_memcpy(out + i * B, chain, B);
        }
    }
    void DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) override
    {
        Block c;
        Block p;
        for (size_t i = 0; i < blocks; ++i) {
            __builtin_memcpy(c.data(), in + i * B, B);
            Self().DecryptOne(c.data(), p.data());
            for (size_t k = 0; k < B; ++k) {
                out[i * B + k] = static_cast<uint8_t>(p[k] ^ chain[k]);
            }
            __builtin_memcpy(chain, c.data(), B);
        }
    }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

// One stored known answer of a RunSelfTest. keyBits 0 means the whole key.
struct SelfTestVector {
    std::span<const uint8_t> key;
    std::span<const uint8_t> plain;
    std::span<const uint8_t> cipher;
    uint32_t keyBits = 0;
};

// The self-test every algorithm runs on an object of its own: for each vector, Initialize (no IV),
// EncryptBlock the plain text and compare, Rewind, DecryptBlock in place and compare, Wipe.
// Every vector runs; the result is true only when all comparisons match.
[[nodiscard]] bool RunBlockSelfTest(BlockCipher& cipher, std::span<const SelfTestVector> vectors);

template <class C>
[[nodiscard]] bool RunBlockSelfTest(std::initializer_list<SelfTestVector> vectors)
{
    C cipher;
    return RunBlockSelfTest(cipher, std::span<const SelfTestVector>(vectors.begin(), vectors.size()));
}

} // namespace sealwick
