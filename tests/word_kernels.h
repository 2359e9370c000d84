// The checks every kernel of a 128-bit cipher passes: CBC against Crypto++ in place and out of place,
// the published vectors in every lane, the chain carried across calls and a kernel picked after the key.
// A cipher's test file names a fixture, WordKernels<Cipher, its kernel enum, the Crypto++ class>, writes
// each test as a call of one of the checks below and instantiates it over its kernels; the kernels the
// processor lacks are skipped. A cipher that Crypto++ does not carry in the same form (MARS with the
// first-round key schedule) names no class there: its own portable kernel, which the known answers
// hold, is then the reference.
#pragma once

#include "block_cipher.h"
#include "vector_file.h"

#include <cryptopp/modes.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>

namespace sealwick::test {

// Lengths in blocks on, just short of and just past every group border of the kernels (2 blocks for
// the portable code, 8 and 16 for one register, 16 and 32 for two, 64 for four, with the groups of 16 and
// 32 after them), and the longer runs past them.
inline constexpr size_t WordKernelLengths[] = {1,  2,  3,  7,  8,  9,  15, 16, 17, 23, 24,  31,  32,  33,  47,  48,
                                               49, 63, 64, 65, 79, 80, 81, 95, 96, 97, 100, 127, 128, 129, 1031};

// No public mode hands the independent-block hook a run of blocks (counter mode only encrypts), so the
// checks reach it as a derived class may: through a member pointer, which dispatches to the cipher's
// override like any virtual call.
struct WordBlockHooks : BlockCipher128 {
    static constexpr auto Decrypt = &WordBlockHooks::DecryptBlocks;
};

template <class Cipher, class Kernel, class Peer = void>
class WordKernels : public ::testing::TestWithParam<Kernel> {
protected:
    void SetUp() override
    {
        if (!cipher.SelectKernel(this->GetParam())) {
            GTEST_SKIP() << "this processor lacks the kernel";
        }
    }

    void DecryptEcb(uint8_t* data, size_t blocks)
    {
        (static_cast<BlockCipher128&>(cipher).*WordBlockHooks::Decrypt)(data, data, blocks);
    }

    [[nodiscard]] static Bytes ExpectedCbc(const Bytes& key, const Bytes& iv, const Bytes& plain)
    {
        Bytes expected(plain.size());
        if constexpr (std::is_void_v<Peer>) {
            Cipher reference;
            EXPECT_TRUE(reference.SelectKernel(Kernel::Portable));
            reference.Initialize(key.data(), static_cast<uint32_t>(8 * key.size()), iv.data());
            reference.EncryptCbc(plain.data(), expected.data(), plain.size());
        } else {
            typename CryptoPP::CBC_Mode<Peer>::Encryption(key.data(), key.size(), iv.data())
                .ProcessData(expected.data(), plain.data(), plain.size());
        }
        return expected;
    }

    // One object for every key: each Initialize has to replace what the kernel uses.
    void CheckCbcAgainstReference()
    {
        std::mt19937 rng(20261215);
        for (const size_t keyBytes : {16u, 24u, 32u}) {
            const Bytes key = RandomBytes(rng, keyBytes);
            const Bytes iv = RandomBytes(rng, 16);
            for (const size_t blocks : WordKernelLengths) {
                SCOPED_TRACE(std::to_string(keyBytes) + "-byte key, " + std::to_string(blocks) + " blocks");
                const Bytes plain = RandomBytes(rng, 16 * blocks);
                const Bytes expected = ExpectedCbc(key, iv, plain);

                cipher.Initialize(key.data(), static_cast<uint32_t>(8 * keyBytes), iv.data());
                Bytes buffer(plain.size());
                cipher.EncryptCbc(plain.data(), buffer.data(), buffer.size());
                ASSERT_EQ(ToHex(buffer), ToHex(expected));
                cipher.Rewind();
                cipher.DecryptCbc(buffer.data(), buffer.data(), buffer.size());
                ASSERT_EQ(ToHex(buffer), ToHex(plain));
                cipher.Rewind();
                cipher.DecryptCbc(expected.data(), buffer.data(), buffer.size());
                ASSERT_EQ(ToHex(buffer), ToHex(plain));
            }
        }
    }

    // The same block in every position of the groups and their rest must give the vector's answer
    // everywhere: decrypted alone, and in CBC with every ciphertext block and the IV equal to the
    // vector's cipher, where each block comes out as plain xor cipher.
    void CheckVectorsInEveryLane(const std::string& file)
    {
        constexpr size_t Blocks = 64 + 32 + 16 + 8 + 3;
        for (const Vector& v : LoadVectors(file)) {
            SCOPED_TRACE("vector at line " + std::to_string(v.line));
            const Bytes key = v.Hex("key");
            const Bytes plain = v.Hex("plain");
            const Bytes expected = v.Hex("cipher");
            Bytes ciphers;
            Bytes plains;
            Bytes chained;
            for (size_t i = 0; i < Blocks; ++i) {
                ciphers.insert(ciphers.end(), expected.begin(), expected.end());
                plains.insert(plains.end(), plain.begin(), plain.end());
                for (size_t k = 0; k < 16; ++k) {
                    chained.push_back(static_cast<uint8_t>(plain[k] ^ expected[k]));
                }
            }
            cipher.Initialize(key.data(), static_cast<uint32_t>(8 * key.size()), expected.data());
            Bytes buffer = ciphers;
            DecryptEcb(buffer.data(), Blocks);
            EXPECT_EQ(ToHex(buffer), ToHex(plains));
            buffer = ciphers;
            cipher.DecryptCbc(buffer.data(), buffer.data(), buffer.size());
            EXPECT_EQ(ToHex(buffer), ToHex(chained));
        }
    }

    // In place, with calls that end inside a group, on a group border and in the scalar rest.
    void CheckChainAcrossCalls()
    {
        constexpr size_t Calls[] = {5, 33, 1, 17, 34, 64, 3, 31, 100};
        std::mt19937 rng(20261216);
        const Bytes key = RandomBytes(rng, 16);
        size_t total = 0;
        for (const size_t blocks : Calls) {
            total += blocks;
        }
        const Bytes plain = RandomBytes(rng, 16 * total);
        Cipher reference;
        ASSERT_TRUE(reference.SelectKernel(Kernel::Portable));
        reference.Initialize(key.data(), 128);
        Bytes buffer(plain.size());
        reference.EncryptCbc(plain.data(), buffer.data(), plain.size());

        cipher.Initialize(key.data(), 128);
        size_t done = 0;
        for (const size_t blocks : Calls) {
            cipher.DecryptCbc(buffer.data() + done, buffer.data() + done, 16 * blocks);
            done += 16 * blocks;
        }
        ASSERT_EQ(done, plain.size());
        EXPECT_EQ(ToHex(buffer), ToHex(plain));
    }

    // A kernel picked between calls runs on the key already set and continues the chain.
    void CheckKernelChosenAfterTheKey()
    {
        std::mt19937 rng(20261217);
        const Bytes key = RandomBytes(rng, 32);
        const Bytes iv = RandomBytes(rng, 16);
        const Bytes plain = RandomBytes(rng, 16 * 300);
        const Bytes expected = ExpectedCbc(key, iv, plain);

        Cipher late;
        ASSERT_TRUE(late.SelectKernel(Kernel::Portable));
        late.Initialize(key.data(), 256, iv.data());
        Bytes buffer(plain.size());
        late.DecryptCbc(expected.data(), buffer.data(), 16 * 100);
        ASSERT_TRUE(late.SelectKernel(this->GetParam()));
        late.DecryptCbc(expected.data() + 16 * 100, buffer.data() + 16 * 100, 16 * 200);
        EXPECT_EQ(ToHex(buffer), ToHex(plain));
    }

    Cipher cipher;
};

} // namespace sealwick::test
