// Blowfish's key-schedule rules that the published vectors do not reach, its erasure, and every
// kernel against Crypto++ and the published vectors (the differential tests run only the kernel a new
// object picks).
#include "blowfish.h"
#include "vector_file.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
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

// ---------------------------------------------------------------------------------------------
// Every kernel this processor runs. The wide kernel takes groups of 64 blocks, two at a time while
// they last, then a single one, and leaves the rest to the scalar code; the lengths fall on, just
// short of and just past those borders, so the chain has to pass through every kind of step. The
// longest run (1 MiB and a bit) is there for the additions' rarest carry, one that crosses two bytes
// of all ones: it turns up only every few hundred thousand additions.

constexpr size_t BlockLengths[] = {1, 3, 4, 63, 64, 65, 127, 128, 129, 191, 192, 200, 255, 256, 257, 1000, 131077};

// No public mode hands the independent-block hooks a run of exactly these lengths (counter mode works
// in batches of 128), so the tests reach them as a derived class may: through member pointers, which
// dispatch to Blowfish's overrides like any virtual call.
struct BlockHooks : BlockCipher64 {
    static constexpr auto Encrypt = &BlockHooks::EncryptBlocks;
    static constexpr auto Decrypt = &BlockHooks::DecryptBlocks;
};

void EncryptEcb(Blowfish& cipher, uint8_t* data, size_t blocks)
{
    (static_cast<BlockCipher64&>(cipher).*BlockHooks::Encrypt)(data, data, blocks);
}

void DecryptEcb(Blowfish& cipher, uint8_t* data, size_t blocks)
{
    (static_cast<BlockCipher64&>(cipher).*BlockHooks::Decrypt)(data, data, blocks);
}

const BlowfishKernel Kernels[] = {BlowfishKernel::Portable, BlowfishKernel::Avx512Vbmi};

class BlowfishKernels : public ::testing::TestWithParam<BlowfishKernel> {
protected:
    void SetUp() override
    {
        if (!cipher.SelectKernel(GetParam())) {
            GTEST_SKIP() << "this processor lacks the kernel";
        }
    }

    Blowfish cipher;
};

TEST_P(BlowfishKernels, CbcMatchesCryptoPPInPlaceAndOutOfPlace)
{
    std::mt19937 rng(20261214);
    // One object for every key: each Initialize has to replace what the kernel looks up.
    for (const size_t keyBytes : {5u, 16u, 56u}) {
        const Bytes key = RandomBytes(rng, keyBytes);
        const Bytes iv = RandomBytes(rng, 8);
        for (const size_t blocks : BlockLengths) {
            SCOPED_TRACE(std::to_string(keyBytes) + "-byte key, " + std::to_string(blocks) + " blocks");
            const Bytes plain = RandomBytes(rng, 8 * blocks);
            Bytes expected(plain.size());
            CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption(key.data(), key.size(), iv.data())
                .ProcessData(expected.data(), plain.data(), plain.size());

            cipher.Initialize(key.data(), static_cast<uint32_t>(8 * keyBytes), iv.data());
            Bytes buffer(plain.size());
            cipher.EncryptCbc(plain.data(), buffer.data(), buffer.size());
            ASSERT_EQ(buffer, expected);
            cipher.Rewind();
            cipher.DecryptCbc(buffer.data(), buffer.data(), buffer.size());
            ASSERT_EQ(buffer, plain);
            cipher.Rewind();
            cipher.DecryptCbc(expected.data(), buffer.data(), buffer.size());
            ASSERT_EQ(buffer, plain);
        }
    }
}

TEST_P(BlowfishKernels, IndependentBlocksMatchCryptoPPEcbInPlace)
{
    std::mt19937 rng(20261215);
    const Bytes key = RandomBytes(rng, 24);
    cipher.Initialize(key.data(), 192);
    for (const size_t blocks : BlockLengths) {
        SCOPED_TRACE(std::to_string(blocks) + " blocks");
        const Bytes plain = RandomBytes(rng, 8 * blocks);
        Bytes expected(plain.size());
        CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption(key.data(), key.size())
            .ProcessData(expected.data(), plain.data(), plain.size());

        Bytes buffer = plain;
        EncryptEcb(cipher, buffer.data(), blocks);
        ASSERT_EQ(buffer, expected);
        DecryptEcb(cipher, buffer.data(), blocks);
        ASSERT_EQ(buffer, plain);
    }
}

TEST_P(BlowfishKernels, EveryPublishedVectorHoldsInEveryLane)
{
    // The vectors' keys run from one byte to 56, some below Crypto++'s minimum. The same block in
    // every position of a group and its rest must give the vector's answer everywhere.
    constexpr size_t Blocks = 64 + 3;
    for (const Vector& v : LoadVectors("blowfish.txt")) {
        SCOPED_TRACE("vector at line " + std::to_string(v.line));
        const Bytes key = v.Hex("key");
        const Bytes plain = v.Hex("plain");
        const Bytes expected = v.Hex("cipher");
        Bytes plains;
        Bytes ciphers;
        for (size_t i = 0; i < Blocks; ++i) {
            plains.insert(plains.end(), plain.begin(), plain.end());
            ciphers.insert(ciphers.end(), expected.begin(), expected.end());
        }
        cipher.Initialize(key.data(), static_cast<uint32_t>(8 * key.size()));
        Bytes buffer = plains;
        EncryptEcb(cipher, buffer.data(), Blocks);
        EXPECT_EQ(ToHex(buffer), ToHex(ciphers));
        DecryptEcb(cipher, buffer.data(), Blocks);
        EXPECT_EQ(ToHex(buffer), ToHex(plains));
    }
}

TEST_P(BlowfishKernels, CbcDecryptionInSeveralCallsKeepsTheChain)
{
    // In place, with calls that end inside a group, on a group border and in the scalar rest.
    constexpr std::array<size_t, 10> Calls = {5, 64, 1, 63, 65, 128, 70, 192, 131, 4};
    std::mt19937 rng(20261216);
    const Bytes key = RandomBytes(rng, 16);
    size_t total = 0;
    for (const size_t blocks : Calls) {
        total += blocks;
    }
    const Bytes plain = RandomBytes(rng, 8 * total);
    Blowfish reference;
    ASSERT_TRUE(reference.SelectKernel(BlowfishKernel::Portable));
    reference.Initialize(key.data(), 128);
    Bytes buffer(plain.size());
    reference.EncryptCbc(plain.data(), buffer.data(), plain.size());

    cipher.Initialize(key.data(), 128);
    size_t done = 0;
    for (const size_t blocks : Calls) {
        cipher.DecryptCbc(buffer.data() + done, buffer.data() + done, 8 * blocks);
        done += 8 * blocks;
    }
    ASSERT_EQ(done, plain.size());
    EXPECT_EQ(buffer, plain);
}

TEST_P(BlowfishKernels, KernelChosenAfterTheKeyTakesOverTheStream)
{
    // A kernel picked between calls runs on the key already set and continues the chain.
    std::mt19937 rng(20261217);
    const Bytes key = RandomBytes(rng, 32);
    const Bytes iv = RandomBytes(rng, 8);
    const Bytes plain = RandomBytes(rng, 8 * 300);
    Bytes expected(plain.size());
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption(key.data(), key.size(), iv.data())
        .ProcessData(expected.data(), plain.data(), plain.size());

    Blowfish late;
    ASSERT_TRUE(late.SelectKernel(BlowfishKernel::Portable));
    late.Initialize(key.data(), 256, iv.data());
    Bytes buffer(plain.size());
    late.DecryptCbc(expected.data(), buffer.data(), 8 * 100);
    ASSERT_TRUE(late.SelectKernel(GetParam()));
    late.DecryptCbc(expected.data() + 8 * 100, buffer.data() + 8 * 100, 8 * 200);
    EXPECT_EQ(buffer, plain);
}

std::string KernelName(const ::testing::TestParamInfo<BlowfishKernel>& info)
{
    return info.param == BlowfishKernel::Portable ? "Portable" : "Avx512Vbmi";
}

INSTANTIATE_TEST_SUITE_P(Blowfish, BlowfishKernels, ::testing::ValuesIn(Kernels), KernelName);

} // namespace
} // namespace sealwick::test
