// Rijndael's own rules: the shape (key words, rounds) is chosen on the whole key bytes, zero-filled to
// 16, 24 or 32; Wipe leaves the schedule at zero; and every code path this processor has (the lookup
// tables, AES-NI, VAES on 256- and 512-bit vectors) gives the same bytes as Crypto++ for every batch
// size of its bulk loops.
#include "rijndael.h"
#include "vector_file.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

namespace sealwick::test {
namespace {

uint32_t RoundCountOf(const Rijndael& cipher)
{
    uint32_t rounds = 0;
    std::memcpy(&rounds, cipher.KeySchedule().data(), sizeof rounds);
    return rounds;
}

struct KeySizeCase {
    uint32_t sizeInBits;
    size_t filledBytes; // the AES key, zero-filled, that gives the same cipher
};

// Unlike Twofish, the shape follows the whole bytes: 132 bits is AES-128 on 16 bytes, 196 bits AES-192
// on 24; 160 bits is AES-192 with 4 zero bytes; 4 bits has no whole byte and is the all-zero AES-128 key.
const KeySizeCase KeySizeCases[] = {
    {4, 16}, {64, 16}, {128, 16}, {132, 16}, {160, 24}, {192, 24}, {196, 24}, {200, 32}, {252, 32}, {256, 32},
};

void PrintTo(const KeySizeCase& row, std::ostream* os)
{
    *os << row.sizeInBits << " bits";
}

class RijndaelKeySize : public ::testing::TestWithParam<KeySizeCase> {};

TEST_P(RijndaelKeySize, EqualsTheZeroFilledAesKey)
{
    const KeySizeCase& row = GetParam();
    // Every byte set, so a byte read past the whole bytes of the size would show.
    Bytes key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0xC3 ^ (29 * i + 7));
    }
    Bytes filled(row.filledBytes, 0);
    std::copy_n(key.begin(), row.sizeInBits / 8, filled.begin());
    CryptoPP::AESEncryption peer(filled.data(), filled.size());

    Rijndael cipher;
    cipher.Initialize(key.data(), row.sizeInBits);
    EXPECT_EQ(RoundCountOf(cipher), row.filledBytes / 4 + 6);
    const Bytes plain = FromHex("00112233445566778899AABBCCDDEEFF");
    Bytes expected(16);
    peer.ProcessBlock(plain.data(), expected.data());
    Bytes out(16);
    cipher.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(ToHex(out), ToHex(expected));
    cipher.DecryptBlock(expected.data(), out.data());
    EXPECT_EQ(ToHex(out), ToHex(plain));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RijndaelKeySize, ::testing::ValuesIn(KeySizeCases),
                         [](const auto& row) { return std::to_string(row.param.sizeInBits) + "Bits"; });

TEST(Rijndael, WipeLeavesRoundCountAndKeysAtZero)
{
    const auto allZero = [](const Rijndael& c) {
        const auto bytes = c.KeySchedule();
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
    };
    Rijndael cipher;
    EXPECT_EQ(cipher.KeySchedule().size(), 4 + 2 * 15 * 8 * 4);
    EXPECT_TRUE(allZero(cipher));

    const Bytes key(32, 0x5A);
    cipher.Initialize(key.data(), 256);
    EXPECT_EQ(RoundCountOf(cipher), 14U);
    cipher.Wipe();
    EXPECT_TRUE(allZero(cipher));
    EXPECT_FALSE(cipher.Initialized());
    Bytes block(16);
    EXPECT_THROW(cipher.EncryptBlock(block.data(), block.data()), BlockCipherError);
    EXPECT_THROW(cipher.DecryptBlock(block.data(), block.data()), BlockCipherError);
}

// ---------------------------------------------------------------------------------------------
// Every code path the processor supports, each forced in turn.

struct PathCase {
    RijndaelKernel kernel;
    const char* name;
};

const PathCase PathCases[] = {
    {RijndaelKernel::Portable, "Portable"},
    {RijndaelKernel::AesNi, "AesNi"},
    {RijndaelKernel::Vaes256, "Vaes256"},
    {RijndaelKernel::Vaes512, "Vaes512"},
};

void PrintTo(const PathCase& row, std::ostream* os)
{
    *os << row.name;
}

class RijndaelPath : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        if (!Rijndael::KernelSupported(GetParam().kernel)) {
            GTEST_SKIP() << "this processor lacks the instructions of " << GetParam().name;
        }
        ASSERT_TRUE(cipher.SelectKernel(GetParam().kernel));
    }

    Rijndael cipher;
};

TEST_P(RijndaelPath, KnownAnswers)
{
    for (const Vector& v : LoadVectors("rijndael.txt")) {
        SCOPED_TRACE("vector at line " + std::to_string(v.line));
        const Bytes key = v.Hex("key");
        const Bytes plain = v.Hex("plain");
        const Bytes expected = v.Hex("cipher");
        cipher.Initialize(key.data(), static_cast<uint32_t>(8 * key.size()));
        Bytes out = plain;
        cipher.EncryptBlock(out.data(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(expected));
        cipher.DecryptBlock(out.data(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(plain));
    }
}

// Block counts around every batch edge of the bulk loops (8 blocks for AES-NI, 12 for 256-bit VAES,
// 32 and then 4 for 512-bit VAES), each run in place and between two buffers, under every key length.
TEST_P(RijndaelPath, CbcAndCtrMatchCryptoPP)
{
    std::mt19937 rng(4321);
    for (const size_t keyBytes : {16, 24, 32}) {
        for (const size_t blocks : {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 31, 32, 33, 35, 36, 37, 45, 100}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(std::to_string(keyBytes) + "-byte key, " + std::to_string(blocks) + " blocks" +
                             (inPlace ? ", in place" : ""));
                const Bytes key = RandomBytes(rng, keyBytes);
                const Bytes iv = RandomBytes(rng, 16);
                const Bytes plain = RandomBytes(rng, 16 * blocks);
                const auto run = [&](void (BlockCipher::*op)(const uint8_t*, uint8_t*, size_t), const Bytes& in) {
                    Bytes out = inPlace ? in : Bytes(in.size());
                    (cipher.*op)(inPlace ? out.data() : in.data(), out.data(), in.size());
                    return out;
                };

                Bytes expected(plain.size());
                CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption(key.data(), key.size(), iv.data())
                    .ProcessData(expected.data(), plain.data(), plain.size());
                cipher.Initialize(key.data(), static_cast<uint32_t>(8 * keyBytes), iv.data());
                EXPECT_EQ(ToHex(run(&BlockCipher::EncryptCbc, plain)), ToHex(expected));
                Bytes chain(16);
                cipher.ReadIv(chain.data());
                EXPECT_EQ(ToHex(chain), ToHex(Bytes(expected.end() - 16, expected.end())));
                cipher.Rewind();
                EXPECT_EQ(ToHex(run(&BlockCipher::DecryptCbc, expected)), ToHex(plain));
                cipher.ReadIv(chain.data());
                EXPECT_EQ(ToHex(chain), ToHex(Bytes(expected.end() - 16, expected.end())));

                CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption(key.data(), key.size(), iv.data())
                    .ProcessData(expected.data(), plain.data(), plain.size());
                cipher.Rewind();
                EXPECT_EQ(ToHex(run(&BlockCipher::EncryptCtr, plain)), ToHex(expected));
            }
        }
    }
}

// The AES-NI kernels expand the key on AES instructions instead of tables: the schedule, forward and
// inverse, must be the tables' to the byte, for every key length and for the zero-filled odd sizes.
TEST_P(RijndaelPath, KeyScheduleEqualsThePortableOne)
{
    std::mt19937 rng(97);
    Rijndael portable;
    ASSERT_TRUE(portable.SelectKernel(RijndaelKernel::Portable));
    for (const uint32_t sizeInBits : {128U, 192U, 256U, 160U, 200U, 8U}) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(sizeInBits) + " bits, key " + std::to_string(round));
            const Bytes key = RandomBytes(rng, 32);
            portable.Initialize(key.data(), sizeInBits);
            cipher.Initialize(key.data(), sizeInBits);
            EXPECT_EQ(ToHex(cipher.KeySchedule()), ToHex(portable.KeySchedule()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RijndaelPath, ::testing::ValuesIn(PathCases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace sealwick::test
