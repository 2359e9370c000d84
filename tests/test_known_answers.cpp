// Known answers for every algorithm from its vector file, plus each class's own RunSelfTest.
#include "registry.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

// The algorithm text is used twice: as the lookup name for FindAlgorithm and as the suffix of the
// generated test names, so it must be unique among the rows and hold only characters GoogleTest
// accepts there.
struct KnownAnswerFile {
    const char* algorithm;
    const char* file;
};

// One row per algorithm.
const KnownAnswerFile KnownAnswerFiles[] = {
    {"Blowfish", "blowfish.txt"}, {"Cast256", "cast256.txt"}, {"3DES", "tdes.txt"},         {"Serpent", "serpent.txt"},
    {"Mars", "mars.txt"},         {"RC6", "rc6.txt"},         {"Rijndael", "rijndael.txt"}, {"Twofish", "twofish.txt"},
};

class KnownAnswers : public ::testing::TestWithParam<KnownAnswerFile> {};

TEST_P(KnownAnswers, EncryptAndDecryptEveryVector)
{
    const AlgorithmEntry* entry = FindAlgorithm(GetParam().algorithm);
    ASSERT_NE(entry, nullptr);
    // One object serves all vectors of the file and is keyed again for each, so a key schedule
    // that kept something of the previous key would show up as a wrong answer.
    const auto cipher = entry->create();
    for (const Vector& v : LoadVectors(GetParam().file)) {
        SCOPED_TRACE("vector at line " + std::to_string(v.line));
        const Bytes key = v.Hex("key");
        const Bytes plain = v.Hex("plain");
        const Bytes expected = v.Hex("cipher");
        // BlockSize counts bits, so a 16-byte vector needs 128. This stops the test early because
        // the buffers below take their size from plain, while the block calls work on a whole
        // block.
        ASSERT_EQ(plain.size() * 8, static_cast<size_t>(cipher->BlockSize()));
        cipher->Initialize(key.data(), static_cast<uint32_t>(key.size() * 8));

        Bytes out(plain.size());
        cipher->EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(expected));
        // Decryption starts from the stored ciphertext and not from out, so an encryption error
        // cannot cause or hide a decryption error.
        cipher->DecryptBlock(expected.data(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(plain));

        // The same buffer as input and output.
        Bytes inPlace = plain;
        cipher->EncryptBlock(inPlace.data(), inPlace.data());
        EXPECT_EQ(ToHex(inPlace), ToHex(expected));
        cipher->DecryptBlock(inPlace.data(), inPlace.data());
        EXPECT_EQ(ToHex(inPlace), ToHex(plain));
    }
}

TEST_P(KnownAnswers, RunSelfTestPasses)
{
    const AlgorithmEntry* entry = FindAlgorithm(GetParam().algorithm);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->runSelfTest());
    // The same check is reached here through an instance that has no key yet.
    EXPECT_TRUE(entry->create()->SelfTest());
}

// The check behind every RunSelfTest compares for real: one wrong byte in a stored vector fails it.
TEST_P(KnownAnswers, SelfTestFailsOnAWrongVector)
{
    const auto cipher = FindAlgorithm(GetParam().algorithm)->create();
    const Vector v = LoadVectors(GetParam().file).front();
    const Bytes key = v.Hex("key");
    const Bytes plain = v.Hex("plain");
    const Bytes expected = v.Hex("cipher");
    // The correct vector has to pass first; otherwise the failures expected below would prove
    // nothing.
    EXPECT_TRUE(RunBlockSelfTest(*cipher, std::array{SelfTestVector{key, plain, expected}}));
    // The first and the last byte are tried, so a comparison that skips either end of the block is
    // noticed.
    for (const size_t at : {size_t{0}, expected.size() - 1}) {
        Bytes wrongCipher = expected;
        wrongCipher[at] ^= 0x01;
        EXPECT_FALSE(RunBlockSelfTest(*cipher, std::array{SelfTestVector{key, plain, wrongCipher}}));
        Bytes wrongPlain = plain;
        wrongPlain[at] ^= 0x80;
        EXPECT_FALSE(RunBlockSelfTest(*cipher, std::array{SelfTestVector{key, wrongPlain, expected}}));
    }
    // The last self-test above failed, and even then the cipher must be left without a key.
    EXPECT_FALSE(cipher->Initialized());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, KnownAnswers, ::testing::ValuesIn(KnownAnswerFiles),
                         [](const auto& row) { return std::string(row.param.algorithm); });

// Covers the opposite direction to the parameterized tests: they fail for a row whose algorithm is
// not registered, this one for a registered algorithm that has no row.
TEST(Registry, EveryAlgorithmHasKnownAnswers)
{
    for (const AlgorithmEntry& entry : Algorithms()) {
        bool found = false;
        for (const KnownAnswerFile& row : KnownAnswerFiles) {
            found = found || entry.name == row.algorithm;
        }
        EXPECT_TRUE(found) << entry.name << " has no vector file";
    }
}

} // namespace
} // namespace sealwick::test
