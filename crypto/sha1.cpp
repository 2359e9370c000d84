/*
 * Computes a 20-byte SHA-1 digest over input that may arrive in pieces of any size. Initialize
 * loads the starting chain words, Update collects bytes in a 64-byte buffer and runs ProcessBlock
 * whenever it fills, and Final pads, processes the last one or two blocks and writes the digest.
 * Between calls fewer than 64 bytes are pending, and the buffer beyond them is zero, which the
 * padding depends on. Final wipes the object, so each new message needs its own Initialize.
 */
#include "sha1.h"

#include "bytes.h"

#include <cstring>

namespace sealwick {

Sha1::~Sha1()
{
    // Final already clears the state and this flag, so only an object dropped in mid-message still
    // has something to erase.
    if (Initialized()) {
        Wipe();
    }
}

void Sha1::Initialize()
{
    // Discards any half-hashed message and zeroes the buffer. It must come before the two
    // assignments below, since it clears both the chain words and the flag.
    Wipe();
    // FIPS 180-1, section 8: the initial H0..H4.
    ChainState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    initialized = true;
}

void Sha1::Update(const uint8_t* data, size_t count)
{
    CheckInitialized();
    // The message length in bits is kept modulo 2^64 in two words.
    const uint64_t bits = (uint64_t{BitCountHigh} << 32 | BitCountLow) + (uint64_t{count} << 3);
    BitCountHigh = static_cast<uint32_t>(bits >> 32);
    BitCountLow = static_cast<uint32_t>(bits);

    while (count > 0) {
        const size_t room = 64 - BlockFill;
        // Strictly less: input that exactly fills the block is processed at once, so BlockFill
        // never stays at 64. With BlockFill 60 and count 10, four bytes complete the block and the
        // remaining six start the next one.
        if (count < room) {
            std::memcpy(BlockBuffer.data() + BlockFill, data, count);
            BlockFill += static_cast<uint32_t>(count);
            return;
        }
        std::memcpy(BlockBuffer.data() + BlockFill, data, room);
        data += room;
        count -= room;
        ProcessBlock();
    }
}

void Sha1::Final(uint8_t* digest)
{
    CheckInitialized();
    // BlockBuffer is zero from BlockFill on, which supplies the padding's zero bytes.
    BlockBuffer[BlockFill] = 0x80;
    // The length needs bytes 56 to 63. If the 0x80 marker landed there, this block goes out
    // without a length, and the zeroed buffer ProcessBlock leaves behind becomes a second block. A
    // 56-byte message takes this path; a 55-byte one does not.
    if (BlockFill >= 56) {
        ProcessBlock();
    }
    StoreBe32(BlockBuffer.data() + 56, BitCountHigh);
    StoreBe32(BlockBuffer.data() + 60, BitCountLow);
    ProcessBlock();
    for (size_t i = 0; i < 5; ++i) {
        StoreBe32(digest + 4 * i, ChainState[i]);
    }
    Wipe();
}

void Sha1::Wipe() noexcept
{
    BitCountHigh = 0;
    BitCountLow = 0;
    BlockFill = 0;
    SecureFillObject(BlockBuffer, 0);
    SecureFillObject(ChainState, 0);
    initialized = false;
}

namespace {

constexpr uint32_t Ch(uint32_t x, uint32_t y, uint32_t z)
{
    // Each bit of x picks the matching bit of y when set, or of z when clear.
    return (x & y) | (~x & z);
}

constexpr uint32_t Parity(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}

constexpr uint32_t Maj(uint32_t x, uint32_t y, uint32_t z)
{
    return (x & y) | (x & z) | (y & z);
}

} // namespace

void Sha1::ProcessBlock()
{
    // Update reads this again on its next pass and then sees a full 64 bytes of room.
    BlockFill = 0;
    std::array<uint32_t, 80> w;
    for (size_t t = 0; t < 16; ++t) {
        w[t] = LoadBe32(BlockBuffer.data() + 4 * t);
    }
    for (size_t t = 16; t < 80; ++t) {
        // Reaches back only three words at the nearest, so the schedule must be filled in
        // ascending order.
        w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }

    uint32_t a = ChainState[0];
    uint32_t b = ChainState[1];
    uint32_t c = ChainState[2];
    uint32_t d = ChainState[3];
    uint32_t e = ChainState[4];
    // FIPS 180-1, section 7: TEMP = S^5(A) + f_t(B,C,D) + E + W_t + K_t; E = D; D = C; C = S^30(B);
    // B = A; A = TEMP. Renaming the five words instead of moving them lets each round stand alone.
#define SEALWICK_SHA1_ROUND(f, k, a, b, c, d, e, t)                                                                    \
    e += Rotl32(a, 5) + f(b, c, d) + (k) + w[t];                                                                       \
    b = Rotl32(b, 30);
// The new A is left in the variable passed as e, so the next round names that one first. After
// five rounds the names are back where they began, so every group can start from the same order.
#define SEALWICK_SHA1_FIVE(f, k, t)                                                                                    \
    SEALWICK_SHA1_ROUND(f, k, a, b, c, d, e, (t) + 0)                                                                  \
    SEALWICK_SHA1_ROUND(f, k, e, a, b, c, d, (t) + 1)                                                                  \
    SEALWICK_SHA1_ROUND(f, k, d, e, a, b, c, (t) + 2)                                                                  \
    SEALWICK_SHA1_ROUND(f, k, c, d, e, a, b, (t) + 3)                                                                  \
    SEALWICK_SHA1_ROUND(f, k, b, c, d, e, a, (t) + 4)
    SEALWICK_SHA1_FIVE(Ch, 0x5A827999u, 0)
    SEALWICK_SHA1_FIVE(Ch, 0x5A827999u, 5)
    SEALWICK_SHA1_FIVE(Ch, 0x5A827999u, 10)
    SEALWICK_SHA1_FIVE(Ch, 0x5A827999u, 15)
    SEALWICK_SHA1_FIVE(Parity, 0x6ED9EBA1u, 20)
    SEALWICK_SHA1_FIVE(Parity, 0x6ED9EBA1u, 25)
    SEALWICK_SHA1_FIVE(Parity, 0x6ED9EBA1u, 30)
    SEALWICK_SHA1_FIVE(Parity, 0x6ED9EBA1u, 35)
    SEALWICK_SHA1_FIVE(Maj, 0x8F1BBCDCu, 40)
    SEALWICK_SHA1_FIVE(Maj, 0x8F1BBCDCu, 45)
    SEALWICK_SHA1_FIVE(Maj, 0x8F1BBCDCu, 50)
    SEALWICK_SHA1_FIVE(Maj, 0x8F1BBCDCu, 55)
    SEALWICK_SHA1_FIVE(Parity, 0xCA62C1D6u, 60)
    SEALWICK_SHA1_FIVE(Parity, 0xCA62C1D6u, 65)
    SEALWICK_SHA1_FIVE(Parity, 0xCA62C1D6u, 70)
    SEALWICK_SHA1_FIVE(Parity, 0xCA62C1D6u, 75)
#undef SEALWICK_SHA1_FIVE
#undef SEALWICK_SHA1_ROUND

    ChainState[0] += a;
    ChainState[1] += b;
    ChainState[2] += c;
    ChainState[3] += d;
    ChainState[4] += e;

    SecureFillObject(w, 0);
    // Required for correctness too: a later, shorter fill would otherwise leave old message bytes
    // where Final expects zeros.
    SecureFillObject(BlockBuffer, 0);
}

bool Sha1::RunSelfTest()
{
    // FIPS 180-1, appendix A ("abc") and appendix B (the 448-bit message).
    static constexpr std::string_view Message1 = "abc";
    static constexpr std::array<uint8_t, 20> Digest1 = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                                        0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
    static constexpr std::string_view Message2 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    static constexpr std::array<uint8_t, 20> Digest2 = {0x84, 0x98, 0x3E, 0x44, 0x1C, 0x3B, 0xD2, 0x6E, 0xBA, 0xAE,
                                                        0x4A, 0xA1, 0xF9, 0x51, 0x29, 0xE5, 0xE5, 0x46, 0x70, 0xF1};
    Sha1 sha;
    std::array<uint8_t, 20> digest{};
    sha.Initialize();
    sha.UpdateText(Message1);
    sha.Final(digest.data());
    const bool first = digest == Digest1;
    // Final wiped the object, so the second message needs a fresh start. At 56 bytes it also
    // exercises the two-block padding, which "abc" does not.
    sha.Initialize();
    sha.UpdateText(Message2);
    sha.Final(digest.data());
    const bool second = digest == Digest2;
    return first && second;
}

} // namespace sealwick
