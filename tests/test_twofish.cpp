// Twofish's own rules: the key length is chosen on the size in bits while only the whole key bytes are
// used, zero-filled to that length; and Wipe leaves every schedule byte at 0xFF. Expected blocks come
// from Crypto++ keyed with the zero-filled key. Its kernels are in the kernel suite (test_kernels.cpp).
#include "twofish.h"
#include "vector_file.h"

#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace sealwick::test {
namespace {

struct KeySizeCase {
    uint32_t sizeInBits;
    size_t filledBytes; // the length of the zero-filled key that gives the same cipher
};

// Sizes that are not a multiple of 8 keep their whole bytes only, but still count towards the length:
// 132 bits is a 192-bit key of 16 bytes and 8 zero bytes, 196 bits a 256-bit key of 24 and 8.
const KeySizeCase KeySizeCases[] = {
    {4, 16}, {64, 16}, {124, 16}, {128, 16}, {132, 24}, {160, 24}, {192, 24}, {196, 32}, {200, 32}, {252, 32},
};

void PrintTo(const KeySizeCase& row, std::ostream* os)
{
    *os << row.sizeInBits << " bits";
}

class TwofishKeySize : public ::testing::TestWithParam<KeySizeCase> {};

TEST_P(TwofishKeySize, EqualsTheZeroFilledKeyOfTheChosenLength)
{
    const KeySizeCase& row = GetParam();
    // Every byte set, so a byte read past the whole bytes of the size would show.
    Bytes key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0xA5 ^ (37 * i + 11));
    }
    Bytes filled(row.filledBytes, 0);
    std::copy_n(key.begin(), row.sizeInBits / 8, filled.begin());
    CryptoPP::TwofishEncryption peer(filled.data(), filled.size());

    Twofish cipher;
    cipher.Initialize(key.data(), row.sizeInBits);
    const Bytes plain = FromHex("00112233445566778899AABBCCDDEEFF");
    Bytes expected(16);
    peer.ProcessBlock(plain.data(), expected.data());
    Bytes out(16);
    cipher.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(ToHex(out), ToHex(expected));
    cipher.DecryptBlock(expected.data(), out.data());
    EXPECT_EQ(ToHex(out), ToHex(plain));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TwofishKeySize, ::testing::ValuesIn(KeySizeCases),
                         [](const auto& row) { return std::to_string(row.param.sizeInBits) + "Bits"; });

TEST(Twofish, WipeLeavesEveryScheduleByteAtFF)
{
    const auto allFF = [](const Twofish& c) {
        const auto bytes = c.KeySchedule();
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
    };
    Twofish cipher;
    EXPECT_EQ(cipher.KeySchedule().size(), 4 * (40 + 1024));
    EXPECT_TRUE(allFF(cipher));

    const Bytes key(32, 0x5A);
    cipher.Initialize(key.data(), 256);
    EXPECT_FALSE(allFF(cipher));
    cipher.Wipe();
    EXPECT_TRUE(allFF(cipher));
    EXPECT_FALSE(cipher.Initialized());
    Bytes block(16);
    EXPECT_THROW(cipher.EncryptBlock(block.data(), block.data()), BlockCipherError);
    EXPECT_THROW(cipher.DecryptBlock(block.data(), block.data()), BlockCipherError);
}

// Counter blocks go through the bulk encryption, several blocks in flight: block counts on both sides of
// each multiple of the batch, with a tail, in place and between two buffers.
TEST(Twofish, CounterModeMatchesCryptoPP)
{
    const Bytes key = FromHex("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF");
    const Bytes iv = FromHex("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF");
    Twofish cipher;
    for (const size_t bytes : {16, 48, 64, 80, 127, 128, 129, 16 * 37 + 5}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes" + (inPlace ? ", in place" : ""));
            Bytes plain(bytes);
            for (size_t i = 0; i < bytes; ++i) {
                plain[i] = static_cast<uint8_t>(7 * i + 3);
            }
            Bytes expected(bytes);
            CryptoPP::CTR_Mode<CryptoPP::Twofish>::Encryption(key.data(), key.size(), iv.data())
                .ProcessData(expected.data(), plain.data(), bytes);

            cipher.Initialize(key.data(), 256, iv.data());
            Bytes out = inPlace ? plain : Bytes(bytes);
            cipher.EncryptCtr(inPlace ? out.data() : plain.data(), out.data(), bytes);
            EXPECT_EQ(ToHex(out), ToHex(expected));
        }
    }
}

} // namespace
} // namespace sealwick::test
