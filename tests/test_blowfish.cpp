// Blowfish's key-schedule rules that the published vectors do not reach, and its erasure. Its kernels
// are in the kernel suite (test_kernels.cpp).
#include "blowfish.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace sealwick::test {
namespace {

std::vector<uint8_t> Schedule(const std::vector<uint8_t>& key, uint32_t bits)
{
    Blowfish bf;
    bf.Initialize(key.data(), bits);
    return bf.KeySchedule();
}

TEST(Blowfish, OnlyWholeKeyBytesCount)
{
    std::vector<uint8_t> key(17);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x31 * i + 7);
    }
    // 132 bits use the first 16 bytes, as 128 bits do; the 17th byte is never read.
    EXPECT_EQ(Schedule(key, 132), Schedule(key, 128));
    key[16] ^= 0xFF;
    EXPECT_EQ(Schedule(key, 132), Schedule(key, 128));
}

TEST(Blowfish, KeyIsOneCyclicByteStream)
{
    // The key bytes run on across word borders (with 5 bytes, P1 is bytes 4, 0, 1, 2), so a 5-byte
    // key and the same 5 bytes written out eight times give the same 72-byte stream.
    const std::vector<uint8_t> five = {0x01, 0x23, 0x45, 0x67, 0x89};
    std::vector<uint8_t> eightTimes(40);
    for (size_t i = 0; i < eightTimes.size(); ++i) {
        eightTimes[i] = five[i % 5];
    }
    EXPECT_EQ(Schedule(five, 40), Schedule(eightTimes, 320));
}

TEST(Blowfish, KeyBelowOneByteIsDefinedAndRoundTrips)
{
    const std::vector<uint8_t> key = {0xAB};
    Blowfish bf;
    ASSERT_NO_THROW(bf.Initialize(key.data(), 4));
    std::array<uint8_t, 8> block = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto plain = block;
    bf.EncryptBlock(block.data(), block.data());
    EXPECT_NE(block, plain);
    bf.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, plain);
    // No key byte: the result does not depend on the buffer's contents.
    const std::vector<uint8_t> other = {0xCD};
    EXPECT_EQ(Schedule(key, 4), Schedule(other, 4));
}

TEST(Blowfish, WipeLeavesAllOnesAndNewObjectsStartWiped)
{
    Blowfish fresh;
    const auto isAllOnes = [](std::span<const uint8_t> s) {
        return std::all_of(s.begin(), s.end(), [](uint8_t x) { return x == 0xFF; });
    };
    EXPECT_TRUE(isAllOnes(fresh.KeySchedule()));
    const std::vector<uint8_t> key(32, 0x42);
    fresh.Initialize(key.data(), 256);
    EXPECT_FALSE(isAllOnes(fresh.KeySchedule()));
    fresh.Wipe();
    EXPECT_TRUE(isAllOnes(fresh.KeySchedule()));
    EXPECT_FALSE(fresh.Initialized());
}

} // namespace
} // namespace sealwick::test
