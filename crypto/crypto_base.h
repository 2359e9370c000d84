// The component bases shared by every cipher and hash: Cipher, BlockCipher, Hash, their three
// exception classes, and XorBytes.
//
// Class-level values. Every algorithm class declares its values as static members, so they are
// answered without an instance:
//     Blowfish::ClassId, Blowfish::ClassAlgorithm, Blowfish::ClassMaxKeySize, Blowfish::ClassBlockSize,
//     Blowfish::RunSelfTest()
// and the same values through any instance by the virtual getters Id(), Algorithm(), MaxKeySize(),
// BlockSize() and SelfTest(). The CipherClass template below turns the static members into the
// virtual getters, so an algorithm never writes the getters by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sealwick {

class CipherError : public std::runtime_error {
public:
    CipherError() : std::runtime_error("Invalid key size") {}

protected:
    explicit CipherError(const char* message) : std::runtime_error(message) {}
};

class BlockCipherError : public CipherError {
public:
    BlockCipherError() : CipherError("Cipher not initialized") {}
};

class HashError : public std::runtime_error {
public:
    HashError() : std::runtime_error("Hash not initialized") {}
};

enum class ChainingMode : uint8_t { cmCBC = 0, cmCFB8bit = 1, cmCFBblock = 2, cmOFB = 3, cmCTR = 4 };

// dest[i] ^= src[i] for i < count.
void XorBytes(uint8_t* dest, const uint8_t* src, size_t count);

class Cipher {
public:
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    // A base destructor cannot reach the most derived Wipe; every concrete class wipes in its own.
    virtual ~Cipher() = default;

    [[nodiscard]] virtual int32_t Id() const = 0;
    [[nodiscard]] virtual std::string_view Algorithm() const = 0;
    [[nodiscard]] virtual int32_t MaxKeySize() const = 0;
    // The class's RunSelfTest, reached through an instance.
    [[nodiscard]] virtual bool SelfTest() const = 0;

    // Wipes an initialized cipher first, then checks the size: 0, not a multiple of 4, or above
    // MaxKeySize raises CipherError and leaves the cipher not initialized.
    virtual void Initialize(const uint8_t* key, uint32_t sizeInBits, const uint8_t* iv = nullptr);
    virtual void Wipe() noexcept;
    virtual void Rewind() = 0;
    virtual void EncryptBuffer(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void DecryptBuffer(const uint8_t* in, uint8_t* out, size_t count) = 0;
    // The ciphertext of the string's bytes as Base64 text, and back. Neither rewinds.
    [[nodiscard]] virtual std::string EncryptText(std::string_view text);
    [[nodiscard]] virtual std::string DecryptText(std::string_view text);

    [[nodiscard]] bool Initialized() const noexcept { return initialized; }

protected:
    Cipher() = default;
    void CheckInitialized() const
    {
        if (!initialized) {
            throw BlockCipherError();
        }
    }

private:
    bool initialized = false;
};

// One chain of a multi-chain CBC encryption (BlockCipher::EncryptCbcChains): count bytes from in to out,
// in == out allowed, chained from and back into chain, BlockSize() / 8 bytes that the caller keeps: the
// IV for a chain that starts, what the last call left for one that goes on. A count that is not a
// multiple of the block length ends in a tail, treated as in EncryptCbc.
struct CbcChain {
    const uint8_t* in = nullptr;
    uint8_t* out = nullptr;
    size_t count = 0;
    uint8_t* chain = nullptr;
};

class BlockCipher : public Cipher {
public:
    static constexpr size_t MaxCbcChainsAtOnce = 128;

    [[nodiscard]] ChainingMode CipherMode() const noexcept { return cipherMode; }
    void SetCipherMode(ChainingMode mode) noexcept { cipherMode = mode; }

    [[nodiscard]] virtual int32_t BlockSize() const = 0;
    // A new, not initialized cipher of the same class (for work split over threads).
    [[nodiscard]] virtual std::unique_ptr<BlockCipher> NewInstance() const = 0;
    // Sets iv and rewinds.
    virtual void LoadIv(const uint8_t* block) = 0;
    // Writes the current chaining value (not iv).
    virtual void ReadIv(uint8_t* block) = 0;
    // One block; in == out allowed. Raise BlockCipherError when not initialized.
    virtual void EncryptBlock(const uint8_t* in, uint8_t* out) = 0;
    virtual void DecryptBlock(const uint8_t* in, uint8_t* out) = 0;

    // The mode operations. Each checks that the cipher is initialized before touching a byte,
    // processes count div B whole blocks and then a tail of count mod B bytes, continues from the
    // chaining value the previous call left, and allows in == out.
    virtual void EncryptCbc(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void DecryptCbc(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void EncryptCfb8(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void DecryptCfb8(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void EncryptCfbBlock(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void DecryptCfbBlock(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void EncryptOfb(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void DecryptOfb(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void EncryptCtr(const uint8_t* in, uint8_t* out, size_t count) = 0;
    virtual void DecryptCtr(const uint8_t* in, uint8_t* out, size_t count) = 0;

    // CBC encryption of independent chains side by side, one block of each per step, so that a kernel
    // that decrypts many blocks at once encrypts as many chains at once. Each chain comes out, output
    // and chaining value, exactly as LoadIv(chain), EncryptCbc(in, out, count), ReadIv(chain) would
    // leave it; the object's own IV and chaining value are not touched, so one keyed object serves any
    // number of chains. Chains may differ in length (a short one drops out and the others go on), but
    // no chain's buffers may overlap another's. Checks that the cipher is initialized.
    // Each step touches one block of every chain: buffers that start at the same offset within a 4 KiB
    // page (chunk slots of a power-of-two size, say) all fall into one set of the first-level cache and
    // evict one another at every step, which cost 64 chains two thirds of their speed in the benchmark.
    // Start chain i's buffer i cache lines further on.
    virtual void EncryptCbcChains(std::span<const CbcChain> chains) = 0;
    // How many chains of equal length it pays to hand over at once on this object's kernel: the blocks
    // its widest encryption path takes side by side. Fewer leave lanes empty; more are welcome too (a
    // kernel with two groups in flight takes twice as many), up to MaxCbcChainsAtOnce, beyond which the
    // chains are run in turns.
    [[nodiscard]] virtual size_t CbcChainLanes() const = 0;

    // By CipherMode; a value outside the five modes does nothing.
    void EncryptBuffer(const uint8_t* in, uint8_t* out, size_t count) override;
    void DecryptBuffer(const uint8_t* in, uint8_t* out, size_t count) override;
    // A block cipher encrypts text in 8-bit CFB, whatever its CipherMode.
    [[nodiscard]] std::string EncryptText(std::string_view text) override;
    [[nodiscard]] std::string DecryptText(std::string_view text) override;

protected:
    BlockCipher() = default;
    // The algorithm's key schedule; called only by Initialize, after the size check passed and the
    // cipher was marked initialized.
    virtual void ExpandKey(const uint8_t* key, uint32_t sizeInBits) = 0;

private:
    ChainingMode cipherMode = ChainingMode::cmCBC;
};

class Hash {
public:
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    virtual ~Hash() = default;

    [[nodiscard]] virtual int32_t Id() const = 0;
    [[nodiscard]] virtual std::string_view Algorithm() const = 0;
    [[nodiscard]] virtual int32_t HashSize() const = 0;
    [[nodiscard]] virtual bool SelfTest() const = 0;

    virtual void Initialize() = 0;
    // Writes HashSize / 8 bytes and wipes the hash.
    virtual void Final(uint8_t* digest) = 0;
    virtual void Wipe() noexcept = 0;
    virtual void Update(const uint8_t* data, size_t count) = 0;
    void UpdateText(std::string_view text);

    [[nodiscard]] bool Initialized() const noexcept { return initialized; }

protected:
    Hash() = default;
    void CheckInitialized() const
    {
        if (!initialized) {
            throw HashError();
        }
    }
    bool initialized = false;
};

// Turns an algorithm's static class-level members into the virtual getters.
template <class Derived, class Base>
class CipherClass : public Base {
public:
    [[nodiscard]] int32_t Id() const final { return Derived::ClassId; }
    [[nodiscard]] std::string_view Algorithm() const final { return Derived::ClassAlgorithm; }
    [[nodiscard]] int32_t MaxKeySize() const final { return Derived::ClassMaxKeySize; }
    [[nodiscard]] bool SelfTest() const final { return Derived::RunSelfTest(); }
};

} // namespace sealwick
