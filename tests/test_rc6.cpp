// RC6's key-schedule rules that the published vectors do not reach, and its erasure. Its kernels are
// in the kernel suite (test_kernels.cpp).
#include "rc6.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace sealwick::test {
namespace {

// key[i] = 0x3B i + 0x11, long enough for the largest key.
Bytes PatternKey()
{
    Bytes key(256);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x3B * i + 0x11);
    }
    return key;
}

Bytes Schedule(const Bytes& key, uint32_t bits)
{
    Rc6 rc6;
    rc6.Initialize(key.data(), bits);
    return rc6.KeySchedule();
}

struct KeySizeCase {
    uint32_t bits;
    const char* cipher; // of 02132435465768798A9BACBDCEDFE0F1
    const char* why;
};

// Expected values from Crypto++ 8.7's RC6 key schedule called directly (its SetKey accepts only 16,
// 24 and 32 bytes) with the whole bytes of each size: 0, 1, 255 and 256 bytes of PatternKey.
const KeySizeCase KeySizeCases[] = {
    {4, "4DBFA92AE5F90A609F7A248EE664B700", "no whole byte: the paper's empty key, c = 1, L[0] = 0"},
    {12, "ADEC6DC8E76D1150DF2100CB4BB61C0B", "one whole byte; the part-byte is ignored"},
    {2044, "A838C5D84C672808584E7E20F0C48B8C", "255 whole bytes"},
    {2048, "941F12D14CB8BAC858FC94C6B83E1965", "the largest key: c = 64, 192 mixing steps"},
};

class Rc6KeySizes : public ::testing::TestWithParam<KeySizeCase> {};

TEST_P(Rc6KeySizes, MatchIndependentSchedule)
{
    const KeySizeCase& row = GetParam();
    SCOPED_TRACE(row.why);
    const Bytes key = PatternKey();
    const Bytes plain = FromHex("02132435465768798A9BACBDCEDFE0F1");
    Rc6 rc6;
    rc6.Initialize(key.data(), row.bits);
    Bytes out(16);
    rc6.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(ToHex(out), row.cipher);
    rc6.DecryptBlock(out.data(), out.data());
    EXPECT_EQ(ToHex(out), ToHex(plain));
}

INSTANTIATE_TEST_SUITE_P(Rc6, Rc6KeySizes, ::testing::ValuesIn(KeySizeCases),
                         [](const auto& row) { return "Bits" + std::to_string(row.param.bits); });

TEST(Rc6, KeyWithoutWholeByteIsTheZeroKey)
{
    const Bytes zero(4, 0x00);
    const Bytes ones(4, 0xFF);
    for (const uint32_t bits : {4U, 8U, 16U, 24U, 32U}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(Schedule(bits == 4 ? ones : zero, bits), Schedule(zero, 32));
    }
}

TEST(Rc6, WipeLeavesAllOnesAndNewObjectsStartWiped)
{
    const auto isAllOnes = [](std::span<const uint8_t> s) {
        return std::all_of(s.begin(), s.end(), [](uint8_t x) { return x == 0xFF; });
    };
    Rc6 rc6;
    EXPECT_TRUE(isAllOnes(rc6.KeySchedule()));
    const Bytes key = PatternKey();
    rc6.Initialize(key.data(), 256);
    EXPECT_FALSE(isAllOnes(rc6.KeySchedule()));
    rc6.Wipe();
    EXPECT_TRUE(isAllOnes(rc6.KeySchedule()));
    std::array<uint8_t, 16> block{};
    EXPECT_THROW(rc6.EncryptBlock(block.data(), block.data()), BlockCipherError);
}

} // namespace
} // namespace sealwick::test
