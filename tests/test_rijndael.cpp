// Rijndael's own rules: the shape (key words, rounds) is chosen on the whole key bytes, zero-filled to
// 16, 24 or 32; Wipe leaves the schedule at zero. Its kernels (the lookup tables, AES-NI, VAES on 256-
// and 512-bit vectors) are in the kernel suite (test_kernels.cpp).
#include "rijndael.h"
#include "vector_file.h"

#include <cryptopp/aes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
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

} // namespace
} // namespace sealwick::test
