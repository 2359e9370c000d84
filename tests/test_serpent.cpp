// Serpent's key-extension rules, its erasure, and its S-box circuits against the paper's tables. Its
// kernels are in the kernel suite (test_kernels.cpp).
#include "cpu_features.h"
#include "serpent.h"
#include "serpent_sboxes.h"
#include "vector_file.h"

#include <cryptopp/serpent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

namespace sealwick::test {
namespace {

// A key given with some size, and the 256-bit key the paper's extension makes of it (a 1 bit at bit
// number size, counting from bit 0 of byte 0, zeros above; only whole bytes of the given key count).
struct KeyRule {
    const char* name;
    const char* given;
    uint32_t bits;
    const char* padded;
};

const KeyRule KeyRules[] = {
    {"Bits128", "000102030405060708090A0B0C0D0E0F", 128,
     "000102030405060708090A0B0C0D0E0F01000000000000000000000000000000"},
    {"Bits192", "000102030405060708090A0B0C0D0E0F1011121314151617", 192,
     "000102030405060708090A0B0C0D0E0F10111213141516170100000000000000"},
    // The file format's KeyBlock: a full 256-bit key takes no marker bit.
    {"Bits256", "00112233445566778899AABBCCDDEEFF00112233FFFFFFFFFFFFFFFFFFFFFFFF", 256,
     "00112233445566778899AABBCCDDEEFF00112233FFFFFFFFFFFFFFFFFFFFFFFF"},
    // Bits 128..131 are not whole bytes: byte 16 of the buffer is ignored, the marker is bit 132.
    {"Bits132", "000102030405060708090A0B0C0D0E0FFF", 132,
     "000102030405060708090A0B0C0D0E0F10000000000000000000000000000000"},
    // No whole byte at all.
    {"Bits4", "AB", 4, "1000000000000000000000000000000000000000000000000000000000000000"},
    {"Bits36", "A1B2C3D4E5", 36, "A1B2C3D410000000000000000000000000000000000000000000000000000000"},
    {"Bits252", "0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FFF", 252,
     "0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F10"},
};

class SerpentKeyRules : public ::testing::TestWithParam<KeyRule> {};

TEST_P(SerpentKeyRules, MatchCryptoPPWithTheExtendedKey)
{
    const KeyRule& rule = GetParam();
    const Bytes given = FromHex(rule.given);
    const Bytes padded = FromHex(rule.padded);
    ASSERT_EQ(padded.size(), 32u);
    CryptoPP::Serpent::Encryption peer(padded.data(), padded.size());

    Serpent cipher;
    cipher.Initialize(given.data(), rule.bits);
    std::mt19937 rng(rule.bits);
    for (int i = 0; i < 4; ++i) {
        const Bytes plain = RandomBytes(rng, 16);
        Bytes expected(16);
        peer.ProcessBlock(plain.data(), expected.data());
        Bytes out(16);
        cipher.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(expected)) << "plain " << ToHex(plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SerpentKeyRules, ::testing::ValuesIn(KeyRules),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Serpent, WipeZeroesTheSubkeysAndNewObjectsStartWiped)
{
    const auto isZero = [](std::span<const uint8_t> s) {
        return std::all_of(s.begin(), s.end(), [](uint8_t x) { return x == 0; });
    };
    Serpent cipher;
    EXPECT_EQ(cipher.KeySchedule().size(), 528u);
    EXPECT_TRUE(isZero(cipher.KeySchedule()));
    const Bytes key(32, 0x42);
    cipher.Initialize(key.data(), 256);
    EXPECT_FALSE(isZero(cipher.KeySchedule()));
    cipher.Wipe();
    EXPECT_TRUE(isZero(cipher.KeySchedule()));
    EXPECT_FALSE(cipher.Initialized());
    Bytes block(16);
    EXPECT_THROW(cipher.EncryptBlock(block.data(), block.data()), BlockCipherError);
}

// ---------------------------------------------------------------------------------------------
// The S-boxes exist in the code only as gate circuits, two sets of them. Each circuit, forward and
// inverse, on all 16 inputs at once against the tables of the Serpent paper: bit x of the four words
// (a, b, c, d) carries input x, bit 0 of it in a.

using SBoxTable = std::array<uint8_t, 16>;
using Words = std::array<uint32_t, 4>;

const SBoxTable PaperSBoxes[8] = {
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12}, {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2}, {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13}, {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0}, {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
};

SBoxTable Inverse(const SBoxTable& box)
{
    SBoxTable inverse{};
    for (uint8_t x = 0; x < 16; ++x) {
        inverse[box[x]] = x;
    }
    return inverse;
}

// Bit x of word j is bit j of x.
constexpr Words AllInputs = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};

SBoxTable Outputs(const Words& w)
{
    SBoxTable out{};
    for (unsigned x = 0; x < 16; ++x) {
        for (unsigned j = 0; j < 4; ++j) {
            out[x] = static_cast<uint8_t>(out[x] | (((w[j] >> x) & 1U) << j));
        }
    }
    return out;
}

using Circuit = void (*)(uint32_t&, uint32_t&, uint32_t&, uint32_t&);

struct CircuitCase {
    int box;
    bool inverse;
    Circuit gates;
};

namespace sk = serpent_kernels;

const CircuitCase Circuits[] = {
    {0, false, &sk::S0<uint32_t>},   {1, false, &sk::S1<uint32_t>},   {2, false, &sk::S2<uint32_t>},
    {3, false, &sk::S3<uint32_t>},   {4, false, &sk::S4<uint32_t>},   {5, false, &sk::S5<uint32_t>},
    {6, false, &sk::S6<uint32_t>},   {7, false, &sk::S7<uint32_t>},   {0, true, &sk::InvS0<uint32_t>},
    {1, true, &sk::InvS1<uint32_t>}, {2, true, &sk::InvS2<uint32_t>}, {3, true, &sk::InvS3<uint32_t>},
    {4, true, &sk::InvS4<uint32_t>}, {5, true, &sk::InvS5<uint32_t>}, {6, true, &sk::InvS6<uint32_t>},
    {7, true, &sk::InvS7<uint32_t>},
};

std::string CircuitName(const CircuitCase& row)
{
    return "S" + std::to_string(row.box) + (row.inverse ? "Inverse" : "");
}

SBoxTable Expected(const CircuitCase& row)
{
    return row.inverse ? Inverse(PaperSBoxes[row.box]) : PaperSBoxes[row.box];
}

TEST(SerpentCircuits, TwoInputGatesMatchThePaperTables)
{
    for (const CircuitCase& row : Circuits) {
        SCOPED_TRACE(CircuitName(row));
        Words w = AllInputs;
        row.gates(w[0], w[1], w[2], w[3]);
        EXPECT_EQ(Outputs(w), Expected(row));
    }
}

#if defined(SEALWICK_X86)

using Lanes = sk::avx512::Lanes<1>;
using WideCircuit = void (*)(Lanes&, Lanes&, Lanes&, Lanes&);

// In the order of Circuits.
const WideCircuit WideCircuits[] = {
    &sk::avx512::S0<Lanes>,    &sk::avx512::S1<Lanes>,    &sk::avx512::S2<Lanes>,    &sk::avx512::S3<Lanes>,
    &sk::avx512::S4<Lanes>,    &sk::avx512::S5<Lanes>,    &sk::avx512::S6<Lanes>,    &sk::avx512::S7<Lanes>,
    &sk::avx512::InvS0<Lanes>, &sk::avx512::InvS1<Lanes>, &sk::avx512::InvS2<Lanes>, &sk::avx512::InvS3<Lanes>,
    &sk::avx512::InvS4<Lanes>, &sk::avx512::InvS5<Lanes>, &sk::avx512::InvS6<Lanes>, &sk::avx512::InvS7<Lanes>,
};

// The circuit on the inputs in every lane; lane 0 of the outputs.
[[gnu::target("avx512f")]] Words RunWide(WideCircuit gates, const Words& in)
{
    Lanes v[4];
    for (size_t j = 0; j < 4; ++j) {
        v[j].w[0] = _mm512_set1_epi32(static_cast<int>(in[j]));
    }
    gates(v[0], v[1], v[2], v[3]);
    Words out{};
    for (size_t j = 0; j < 4; ++j) {
        out[j] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(v[j].w[0])));
    }
    return out;
}

TEST(SerpentCircuits, ThreeInputGatesMatchThePaperTables)
{
    if (!Cpu().avx512f) {
        GTEST_SKIP() << "this processor lacks AVX-512";
    }
    for (size_t i = 0; i < std::size(Circuits); ++i) {
        SCOPED_TRACE(CircuitName(Circuits[i]));
        EXPECT_EQ(Outputs(RunWide(WideCircuits[i], AllInputs)), Expected(Circuits[i]));
    }
}

#endif

} // namespace
} // namespace sealwick::test
