// Our ciphers and chaining modes against Crypto++, an independent implementation: the same random
// keys, IVs and data must give the same bytes. The generators are seeded with fixed values, so a
// failure reproduces; the trace of every failure names the key length and the trial.
#include "registry.h"
#include "vector_file.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc6.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/serpent.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

using ModeOperation = void (BlockCipher::*)(const uint8_t*, uint8_t*, size_t);

size_t RandomSize(std::mt19937& rng, size_t low, size_t high)
{
    return std::uniform_int_distribution<size_t>(low, high)(rng);
}

// Cuts total bytes into calls whose sizes are multiples of unit. The largest call varies from
// run to run, so that algorithms with several blocks in flight see both full and part batches;
// zero-byte calls are included because a call that does nothing must not disturb the chaining
// value either.
std::vector<size_t> RandomCalls(std::mt19937& rng, size_t total, size_t unit)
{
    std::vector<size_t> calls;
    size_t left = total / unit;
    const size_t largest = RandomSize(rng, 1, std::max<size_t>(left, 1));
    while (left > 0) {
        const size_t units = RandomSize(rng, 0, std::min(left, largest));
        calls.push_back(units * unit);
        left -= units;
    }
    return calls;
}

// Runs one of our mode operations over in, one call per entry of calls, then the rest of the
// input (the tail, if any) as a last call.
Bytes RunInCalls(BlockCipher& cipher, ModeOperation operation, const Bytes& in, const std::vector<size_t>& calls,
                 bool inPlace)
{
    Bytes out = inPlace ? in : Bytes(in.size(), 0xA5);
    const uint8_t* source = inPlace ? out.data() : in.data();
    size_t done = 0;
    for (const size_t n : calls) {
        (cipher.*operation)(source + done, out.data() + done, n);
        done += n;
    }
    (cipher.*operation)(source + done, out.data() + done, in.size() - done);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Every algorithm against its Crypto++ counterpart.

// A Crypto++ block cipher pair for one key. SetKey refuses lengths outside the table of the
// class's "Info" even where its key schedule implements the published rule for them (RC6 takes
// 0 to 255 bytes; Serpent pads short keys with one 1 bit; Twofish and CAST-256 pad with zero
// bytes), so for those lengths the key schedule is called directly.
struct PeerCipher {
    std::unique_ptr<CryptoPP::BlockCipher> encryption;
    std::unique_ptr<CryptoPP::BlockCipher> decryption;
};

template <class C>
PeerCipher MakePeer(const Bytes& key)
{
    auto encryption = std::make_unique<typename C::Encryption>();
    auto decryption = std::make_unique<typename C::Decryption>();
    if (encryption->IsValidKeyLength(key.size())) {
        encryption->SetKey(key.data(), key.size());
        decryption->SetKey(key.data(), key.size());
    } else {
        const auto length = static_cast<unsigned int>(key.size());
        encryption->UncheckedSetKey(key.data(), length, CryptoPP::g_nullNameValuePairs);
        decryption->UncheckedSetKey(key.data(), length, CryptoPP::g_nullNameValuePairs);
    }
    return {std::move(encryption), std::move(decryption)};
}

struct KeyLengths {
    size_t first; // bytes
    size_t last;
    size_t step;
};

// Rows with few key lengths get more keys per length, so that every row sees some dozens of keys.
int TrialsPerLength(const KeyLengths& lengths, int atLeast)
{
    const auto count = static_cast<int>((lengths.last - lengths.first) / lengths.step + 1);
    return std::max(atLeast, 64 / count);
}

struct PeerRow {
    const char* algorithm; // our name, as FindAlgorithm takes it
    PeerCipher (*peer)(const Bytes& key);
    KeyLengths keyBytes; // the lengths both define identically
    const char* label;   // test name suffix
};

const PeerRow PeerRows[] = {
    {"Blowfish", &MakePeer<CryptoPP::Blowfish>, {4, 56, 1}, "Blowfish"},
    {"Twofish", &MakePeer<CryptoPP::Twofish>, {1, 32, 1}, "Twofish"},
    {"Rijndael", &MakePeer<CryptoPP::AES>, {16, 32, 8}, "Rijndael"},
    {"Serpent", &MakePeer<CryptoPP::Serpent>, {1, 32, 1}, "Serpent"},
    {"RC6", &MakePeer<CryptoPP::RC6>, {1, 255, 1}, "RC6"},
    {"Cast256", &MakePeer<CryptoPP::CAST256>, {1, 32, 1}, "Cast256"},
    {"3DES", &MakePeer<CryptoPP::DES_EDE3>, {24, 24, 1}, "TripleDes"},
    // A 128-bit key reuses its first half as the third key: two-key EDE.
    {"3DES", &MakePeer<CryptoPP::DES_EDE2>, {16, 16, 1}, "TripleDesTwoKey"},
};

void PrintTo(const PeerRow& row, std::ostream* os)
{
    *os << row.label;
}

class AgainstCryptoPP : public ::testing::TestWithParam<PeerRow> {
protected:
    void SetUp() override
    {
        entry = FindAlgorithm(GetParam().algorithm);
        ASSERT_NE(entry, nullptr) << GetParam().algorithm << " is not registered";
    }

    const AlgorithmEntry* entry = nullptr;
};

TEST_P(AgainstCryptoPP, BlocksMatchEcbForEveryKeyLength)
{
    const PeerRow& row = GetParam();
    std::mt19937 rng(20240601);
    const auto cipher = entry->create();
    for (size_t keyLength = row.keyBytes.first; keyLength <= row.keyBytes.last; keyLength += row.keyBytes.step) {
        for (int trial = 0; trial < TrialsPerLength(row.keyBytes, 4); ++trial) {
            SCOPED_TRACE("key length " + std::to_string(keyLength) + " bytes, trial " + std::to_string(trial));
            const Bytes key = RandomBytes(rng, keyLength);
            const PeerCipher peer = row.peer(key);
            const size_t b = peer.encryption->BlockSize();
            ASSERT_EQ(static_cast<size_t>(cipher->BlockSize()), 8 * b);
            cipher->Initialize(key.data(), static_cast<uint32_t>(8 * keyLength));

            for (int block = 0; block < 4; ++block) {
                const Bytes plain = RandomBytes(rng, b);
                Bytes expected(b);
                peer.encryption->ProcessBlock(plain.data(), expected.data());
                Bytes out(b);
                cipher->EncryptBlock(plain.data(), out.data());
                ASSERT_EQ(ToHex(out), ToHex(expected)) << "key " << ToHex(key) << ", plain " << ToHex(plain);

                const Bytes cipherText = RandomBytes(rng, b);
                peer.decryption->ProcessBlock(cipherText.data(), expected.data());
                cipher->DecryptBlock(cipherText.data(), out.data());
                ASSERT_EQ(ToHex(out), ToHex(expected)) << "key " << ToHex(key) << ", cipher " << ToHex(cipherText);
            }
        }
    }
}

TEST_P(AgainstCryptoPP, CbcRunsInSeveralCallsMatchCbcMode)
{
    const PeerRow& row = GetParam();
    std::mt19937 rng(20240602);
    const auto cipher = entry->create();
    for (size_t keyLength = row.keyBytes.first; keyLength <= row.keyBytes.last; keyLength += row.keyBytes.step) {
        for (int trial = 0; trial < TrialsPerLength(row.keyBytes, 2); ++trial) {
            SCOPED_TRACE("key length " + std::to_string(keyLength) + " bytes, trial " + std::to_string(trial));
            const Bytes key = RandomBytes(rng, keyLength);
            const PeerCipher peer = row.peer(key);
            const size_t b = peer.encryption->BlockSize();
            const Bytes iv = RandomBytes(rng, b);
            // Short runs and long ones: wide bulk paths may only start past some dozens of blocks.
            const Bytes plain =
                RandomBytes(rng, b * (trial % 3 == 1 ? RandomSize(rng, 41, 600) : RandomSize(rng, 1, 40)));

            Bytes expected(plain.size());
            CryptoPP::CBC_Mode_ExternalCipher::Encryption(*peer.encryption, iv.data())
                .ProcessData(expected.data(), plain.data(), plain.size());

            // The IV arrives through Initialize on even trials and through LoadIv on odd ones.
            if (trial % 2 == 0) {
                cipher->Initialize(key.data(), static_cast<uint32_t>(8 * keyLength), iv.data());
            } else {
                cipher->Initialize(key.data(), static_cast<uint32_t>(8 * keyLength));
                cipher->LoadIv(iv.data());
            }
            const Bytes encrypted =
                RunInCalls(*cipher, &BlockCipher::EncryptCbc, plain, RandomCalls(rng, plain.size(), b), trial % 4 >= 2);
            EXPECT_EQ(ToHex(encrypted), ToHex(expected)) << "key " << ToHex(key) << ", iv " << ToHex(iv);

            // Decryption starts from Crypto++'s ciphertext, so it is judged on its own.
            cipher->Rewind();
            const Bytes decrypted = RunInCalls(*cipher, &BlockCipher::DecryptCbc, expected,
                                               RandomCalls(rng, plain.size(), b), trial % 4 < 2);
            EXPECT_EQ(ToHex(decrypted), ToHex(plain)) << "key " << ToHex(key) << ", iv " << ToHex(iv);
            if (HasFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, AgainstCryptoPP, ::testing::ValuesIn(PeerRows),
                         [](const auto& row) { return std::string(row.param.label); });

// ---------------------------------------------------------------------------------------------
// The five chaining modes, driven by Blowfish, against Crypto++'s modes over the same cipher.

using Blowfish = CryptoPP::Blowfish;
constexpr size_t B = Blowfish::BLOCKSIZE;

struct PeerMode {
    std::unique_ptr<CryptoPP::StreamTransformation> encryption;
    std::unique_ptr<CryptoPP::StreamTransformation> decryption;
};

// FeedbackBytes 0 leaves the mode's own feedback; Crypto++ refuses the parameter where it has no use.
template <class Mode, int FeedbackBytes = 0>
PeerMode MakeMode(const Bytes& key, const Bytes& iv)
{
    auto encryption = std::make_unique<typename Mode::Encryption>();
    auto decryption = std::make_unique<typename Mode::Decryption>();
    if constexpr (FeedbackBytes == 0) {
        encryption->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
        decryption->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
    } else {
        const auto parameters = CryptoPP::MakeParameters(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv))(
            CryptoPP::Name::FeedbackSize(), FeedbackBytes);
        encryption->SetKey(key.data(), key.size(), parameters);
        decryption->SetKey(key.data(), key.size(), parameters);
    }
    return {std::move(encryption), std::move(decryption)};
}

struct ModeRow {
    const char* name;
    ModeOperation encrypt;
    ModeOperation decrypt;
    PeerMode (*peer)(const Bytes& key, const Bytes& iv);
    size_t callUnit; // every call but the last is a multiple of this
    bool tail;       // whether the last call may end in a part block
};

const ModeRow ModeRows[] = {
    {"Cbc", &BlockCipher::EncryptCbc, &BlockCipher::DecryptCbc, &MakeMode<CryptoPP::CBC_Mode<Blowfish>>, B, false},
    {"CfbBlock", &BlockCipher::EncryptCfbBlock, &BlockCipher::DecryptCfbBlock, &MakeMode<CryptoPP::CFB_Mode<Blowfish>>,
     B, true},
    {"Cfb8", &BlockCipher::EncryptCfb8, &BlockCipher::DecryptCfb8, &MakeMode<CryptoPP::CFB_Mode<Blowfish>, 1>, 1,
     false},
    {"Ofb", &BlockCipher::EncryptOfb, &BlockCipher::DecryptOfb, &MakeMode<CryptoPP::OFB_Mode<Blowfish>>, B, true},
    {"Ctr", &BlockCipher::EncryptCtr, &BlockCipher::DecryptCtr, &MakeMode<CryptoPP::CTR_Mode<Blowfish>>, B, true},
};

void PrintTo(const ModeRow& row, std::ostream* os)
{
    *os << row.name;
}

// Crypto++'s Blowfish in ECB, for the values the modes start from.
Bytes EcbEncrypt(const Bytes& key, const Bytes& block)
{
    CryptoPP::Blowfish::Encryption peer(key.data(), key.size());
    Bytes out(B);
    peer.ProcessBlock(block.data(), out.data());
    return out;
}

class BlowfishModes : public ::testing::TestWithParam<ModeRow> {
protected:
    void SetUp() override
    {
        entry = FindAlgorithm("Blowfish");
        ASSERT_NE(entry, nullptr);
    }

    const AlgorithmEntry* entry = nullptr;
};

// Every fourth trial keys without an IV, so the mode starts from iv = E(0...0); others have a
// random IV, and some of those end in FF FF so that the counter carries, or are all FF so that
// it wraps to zero.
TEST_P(BlowfishModes, MatchCryptoPPAndDecryptBack)
{
    const ModeRow& row = GetParam();
    std::mt19937 rng(20240603);
    const auto cipher = entry->create();
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Bytes key = RandomBytes(rng, RandomSize(rng, 4, 56));
        const auto keyBits = static_cast<uint32_t>(8 * key.size());
        Bytes iv = RandomBytes(rng, B);
        if (trial % 4 == 0) {
            iv = EcbEncrypt(key, Bytes(B, 0));
            cipher->Initialize(key.data(), keyBits);
        } else {
            if (trial % 4 == 1) {
                std::fill(iv.end() - 2, iv.end(), 0xFF);
            } else if (trial % 20 == 2) {
                std::fill(iv.begin(), iv.end(), 0xFF);
            }
            cipher->Initialize(key.data(), keyBits, iv.data());
        }
        const size_t wholeBlocks = RandomSize(rng, 0, 40);
        const size_t tail = row.tail ? RandomSize(rng, 0, B - 1) : 0;
        const Bytes plain = RandomBytes(rng, wholeBlocks * B + (row.callUnit == 1 ? RandomSize(rng, 0, B) : tail));

        const PeerMode peer = row.peer(key, iv);
        Bytes expected(plain.size());
        peer.encryption->ProcessData(expected.data(), plain.data(), plain.size());

        const bool inPlace = trial % 2 == 1;
        const Bytes encrypted =
            RunInCalls(*cipher, row.encrypt, plain, RandomCalls(rng, plain.size() - tail, row.callUnit), inPlace);
        EXPECT_EQ(ToHex(encrypted), ToHex(expected)) << "key " << ToHex(key) << ", iv " << ToHex(iv);

        // Decryption starts from Crypto++'s ciphertext, so it is judged on its own.
        cipher->Rewind();
        const Bytes decrypted =
            RunInCalls(*cipher, row.decrypt, expected, RandomCalls(rng, plain.size() - tail, row.callUnit), !inPlace);
        EXPECT_EQ(ToHex(decrypted), ToHex(plain)) << "key " << ToHex(key) << ", iv " << ToHex(iv);
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BlowfishModes, ::testing::ValuesIn(ModeRows),
                         [](const auto& row) { return std::string(row.param.name); });

// A CBC run that ends in a part block (or is shorter than one) treats the tail as one stream step:
// its bytes are XORed with E(last ciphertext block), or E(iv) when there is no whole block. Both
// directions do the same, so the tail's expected bytes come from Crypto++'s ECB alone.
TEST(BlowfishCbcTail, IsTheTailXorEncryptedLastCipherBlock)
{
    const AlgorithmEntry* entry = FindAlgorithm("Blowfish");
    ASSERT_NE(entry, nullptr);
    const auto cipher = entry->create();
    std::mt19937 rng(20240604);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Bytes key = RandomBytes(rng, RandomSize(rng, 4, 56));
        const Bytes iv = RandomBytes(rng, B);
        const size_t whole = RandomSize(rng, 0, 6) * B;
        const size_t tail = RandomSize(rng, 1, B - 1);
        const Bytes plain = RandomBytes(rng, whole + tail);

        Bytes expected(plain.size());
        CryptoPP::CBC_Mode<Blowfish>::Encryption peer(key.data(), key.size(), iv.data());
        peer.ProcessData(expected.data(), plain.data(), whole);
        const Bytes lastBlock(whole == 0 ? iv.begin() : expected.begin() + static_cast<std::ptrdiff_t>(whole - B),
                              whole == 0 ? iv.end() : expected.begin() + static_cast<std::ptrdiff_t>(whole));
        const Bytes stream = EcbEncrypt(key, lastBlock);
        for (size_t i = 0; i < tail; ++i) {
            expected[whole + i] = static_cast<uint8_t>(plain[whole + i] ^ stream[i]);
        }

        cipher->Initialize(key.data(), static_cast<uint32_t>(8 * key.size()), iv.data());
        const bool inPlace = trial % 2 == 0;
        const Bytes encrypted =
            RunInCalls(*cipher, &BlockCipher::EncryptCbc, plain, RandomCalls(rng, whole, B), inPlace);
        EXPECT_EQ(ToHex(encrypted), ToHex(expected)) << "key " << ToHex(key) << ", iv " << ToHex(iv);
        // The run leaves cv at the block the tail was XORed with.
        Bytes cv(B);
        cipher->ReadIv(cv.data());
        EXPECT_EQ(ToHex(cv), ToHex(stream));

        // Decryption starts from the expected ciphertext, so it is judged on its own.
        cipher->Rewind();
        const Bytes decrypted =
            RunInCalls(*cipher, &BlockCipher::DecryptCbc, expected, RandomCalls(rng, whole, B), !inPlace);
        EXPECT_EQ(ToHex(decrypted), ToHex(plain)) << "key " << ToHex(key) << ", iv " << ToHex(iv);
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace sealwick::test
