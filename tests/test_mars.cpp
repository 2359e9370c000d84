// MARS's first-round key-schedule rules that the known answers do not reach: the mask of the
// multiplication-key fix, whole key words only, the smallest and largest keys; its erasure. Its kernels
// are in the kernel suite (test_kernels.cpp).
#include "mars.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace sealwick::test {
namespace {

// key[i] = 0x3B i + 0x11, long enough for the largest key.
Bytes PatternKey()
{
    Bytes key(156);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x3B * i + 0x11);
    }
    return key;
}

Bytes Schedule(const Bytes& key, uint32_t bits)
{
    Mars mars;
    mars.Initialize(key.data(), bits);
    return mars.KeySchedule();
}

struct FixMaskCase {
    uint32_t w;
    uint32_t mask;
    const char* why;
};

// Worked out by hand from the rule: a bit is marked when it lies in a run of ten or more equal bits
// and equals both neighbours (above bit 31 counts as 0); bits 0 and 1 never.
const FixMaskCase FixMaskCases[] = {
    {0xFFFFFFFF, 0x7FFFFFFC, "bit 31 ends the run of ones"},
    {0x00000003, 0xFFFFFFF8, "bit 2 ends the zeros above the low ones; bit 31 is inside"},
    {0x0F0F0F0F, 0x00000000, "runs of four"},
    {0xFF00FF03, 0x00000000, "runs of at most eight"},
    {0x00000FFF, 0xFFFFE7FC, "twelve ones, then twenty zeros"},
    {0x00003FF0, 0xFFFF9FE0, "exactly ten ones"},
    {0x00001FF0, 0xFFFFC000, "nine ones are too few"},
    {0xFFC00003, 0x7F9FFFF8, "ten ones reaching bit 31 lose bit 31"},
    {0x003FFFFF, 0xFF9FFFFC, "ten zeros reaching bit 31 keep it"},
    {0x007FFFFF, 0x003FFFFC, "nine zeros at the top are too few"},
};

class MarsFixMask : public ::testing::TestWithParam<FixMaskCase> {};

TEST_P(MarsFixMask, MarksInnerBitsOfLongRuns)
{
    SCOPED_TRACE(GetParam().why);
    EXPECT_EQ(Mars::FixMask(GetParam().w), GetParam().mask);
}

std::string FixMaskCaseName(const ::testing::TestParamInfo<FixMaskCase>& info)
{
    char name[16];
    std::snprintf(name, sizeof name, "W%08X", static_cast<unsigned>(info.param.w));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Mars, MarsFixMask, ::testing::ValuesIn(FixMaskCases), FixMaskCaseName);

struct EquivalentSizes {
    uint32_t bits;
    uint32_t sameAsBits;
};

// Only whole 32-bit words of the key count.
const EquivalentSizes EquivalentSizeCases[] = {
    {136, 128},
    {152, 128},
    {60, 32},
    {1244, 1216},
};

TEST(Mars, OnlyWholeKeyWordsCount)
{
    const Bytes key = PatternKey();
    for (const EquivalentSizes& row : EquivalentSizeCases) {
        SCOPED_TRACE(std::to_string(row.bits) + " bits");
        EXPECT_EQ(Schedule(key, row.bits), Schedule(key, row.sameAsBits));
    }
}

TEST(Mars, KeyBelowOneWordIsTheZeroWordKey)
{
    const Bytes zero(4, 0x00);
    const Bytes key = PatternKey();
    for (uint32_t bits = 4; bits < 32; bits += 4) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(Schedule(key, bits), Schedule(zero, 32));
    }
}

TEST(Mars, EveryWordOfTheLargestKeyCounts)
{
    const Bytes key = PatternKey();
    const Bytes reference = Schedule(key, 1248);
    for (size_t word = 0; word < 39; ++word) {
        SCOPED_TRACE(word);
        Bytes changed = key;
        changed[4 * word + 3] ^= 0x80;
        EXPECT_NE(Schedule(changed, 1248), reference);
    }
}

TEST(Mars, WipeLeavesAllOnesAndNewObjectsStartWiped)
{
    const auto isAllOnes = [](std::span<const uint8_t> s) {
        return std::all_of(s.begin(), s.end(), [](uint8_t x) { return x == 0xFF; });
    };
    Mars mars;
    EXPECT_TRUE(isAllOnes(mars.KeySchedule()));
    const Bytes key = PatternKey();
    mars.Initialize(key.data(), 256);
    EXPECT_FALSE(isAllOnes(mars.KeySchedule()));
    mars.Wipe();
    EXPECT_TRUE(isAllOnes(mars.KeySchedule()));
    std::array<uint8_t, 16> block{};
    EXPECT_THROW(mars.EncryptBlock(block.data(), block.data()), BlockCipherError);
}

} // namespace
} // namespace sealwick::test
