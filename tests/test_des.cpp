// Triple DES rules the vector file does not reach: the key-size table for every accepted size, the DES
// core and its round-key layout against FIPS 46-3 examples, the parity bits, and the erasure.
#include "des.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

Bytes Schedule(const Bytes& key, uint32_t bits)
{
    TripleDes cipher;
    cipher.Initialize(key.data(), bits);
    return cipher.KeySchedule();
}

TEST(TripleDes, EverySizeKeysTheDesStagesAsTheSizeTableSays)
{
    // 24 distinct bytes, so a byte read from the wrong place or a part-byte that slips in shows.
    Bytes key(24);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x1F + 0x35 * i);
    }
    for (uint32_t bits = 4; bits <= 192; bits += 4) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        // The whole bytes, zero-filled to 24; up to 128 bits the third DES key is the first again, and
        // from 132 bits on it is bytes 16-23 (all zero at 132).
        Bytes equivalent(24, 0);
        std::copy_n(key.begin(), bits / 8, equivalent.begin());
        if (bits <= 128) {
            std::copy_n(equivalent.begin(), 8, equivalent.begin() + 16);
        }
        EXPECT_EQ(Schedule(key, bits), Schedule(equivalent, 192));
    }
}

struct DesVector {
    const char* source;
    const char* key;
    const char* plain;
    const char* cipher;
};

const DesVector DesVectors[] = {
    {"J. O. Grabbe, 'The DES Algorithm Illustrated'", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"FIPS 81, Appendix B, Table B1, block 1", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"NIST SP 800-20, Table A.5, first entry", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
};

TEST(CustomDes, PrimitivesGiveSingleDesAndWorkInPlace)
{
    for (const DesVector& v : DesVectors) {
        SCOPED_TRACE(v.source);
        const Bytes key = FromHex(v.key);
        CustomDes::DesSchedule schedule{};
        CustomDes::DesSetupKey(key.data(), schedule);

        Bytes block = FromHex(v.plain);
        CustomDes::DesEncryptBlock(block.data(), block.data(), schedule);
        EXPECT_EQ(ToHex(block), v.cipher);
        CustomDes::DesDecryptBlock(block.data(), block.data(), schedule);
        EXPECT_EQ(ToHex(block), v.plain);

        // Three equal keys make EDE collapse to one DES encryption.
        TripleDes triple;
        const Bytes tripled = FromHex(std::string(v.key) + v.key + v.key);
        triple.Initialize(tripled.data(), 192);
        const Bytes plain = FromHex(v.plain);
        triple.EncryptBlock(plain.data(), block.data());
        EXPECT_EQ(ToHex(block), v.cipher);
    }
}

TEST(CustomDes, RoundKeysHaveTheirFixedLayout)
{
    // Grabbe's worked example lists the round keys of 133457799BBCDFF1:
    //   K1  = 000110 110000 001011 101111 111111 000111 000001 110010
    //   K16 = 110010 110011 110110 001011 000011 100001 011111 110101
    // Groups 1, 3, 5, 7 go to word 0 at bits 2-7, 10-15, 18-23, 26-31, groups 2, 4, 6, 8 to word 1 at
    // bits 6-11, 14-19, 22-27 and 30-31 with 0-3, the group's first bit at the lowest word bit.
    const Bytes key = FromHex("133457799BBCDFF1");
    CustomDes::DesSchedule schedule{};
    CustomDes::DesSetupKey(key.data(), schedule);
    EXPECT_EQ(schedule[0], 0x80FCD060u);
    EXPECT_EQ(schedule[1], 0xCE0F40C4u);
    EXPECT_EQ(schedule[30], 0xF8C06C4Cu);
    EXPECT_EQ(schedule[31], 0xC84D0CCAu);
}

TEST(TripleDes, ParityBitsChangeNothing)
{
    const Bytes key = FromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
    Bytes flipped = key;
    for (uint8_t& b : flipped) {
        b ^= 0x01;
    }
    EXPECT_EQ(Schedule(flipped, 192), Schedule(key, 192));
}

TEST(TripleDes, WipeLeavesZeroSchedulesAndRefusesUse)
{
    const auto isAllZero = [](std::span<const uint8_t> s) {
        return std::all_of(s.begin(), s.end(), [](uint8_t x) { return x == 0; });
    };
    TripleDes cipher;
    EXPECT_EQ(cipher.KeySchedule().size(), 384u);
    EXPECT_TRUE(isAllZero(cipher.KeySchedule()));

    const Bytes key = FromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
    cipher.Initialize(key.data(), 192);
    EXPECT_FALSE(isAllZero(cipher.KeySchedule()));
    cipher.Wipe();
    EXPECT_TRUE(isAllZero(cipher.KeySchedule()));

    std::array<uint8_t, 8> block{};
    EXPECT_THROW(cipher.EncryptBlock(block.data(), block.data()), BlockCipherError);
    const Bytes tooLong(32, 0x11);
    EXPECT_THROW(cipher.Initialize(tooLong.data(), 256), CipherError);
}

} // namespace
} // namespace sealwick::test
