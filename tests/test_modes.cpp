// The framework's rules, checked on every registered algorithm: the key-size check, the IV rule,
// the modes' tails, runs split into calls, the same buffer in and out, the counter carry, the
// not-initialized errors and what Wipe leaves. Running them on every cipher also checks each
// algorithm's own bulk code (several blocks in flight) against its single-block operation.
#include "block_cipher.h"
#include "registry.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

using ModeOp = void (BlockCipher::*)(const uint8_t*, uint8_t*, size_t);

// Member function pointers let one loop run every mode through the same calls. Both operations
// take input, output and a length in bytes.
struct Mode {
    const char* name;
    ChainingMode mode;
    ModeOp encrypt;
    ModeOp decrypt;
};

const Mode Modes[] = {
    {"CBC", ChainingMode::cmCBC, &BlockCipher::EncryptCbc, &BlockCipher::DecryptCbc},
    {"CFB8", ChainingMode::cmCFB8bit, &BlockCipher::EncryptCfb8, &BlockCipher::DecryptCfb8},
    {"CFBblock", ChainingMode::cmCFBblock, &BlockCipher::EncryptCfbBlock, &BlockCipher::DecryptCfbBlock},
    {"OFB", ChainingMode::cmOFB, &BlockCipher::EncryptOfb, &BlockCipher::DecryptOfb},
    {"CTR", ChainingMode::cmCTR, &BlockCipher::EncryptCtr, &BlockCipher::DecryptCtr},
};

// Each test gets a new fixture, and with it a new cipher that SetUp has already keyed. Tests that
// need a cipher without a key must call Wipe or create another instance.
class Framework : public ::testing::TestWithParam<AlgorithmEntry> {
protected:
    void SetUp() override
    {
        cipher = GetParam().create();
        // BlockSize is in bits and the tests count in bytes: 128 bits give b = 16, 64 bits give b
        // = 8.
        b = static_cast<size_t>(cipher->BlockSize() / 8);
        key = RandomBytes(rng, 32);
        Key(*cipher);
    }

    // Keys any instance with the fixture's key, so a second object can be compared with the first.
    // The size is capped at 256 bits because key holds 32 bytes; a cipher with a smaller maximum
    // uses only the front of it. The null IV selects the default start value that
    // NoIvMeansEncryptedZeroBlock checks.
    void Key(BlockCipher& c) const
    {
        const auto bits = std::min<uint32_t>(256, static_cast<uint32_t>(c.MaxKeySize()));
        c.Initialize(key.data(), bits, nullptr);
    }

    // The single-block operation is the reference from which the mode tests build their expected
    // output.
    Bytes Encrypted(const Bytes& block)
    {
        Bytes out(b);
        cipher->EncryptBlock(block.data(), out.data());
        return out;
    }

    // The fixed seed gives every test the same key and data on each run, so a failure can be
    // repeated.
    std::mt19937 rng{20261215};
    std::unique_ptr<BlockCipher> cipher;
    size_t b = 0;
    Bytes key;
};

TEST_P(Framework, KeySizeCheck)
{
    const auto max = static_cast<uint32_t>(GetParam().maxKeySize);
    // Eight bytes longer than the largest key, so the sizes just above the maximum still lie
    // inside the buffer.
    const Bytes longKey(max / 8 + 8, 0x5A);
    cipher->Initialize(longKey.data(), max);
    EXPECT_TRUE(cipher->Initialized());
    // Zero is refused, 255 and 2 are not multiples of four, and the rest exceed the maximum.
    // 0xFFFFFFFC is a multiple of four that would turn into -4 in a signed comparison and so slip
    // under an upper limit.
    for (const uint32_t bad : {0u, 255u, 2u, max + 4, max + 8, 0xFFFFFFFCu}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(cipher->Initialize(longKey.data(), bad), CipherError);
        EXPECT_FALSE(cipher->Initialized()); // an initialized cipher was wiped first
        // EXPECT_THROW does not hand over the exception, so the call is repeated to read its
        // message.
        try {
            cipher->Initialize(longKey.data(), bad);
        } catch (const CipherError& e) {
            EXPECT_STREQ(e.what(), "Invalid key size");
        }
    }
    EXPECT_NO_THROW(cipher->Initialize(longKey.data(), 12)); // the base passes it; the algorithm decides
}

TEST_P(Framework, NoIvMeansEncryptedZeroBlock)
{
    Bytes iv(b);
    cipher->ReadIv(iv.data());
    EXPECT_EQ(iv, Encrypted(Bytes(b, 0)));

    // Two instances with the same key agree.
    const auto other = GetParam().create();
    // The default IV depends on the key alone; if it were random, two parties sharing only the key
    // could not read each other's data.
    Key(*other);
    Bytes otherIv(b);
    other->ReadIv(otherIv.data());
    EXPECT_EQ(iv, otherIv);
}

TEST_P(Framework, ReadIvGivesTheChainingValue)
{
    const Bytes plain = RandomBytes(rng, 3 * b);
    Bytes out(plain.size());
    cipher->EncryptCbc(plain.data(), out.data(), out.size());
    Bytes cv(b);
    cipher->ReadIv(cv.data());
    // After whole blocks in CBC the chaining value is the last ciphertext block, which is what a
    // following call continues from.
    EXPECT_EQ(cv, Bytes(out.end() - static_cast<long>(b), out.end()));
}

// The CBC tail rule built from single blocks: whole blocks chained, then the tail XORed with
// E(last ciphertext block), or E(iv) when there is no whole block.
TEST_P(Framework, CbcTailIsXoredWithEncryptedChainingValue)
{
    // The first two lengths have no whole block, so the tail depends on the IV alone. The others
    // put one and two chained blocks before the tail: with b = 16, b + 5 is 21 bytes, one block
    // and a tail of 5.
    for (const size_t n : {size_t{1}, b - 1, b + 5, 2 * b + 1}) {
        SCOPED_TRACE(n);
        const Bytes iv = RandomBytes(rng, b);
        const Bytes plain = RandomBytes(rng, n);
        cipher->LoadIv(iv.data());
        Bytes out(n);
        cipher->EncryptCbc(plain.data(), out.data(), n);

        Bytes chain = iv;
        Bytes expected(n);
        size_t i = 0;
        for (; i + b <= n; i += b) {
            Bytes x(b);
            for (size_t k = 0; k < b; ++k) {
                x[k] = static_cast<uint8_t>(plain[i + k] ^ chain[k]);
            }
            chain = Encrypted(x);
            std::copy(chain.begin(), chain.end(), expected.begin() + static_cast<long>(i));
        }
        // If the loop above never ran, chain is still the IV, so this one line covers both forms
        // of the tail rule.
        const Bytes pad = Encrypted(chain);
        for (size_t k = 0; i + k < n; ++k) {
            expected[i + k] = static_cast<uint8_t>(plain[i + k] ^ pad[k]);
        }
        EXPECT_EQ(out, expected);

        // Encrypting moved the chaining value on, so the IV has to be loaded again before
        // decrypting.
        cipher->LoadIv(iv.data());
        Bytes back(n);
        cipher->DecryptCbc(out.data(), back.data(), n);
        EXPECT_EQ(back, plain);
        Bytes cv(b);
        cipher->ReadIv(cv.data());
        EXPECT_EQ(cv, pad); // a tail leaves cv = E(previous cv)
    }
}

TEST_P(Framework, EveryModeRoundTripsInPlaceAndSplit)
{
    for (const Mode& m : Modes) {
        SCOPED_TRACE(m.name);
        // Long enough to give bulk code many blocks, with a tail of 3 bytes: 595 bytes when b =
        // 16.
        const size_t n = 37 * b + 3;
        const Bytes plain = RandomBytes(rng, n);

        Bytes whole(n);
        // Rewind takes the chaining value back to its start. Without it before each run, the
        // outputs would differ even for a correct cipher.
        cipher->Rewind();
        (cipher.get()->*m.encrypt)(plain.data(), whole.data(), n);

        // The same buffer as input and output.
        Bytes inPlace = plain;
        cipher->Rewind();
        (cipher.get()->*m.encrypt)(inPlace.data(), inPlace.data(), n);
        EXPECT_EQ(inPlace, whole);

        // Split at block boundaries (any byte boundary in 8-bit CFB), the tail in the last call.
        Bytes split(n);
        cipher->Rewind();
        size_t done = 0;
        const size_t unit = m.mode == ChainingMode::cmCFB8bit ? 1 : b;
        // The pieces add up to 26 units and include an empty one in the middle. In block modes 11
        // blocks and the 3-byte tail are left for the last call.
        for (const size_t parts : {size_t{1}, size_t{5}, size_t{0}, size_t{17}, size_t{3}}) {
            // Limits a piece to the whole units still left, so the tail is never cut off early. A
            // partial block ends the chain in a different state, and later output would no longer
            // match the single run.
            const size_t len = std::min(parts * unit, (n - done) / unit * unit);
            (cipher.get()->*m.encrypt)(plain.data() + done, split.data() + done, len);
            done += len;
        }
        (cipher.get()->*m.encrypt)(plain.data() + done, split.data() + done, n - done);
        EXPECT_EQ(split, whole);

        // EncryptBuffer and DecryptBuffer follow CipherMode.
        cipher->SetCipherMode(m.mode);
        Bytes viaBuffer(n);
        cipher->Rewind();
        cipher->EncryptBuffer(plain.data(), viaBuffer.data(), n);
        EXPECT_EQ(viaBuffer, whole);

        Bytes back = whole;
        cipher->Rewind();
        cipher->DecryptBuffer(back.data(), back.data(), n);
        EXPECT_EQ(back, plain);
        cipher->Rewind();
        (cipher.get()->*m.decrypt)(whole.data(), back.data(), n);
        EXPECT_EQ(back, plain);
        // Puts back the mode a new cipher starts with.
        cipher->SetCipherMode(ChainingMode::cmCBC);
    }
}

TEST_P(Framework, ZeroBytesChangeNothing)
{
    for (const Mode& m : Modes) {
        SCOPED_TRACE(m.name);
        Bytes before(b);
        cipher->ReadIv(before.data());
        // The byte is passed as both input and output, so a write despite the zero length would
        // change it.
        uint8_t sentinel = 0xA5;
        (cipher.get()->*m.encrypt)(&sentinel, &sentinel, 0);
        Bytes after(b);
        cipher->ReadIv(after.data());
        EXPECT_EQ(before, after);
        EXPECT_EQ(sentinel, 0xA5);
    }
}

TEST_P(Framework, CounterCarriesAndWraps)
{
    // With the counter at ...00 FF FF the second block uses ...01 00 00; at all FF it wraps to zero.
    Bytes iv(b, 0x00);
    iv[b - 1] = 0xFF;
    iv[b - 2] = 0xFF;
    cipher->LoadIv(iv.data());
    // Encrypting zeros in counter mode gives the bare key stream, so each output block can be
    // compared directly with the encrypted counter.
    Bytes zeros(2 * b, 0);
    Bytes out(2 * b);
    cipher->EncryptCtr(zeros.data(), out.data(), out.size());
    Bytes next(b, 0x00);
    next[b - 3] = 0x01;
    // The first block uses the counter as loaded; it is incremented only afterwards.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(b)), Encrypted(iv));
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(b), out.end()), Encrypted(next));

    const Bytes allOnes(b, 0xFF);
    cipher->LoadIv(allOnes.data());
    // One whole block and one tail byte use two counter values, as a partial block consumes a full
    // one.
    cipher->EncryptCtr(zeros.data(), out.data(), b + 1);
    Bytes cv(b);
    cipher->ReadIv(cv.data());
    Bytes expectedCv(b, 0x00);
    expectedCv[b - 1] = 0x01; // FF..FF -> 00..00 -> 00..01 after the tail block
    EXPECT_EQ(cv, expectedCv);
    EXPECT_EQ(out[b], Encrypted(Bytes(b, 0x00))[0]);
}

TEST_P(Framework, NotInitializedRaisesBeforeWriting)
{
    cipher->Wipe();
    cipher->Wipe(); // twice is harmless
    const Bytes in(3 * b, 0x11);
    Bytes out(3 * b, 0x22);
    for (const Mode& m : Modes) {
        SCOPED_TRACE(m.name);
        EXPECT_THROW((cipher.get()->*m.encrypt)(in.data(), out.data(), out.size()), BlockCipherError);
        // Even a length of zero must throw, so the check for a key has to come before any early
        // return for empty input.
        EXPECT_THROW((cipher.get()->*m.decrypt)(in.data(), out.data(), 0), BlockCipherError);
    }
    // Nothing may be written before the error is raised, so the fill pattern has to survive. It is
    // compared again after the calls below, because ReadIv and DecryptBlock are also given this
    // buffer.
    EXPECT_EQ(out, Bytes(3 * b, 0x22));
    EXPECT_THROW(cipher->EncryptBlock(in.data(), out.data()), BlockCipherError);
    EXPECT_THROW(cipher->DecryptBlock(in.data(), out.data()), BlockCipherError);
    EXPECT_THROW(cipher->Rewind(), BlockCipherError);
    EXPECT_THROW(cipher->LoadIv(in.data()), BlockCipherError);
    EXPECT_THROW(cipher->ReadIv(out.data()), BlockCipherError);
    // Empty text gives an empty result on a keyed cipher, but without a key it is still an error.
    EXPECT_THROW((void)cipher->EncryptText(""), BlockCipherError);
    EXPECT_EQ(out, Bytes(3 * b, 0x22));
    try {
        cipher->Rewind();
    } catch (const CipherError& e) { // BlockCipherError is a CipherError
        EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
}

TEST_P(Framework, TextRoundTripsBetweenTwoInstances)
{
    // The bytes 01 and FF check that text is handled as raw bytes. The space after \xFF is needed,
    // since a hex escape takes in every hex digit that follows it.
    const std::string text = "Attack at dawn \x01\xFF with every byte";
    const auto other = GetParam().create();
    Key(*other);
    for (const ChainingMode mode : {ChainingMode::cmCBC, ChainingMode::cmCTR}) {
        cipher->SetCipherMode(mode); // text is 8-bit CFB whatever the mode
        // Each instance keeps its own chaining value, so both must be rewound to start in step.
        cipher->Rewind();
        other->Rewind();
        const std::string encoded = cipher->EncryptText(text);
        // Four characters for every three bytes begun: the 33 bytes here give 4 * (35 / 3) = 44.
        EXPECT_EQ(encoded.size(), 4 * ((text.size() + 2) / 3));
        EXPECT_EQ(other->DecryptText(encoded), text);
    }
    // Without a Rewind the second text continues from the chaining value the first one left.
    cipher->Rewind();
    const std::string first = cipher->EncryptText(text);
    EXPECT_NE(cipher->EncryptText(text), first);
    cipher->Rewind();
    EXPECT_EQ(cipher->EncryptText(text), first);
    Bytes before(b);
    cipher->ReadIv(before.data());
    // Empty text must not move the chaining value, or the two sides would drift apart.
    EXPECT_EQ(cipher->EncryptText(""), "");
    Bytes after(b);
    cipher->ReadIv(after.data());
    EXPECT_EQ(before, after);
}

TEST_P(Framework, ClassValuesAnswerThroughAnInstance)
{
    EXPECT_EQ(cipher->Algorithm(), GetParam().name);
    EXPECT_EQ(cipher->Id(), GetParam().id);
    EXPECT_EQ(cipher->MaxKeySize(), GetParam().maxKeySize);
    EXPECT_EQ(cipher->BlockSize(), GetParam().blockSize);
    EXPECT_EQ(cipher->CipherMode(), ChainingMode::cmCBC);
    // A new instance shares the algorithm but not the key: cipher is keyed here, another is not.
    const auto another = cipher->NewInstance();
    EXPECT_EQ(another->Algorithm(), GetParam().name);
    EXPECT_FALSE(another->Initialized());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, Framework, ::testing::ValuesIn(Algorithms().begin(), Algorithms().end()),
                         [](const auto& row) { return "A" + std::string(row.param.name); });

TEST(Registry, ListIsInTheToolsOrderAndIdsAreUnique)
{
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    for (const AlgorithmEntry& entry : Algorithms()) {
        names.emplace_back(entry.name);
        ids.push_back(entry.id);
    }
    const std::vector<std::string> order = {"3DES", "Blowfish", "Cast256", "Mars",
                                            "RC6",  "Rijndael", "Serpent", "Twofish"};
    std::vector<std::string> expected;
    // Keeps only the registered names, in the required order, so a smaller set of algorithms still
    // passes. A registered name that is absent from the order list makes the comparison fail.
    std::copy_if(order.begin(), order.end(), std::back_inserter(expected),
                 [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); });
    EXPECT_EQ(names, expected);
    // Sorting brings equal ids next to each other, where adjacent_find detects them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Lookup ignores case, so both spellings must give the same entry.
    EXPECT_EQ(FindAlgorithm("blowfish"), FindAlgorithm("BLOWFISH"));
    EXPECT_EQ(FindAlgorithm("nonesuch"), nullptr);
}

} // namespace
} // namespace sealwick::test
