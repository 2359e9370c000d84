// SHA-1 and Base64 against their published vectors, and the rules around them: buffering across
// Update calls, the not-initialized errors, and the Base64 decoder's handling of odd input.
#include "base64.h"
#include "sha1.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace sealwick::test {
namespace {

// Hashes the message in pieces: each entry of splits is the byte count of one Update call, and a
// last Update takes whatever remains. The entries must not add up to more than message.size(), or
// the unsigned subtraction for the remainder wraps to a huge length.
std::string Digest(const Bytes& message, const std::vector<size_t>& splits = {})
{
    Sha1 sha;
    sha.Initialize();
    size_t done = 0;
    for (const size_t n : splits) {
        sha.Update(message.data() + done, n);
        done += n;
    }
    sha.Update(message.data() + done, message.size() - done);
    std::array<uint8_t, 20> digest{};
    sha.Final(digest.data());
    return ToHex(digest.data(), digest.size());
}

TEST(Sha1, PublishedVectors)
{
    for (const Vector& v : LoadVectors("sha1.txt")) {
        SCOPED_TRACE("vector at line " + std::to_string(v.line));
        const Bytes unit = v.Hex("plain");
        Bytes message;
        // A vector may give a short unit and a repeat count, one if absent; the message is built
        // whole and hashed in a single Update.
        for (long i = 0; i < v.Number("repeat", 1); ++i) {
            message.insert(message.end(), unit.begin(), unit.end());
        }
        EXPECT_EQ(Digest(message), ToHex(v.Hex("cipher")));
    }
    EXPECT_TRUE(Sha1::RunSelfTest());
}

TEST(Sha1, SplitUpdatesGiveTheSameDigest)
{
    // SHA-1 padding needs nine bytes, so 55 is the longest message that still fits one 64-byte
    // block and 56 spills into a second; 63 to 65 straddle the block border.
    for (const size_t length : {55, 56, 63, 64, 65, 200}) {
        Bytes message(length);
        for (size_t i = 0; i < length; ++i) {
            message[i] = static_cast<uint8_t>(i * 7);
        }
        const std::string whole = Digest(message);
        // These pieces take 52 bytes, leaving 3 of the shortest message and 148 of the longest for
        // the last Update; the zeros check that an empty call changes nothing.
        EXPECT_EQ(Digest(message, {0, 1, 0, 50, 1}), whole) << length;
        EXPECT_EQ(Digest(message, {length / 2, 0}), whole) << length;
    }
}

TEST(Sha1, FinalWritesTwentyBytesThenNeedsInitialize)
{
    std::array<uint8_t, 32> keyBlock{};
    // The fill marks the 12 bytes behind the digest, so a write past byte 19 shows.
    keyBlock.fill(0xFF);
    Sha1 sha;
    sha.Initialize();
    sha.UpdateText("abc");
    sha.Final(keyBlock.data());
    for (size_t i = 20; i < 32; ++i) {
        EXPECT_EQ(keyBlock[i], 0xFF);
    }
    // Even an empty Update has to throw once Final has run.
    EXPECT_THROW(sha.Update(keyBlock.data(), 0), HashError);
    EXPECT_THROW(sha.Final(keyBlock.data()), HashError);
    try {
        sha.UpdateText("x");
    } catch (const HashError& e) {
        EXPECT_STREQ(e.what(), "Hash not initialized");
    }
    EXPECT_EQ(sha.Id(), 2);
    EXPECT_EQ(sha.HashSize(), 160);
}

TEST(Base64, PublishedVectors)
{
    for (const Vector& v : LoadVectors("base64.txt")) {
        const Bytes plain = v.Hex("plain");
        const Bytes text = v.Hex("cipher");
        const std::string plainString(plain.begin(), plain.end());
        const std::string textString(text.begin(), text.end());
        EXPECT_EQ(EncodeBase64Text(plainString), textString);
        EXPECT_EQ(DecodeBase64Text(textString), plainString);
    }
}

TEST(Base64, DecoderRules)
{
    struct Case {
        const char* text;
        std::string expected;
    };
    // "ZgAB" holds the sextets 25, 32, 0 and 1, which make the bytes 66 00 01 in hex; its expected
    // string needs the explicit length because of the embedded zero.
    const Case cases[] = {
        {"Zm9", ""},                           // fewer than four characters
        {"Zm9vYmFyZg", "foobar"},              // leftover characters after the last group are ignored
        {"Zg==Zm8=", std::string("f") + "fo"}, // padded groups one after another
        {"ZgAB", std::string("f\x00\x01", 3)},
        {"Zg=x", "f"}, // a third "=" yields one byte whatever follows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeBase64Text(c.text), c.expected) << c.text;
    }
    // Growing by one byte per round covers all three padding cases and, by the end, every byte
    // value.
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
        EXPECT_EQ(DecodeBase64Text(EncodeBase64Text(all)), all);
    }
}

} // namespace
} // namespace sealwick::test
