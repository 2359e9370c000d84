// CAST-256 rules the vector file does not reach: zero padding and whole bytes for every accepted key
// size, and the erasure. Its kernels are in the kernel suite (test_kernels.cpp).
#include "cast256.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace sealwick::test {
namespace {

Bytes Schedule(const Bytes& key, uint32_t bits)
{
    Cast256 cipher;
    cipher.Initialize(key.data(), bits);
    return cipher.KeySchedule();
}

TEST(Cast256, EverySizeSchedulesAsItsWholeBytesPaddedWithZeros)
{
    // 32 distinct bytes, so a byte read from the wrong place or a part-byte that slips in shows.
    Bytes key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x2B + 0x47 * i);
    }
    for (uint32_t bits = 4; bits <= 256; bits += 4) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        // 4 bits contribute no byte at all and schedule as 32 zero bytes; 132 bits as the first 16.
        Bytes padded(32, 0);
        std::copy_n(key.begin(), bits / 8, padded.begin());
        EXPECT_EQ(Schedule(key, bits), Schedule(padded, 256));
    }
}

TEST(Cast256, WipeLeavesAllOnesAndRefusesUse)
{
    const auto isAllOnes = [](std::span<const uint8_t> s) {
        return std::all_of(s.begin(), s.end(), [](uint8_t x) { return x == 0xFF; });
    };
    Cast256 cipher;
    EXPECT_EQ(cipher.KeySchedule().size(), 384u);
    EXPECT_TRUE(isAllOnes(cipher.KeySchedule()));

    const Bytes key = FromHex("2342BB9EFA38542C0AF75647F29F615D");
    cipher.Initialize(key.data(), 128);
    EXPECT_FALSE(isAllOnes(cipher.KeySchedule()));
    cipher.Wipe();
    EXPECT_TRUE(isAllOnes(cipher.KeySchedule()));

    std::array<uint8_t, 16> block{};
    EXPECT_THROW(cipher.EncryptBlock(block.data(), block.data()), BlockCipherError);
}

} // namespace
} // namespace sealwick::test
