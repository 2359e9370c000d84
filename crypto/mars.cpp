#include "mars.h"

#include "bytes.h"
#include "cpu_features.h"
#include "mars_kernels.h"
#include "word_blocks.h"

#include <algorithm>
#include <cstring>

namespace sealwick {

namespace {

// The 512-word S-box of the MARS submission ("S-box design"); S0 is S[0..255], S1 is S[256..511].
// Entry 5i + k is word k of SHA-1(5i | c1 | c2 | c3) with c1 = B7E15162, c2 = 243F6A88 (the fractions
// of e and pi) and the chosen c3 = 02917D59, words taken little-endian on both sides; then, within
// each half, an entry whose XOR with a later entry has two or more zero bytes is multiplied by 3
// (nine entries change). Generated from that construction, not typed in.
// clang-format off
constexpr std::array<uint32_t, 512> MarsSBox = {
    0x09D0C479, 0x28C8FFE0, 0x84AA6C39, 0x9DAD7287, 0x7DFF9BE3, 0xD4268361, 0xC96DA1D4, 0x7974CC93,
    0x85D0582E, 0x2A4B5705, 0x1CA16A62, 0xC3BD279D, 0x0F1F25E5, 0x5160372F, 0xC695C1FB, 0x4D7FF1E4,
    0xAE5F6BF4, 0x0D72EE46, 0xFF23DE8A, 0xB1CF8E83, 0xF14902E2, 0x3E981E42, 0x8BF53EB6, 0x7F4BF8AC,
    0x83631F83, 0x25970205, 0x76AFE784, 0x3A7931D4, 0x4F846450, 0x5C64C3F6, 0x210A5F18, 0xC6986A26,
    0x28F4E826, 0x3A60A81C, 0xD340A664, 0x7EA820C4, 0x526687C5, 0x7EDDD12B, 0x32A11D1D, 0x9C9EF086,
    0x80F6E831, 0xAB6F04AD, 0x56FB9B53, 0x8B2E095C, 0xB68556AE, 0xD2250B0D, 0x294A7721, 0xE21FB253,
    0xAE136749, 0xE82AAE86, 0x93365104, 0x99404A66, 0x78A784DC, 0xB69BA84B, 0x04046793, 0x23DB5C1E,
    0x46CAE1D6, 0x2FE28134, 0x5A223942, 0x1863CD5B, 0xC190C6E3, 0x07DFB846, 0x6EB88816, 0x2D0DCC4A,
    0xA4CCAE59, 0x3798670D, 0xCBFA9493, 0x4F481D45, 0xEAFC8CA8, 0xDB1129D6, 0xB0449E20, 0x0F5407FB,
    0x6167D9A8, 0xD1F45763, 0x4DAA96C3, 0x3BEC5958, 0xABABA014, 0xB6CCD201, 0x38D6279F, 0x02682215,
    0x8F376CD5, 0x092C237E, 0xBFC56593, 0x32889D2C, 0x854B3E95, 0x05BB9B43, 0x7DCD5DCD, 0xA02E926C,
    0xFAE527E5, 0x36A1C330, 0x3412E1AE, 0xF257F462, 0x3C4F1D71, 0x30A2E809, 0x68E5F551, 0x9C61BA44,
    0x5DED0AB8, 0x75CE09C8, 0x9654F93E, 0x698C0CCA, 0x243CB3E4, 0x2B062B97, 0x0F3B8D9E, 0x00E050DF,
    0xFC5D6166, 0xE35F9288, 0xC079550D, 0x0591AEE8, 0x8E531E74, 0x75FE3578, 0x2F6D829A, 0xF60B21AE,
    0x95E8EB8D, 0x6699486B, 0x901D7D9B, 0xFD6D6E31, 0x1090ACEF, 0xE0670DD8, 0xDAB2E692, 0xCD6D4365,
    0xE5393514, 0x3AF345F0, 0x6241FC4D, 0x460DA3A3, 0x7BCF3729, 0x8BF1D1E0, 0x14AAC070, 0x1587ED55,
    0x3AFD7D3E, 0xD2F29E01, 0x29A9D1F6, 0xEFB10C53, 0xCF3B870F, 0xB414935C, 0x664465ED, 0x024ACAC7,
    0x59A744C1, 0x1D2936A7, 0xDC580AA6, 0xCF574CA8, 0x040A7A10, 0x6CD81807, 0x8A98BE4C, 0xACCEA063,
    0xC33E92B5, 0xD1E0E03D, 0xB322517E, 0x2092BD13, 0x386B2C4A, 0x52E8DD58, 0x58656DFB, 0x50820371,
    0x41811896, 0xE337EF7E, 0xD39FB119, 0xC97F0DF6, 0x68FEA01B, 0xA150A6E5, 0x55258962, 0xEB6FF41B,
    0xD7C9CD7A, 0xA619CD9E, 0xBCF09576, 0x2672C073, 0xF003FB3C, 0x4AB7A50B, 0x1484126A, 0x487BA9B1,
    0xA64FC9C6, 0xF6957D49, 0x38B06A75, 0xDD805FCD, 0x63D094CF, 0xF51C999E, 0x1AA4D343, 0xB8495294,
    0xCE9F8E99, 0xBFFCD770, 0xC7C275CC, 0x378453A7, 0x7B21BE33, 0x397F41BD, 0x4E94D131, 0x92CC1F98,
    0x5915EA51, 0x99F861B7, 0xC9980A88, 0x1D74FD5F, 0xB0A495F8, 0x614DEED0, 0xB5778EEA, 0x5941792D,
    0xFA90C1F8, 0x33F824B4, 0xC4965372, 0x3FF6D550, 0x4CA5FEC0, 0x8630E964, 0x5B3FBBD6, 0x7DA26A48,
    0xB203231A, 0x04297514, 0x2D639306, 0x2EB13149, 0x16A45272, 0x532459A0, 0x8E5F4872, 0xF966C7D9,
    0x07128DC0, 0x0D44DB62, 0xAFC8D52D, 0x06316131, 0xD838E7CE, 0x1BC41D00, 0x3A2E8C0F, 0xEA83837E,
    0xB984737D, 0x13BA4891, 0xC4F8B949, 0xA6D6ACB3, 0xA215CDCE, 0x8359838B, 0x6BD1AA31, 0xF579DD52,
    0x21B93F93, 0xF5176781, 0x187DFDDE, 0xE94AEB76, 0x2B38FD54, 0x431DE1DA, 0xAB394825, 0x9AD3048F,
    0xDFEA32AA, 0x659473E3, 0x623F7863, 0xF3346C59, 0xAB3AB685, 0x3346A90B, 0x6B56443E, 0xC6DE01F8,
    0x8D421FC0, 0x9B0ED10C, 0x88F1A1E9, 0x54C1F029, 0x7DEAD57B, 0x8D7BA426, 0x4CF5178A, 0x551A7CCA,
    0x1A9A5F08, 0xFCD651B9, 0x25605182, 0xE11FC6C3, 0xB6FD9676, 0x337B3027, 0xB7C8EB14, 0x9E5FD030,
    0x6B57E354, 0xAD913CF7, 0x7E16688D, 0x58872A69, 0x2C2FC7DF, 0xE389CCC6, 0x30738DF1, 0x0824A734,
    0xE1797A8B, 0xA4A8D57B, 0x5B5D193B, 0xC8A8309B, 0x73F9A978, 0x73398D32, 0x0F59573E, 0xE9DF2B03,
    0xE8A5B6C8, 0x848D0704, 0x98DF93C2, 0x720A1DC3, 0x684F259A, 0x943BA848, 0xA6370152, 0x863B5EA3,
    0xD17B978B, 0x6D9B58EF, 0x0A700DD4, 0xA73D36BF, 0x8E6A0829, 0x8695BC14, 0xE35B3447, 0x933AC568,
    0x8894B022, 0x2F511C27, 0xDDFBCC3C, 0x006662B6, 0x117C83FE, 0x4E12B414, 0xC2BCA766, 0x3A2FEC10,
    0xF4562420, 0x55792E2A, 0x46F5D857, 0xCEDA25CE, 0xC3601D3B, 0x6C00AB46, 0xEFAC9C28, 0xB3C35047,
    0x611DFEE3, 0x257C3207, 0xFDD58482, 0x3B14D84F, 0x23BECB64, 0xA075F3A3, 0x088F8EAD, 0x07ADF158,
    0x7796943C, 0xFACABF3D, 0xC09730CD, 0xF7679969, 0xDA44E9ED, 0x2C854C12, 0x35935FA3, 0x2F057D9F,
    0x690624F8, 0x1CB0BAFD, 0x7B0DBDC6, 0x810F23BB, 0xFA929A1A, 0x6D969A17, 0x6742979B, 0x74AC7D05,
    0x010E65C4, 0x86A3D963, 0xF907B5A0, 0xD0042BD3, 0x158D7D03, 0x287A8255, 0xBBA8366F, 0x096EDC33,
    0x21916A7B, 0x77B56B86, 0x951622F9, 0xA6C5E650, 0x8CEA17D1, 0xCD8C62BC, 0xA3D63433, 0x358A68FD,
    0x0F9B9D3C, 0xD6AA295B, 0xFE33384A, 0xC000738E, 0xCD67EB2F, 0xE2EB6DC2, 0x97338B02, 0x06C9F246,
    0x419CF1AD, 0x2B83C045, 0x3723F18A, 0xCB5B3089, 0x160BEAD7, 0x5D494656, 0x35F8A74B, 0x1E4E6C9E,
    0x000399BD, 0x67466880, 0xB4174831, 0xACF423B2, 0xCA815AB3, 0x5A6395E7, 0x302A67C5, 0x8BDB446B,
    0x108F8FA4, 0x10223EDA, 0x92B8B48B, 0x7F38D0EE, 0xAB2701D4, 0x0262D415, 0xAF224A30, 0xB3D88ABA,
    0xF8B2C3AF, 0xDAF7EF70, 0xCC97D3B7, 0xE9614B6C, 0x2BAEBFF4, 0x70F687CF, 0x386C9156, 0xCE092EE5,
    0x01E87DA6, 0x6CE91E6A, 0xBB7BCC84, 0xC7922C20, 0x9D3B71FD, 0x060E41C6, 0xD7590F15, 0x4E03BB47,
    0x183C198E, 0x63EEB240, 0x2DDBF49A, 0x6D5CBA54, 0x923750AF, 0xF9E14236, 0x7838162B, 0x59726C72,
    0x81B66760, 0xBB2926C1, 0x48A0CE0D, 0xA6C0496D, 0xAD43507B, 0x718D496A, 0x9DF057AF, 0x44B1BDE6,
    0x054356DC, 0xDE7CED35, 0xD51A138B, 0x62088CC9, 0x35830311, 0xC96EFCA2, 0x686F86EC, 0x8E77CB68,
    0x63E1D6B8, 0xC80F9778, 0x79C491FD, 0x1B4C67F2, 0x72698D7D, 0x5E368C31, 0xF7D95E2E, 0xA1D3493F,
    0xDCD9433E, 0x896F1552, 0x4BC4CA7A, 0xA6D1BAF4, 0xA5A96DCC, 0x0BEF8B46, 0xA169FDA7, 0x74DF40B7,
    0x4E208804, 0x9A756607, 0x038E87C8, 0x20211E44, 0x8B7AD4BF, 0xC6403F35, 0x1848E36D, 0x80BDB038,
    0x1E62891C, 0x643D2107, 0xBF04D6F8, 0x21092C8C, 0xF644F389, 0x0778404E, 0x7B78ADB8, 0xA2C52D53,
    0x42157ABE, 0xA2253E2E, 0x7BF3F4AE, 0x80F594F9, 0x953194E7, 0x77EB92ED, 0xB3816930, 0xDA8D9336,
    0xBF447469, 0xF26D9483, 0xEE6FAED5, 0x71371235, 0xDE425F73, 0xB4E59F43, 0x7DBE2D4E, 0x2D37B185,
    0x49DC9A63, 0x98C39D98, 0x1301C9A2, 0x389B1BBF, 0x0C18588D, 0xA421C1BA, 0x7AA3865C, 0x71E08558,
    0x3C5CFCAA, 0x7D239CA4, 0x0297D9DD, 0xD7DC2830, 0x4B37802B, 0x7428AB54, 0xAEEE0347, 0x4B3FBB85,
    0x692F2F08, 0x134E578E, 0x36D9E0BF, 0xAE8B5FCF, 0xEDB93ECF, 0x2B27248E, 0x170EB1EF, 0x7DC57FD6,
    0x1E760F16, 0xB1136601, 0x864E1B9B, 0xD7EA7319, 0x3AB871BD, 0xCFA4D76F, 0xE31BD782, 0x0DBEB469,
    0xABB96061, 0x5370F85D, 0xFFB07E37, 0xDA30D0FB, 0xEBC977B6, 0x0B98B40F, 0x3A4D0FE6, 0xDF4FC26B,
    0x159CF22A, 0xC298D6E2, 0x2B78EF6A, 0x61A94AC0, 0xAB561187, 0x14EEA0F0, 0xDF0D4164, 0x19AF70EE,
};
// clang-format on

// The first seven S-box words, the starting values T[-7..-1] of the key schedule's work array.
constexpr std::array<uint32_t, 7> MarsSBoxHead = {
    0x09D0C479, 0x28C8FFE0, 0x84AA6C39, 0x9DAD7287, 0x7DFF9BE3, 0xD4268361, 0xC96DA1D4,
};
static_assert(std::equal(MarsSBoxHead.begin(), MarsSBoxHead.end(), MarsSBox.begin()));

// Blocks decrypted side by side: one block's core rounds are a chain of multiply, rotate and lookup
// that leaves most of the core idle.
constexpr size_t Lanes = 2;

[[nodiscard]] inline uint32_t S0(uint32_t x, int index)
{
    return MarsSBox[Byte(x, index)];
}

[[nodiscard]] inline uint32_t S1(uint32_t x, int index)
{
    return MarsSBox[256 + size_t{Byte(x, index)}];
}

[[nodiscard]] inline int Amount(uint32_t x)
{
    return static_cast<int>(x & 31);
}

// The E function of the core rounds, given x and x <<< 13 (which the round keeps in place of x):
// M = x + k1, R = (x <<< 13) k2, L = S[M mod 512], then the data-dependent rotations.
struct Expansion {
    uint32_t l;
    uint32_t m;
    uint32_t r;
};

[[nodiscard]] inline Expansion E(uint32_t x, uint32_t rotated, uint32_t k1, uint32_t k2)
{
    const uint32_t m = x + k1;
    const uint32_t r = Rotl32(rotated * k2, 5);
    const uint32_t r2 = Rotl32(r, 5);
    // L = ((S[M] xor R) xor (R <<< 5)) <<< R': the two R terms are combined first, while the S-box
    // read is still in flight, which takes a step off the round's longest path.
    const uint32_t l = Rotl32(MarsSBox[m & 511] ^ (r ^ r2), Amount(r2));
    return {l, Rotl32(m, Amount(r)), r2};
}

// The round helpers take the words in their current roles (D0, D1, D2, D3); callers rename the words
// instead of rotating them, so every four rounds the roles come back to the start.

inline void ForwardMix(uint32_t& d0, uint32_t& d1, uint32_t& d2, uint32_t& d3)
{
    d1 = (d1 ^ S0(d0, 0)) + S1(d0, 1);
    d2 += S0(d0, 2);
    d3 ^= S1(d0, 3);
    d0 = Rotr32(d0, 24);
}

template <bool FirstHalf>
inline void Core(uint32_t& d0, uint32_t& d1, uint32_t& d2, uint32_t& d3, const uint32_t* k)
{
    const uint32_t rotated = Rotl32(d0, 13);
    const Expansion e = E(d0, rotated, k[0], k[1]);
    d0 = rotated;
    d2 += e.m;
    if constexpr (FirstHalf) {
        d1 += e.l;
        d3 ^= e.r;
    } else {
        d3 += e.l;
        d1 ^= e.r;
    }
}

inline void BackwardMix(uint32_t& d0, uint32_t& d1, uint32_t& d2, uint32_t& d3)
{
    d1 ^= S1(d0, 0);
    d2 -= S0(d0, 3);
    d3 = (d3 - S1(d0, 2)) ^ S0(d0, 1);
    d0 = Rotl32(d0, 24);
}

// Whitening, the 8 + 16 + 8 rounds and whitening again, on the block's words. Always inlined, so that the
// words stay in registers from block to block of a CBC run.
[[gnu::always_inline]] inline void EncryptWords(const uint32_t* k, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    a += k[0];
    b += k[1];
    c += k[2];
    d += k[3];

    // Forward mixing, rounds 0 to 7; rounds 0 and 4 add D3, rounds 1 and 5 add D1.
    ForwardMix(a, b, c, d);
    a += d;
    ForwardMix(b, c, d, a);
    b += c;
    ForwardMix(c, d, a, b);
    ForwardMix(d, a, b, c);
    ForwardMix(a, b, c, d);
    a += d;
    ForwardMix(b, c, d, a);
    b += c;
    ForwardMix(c, d, a, b);
    ForwardMix(d, a, b, c);

    // Core, rounds 0 to 15.
    Core<true>(a, b, c, d, k + 4);
    Core<true>(b, c, d, a, k + 6);
    Core<true>(c, d, a, b, k + 8);
    Core<true>(d, a, b, c, k + 10);
    Core<true>(a, b, c, d, k + 12);
    Core<true>(b, c, d, a, k + 14);
    Core<true>(c, d, a, b, k + 16);
    Core<true>(d, a, b, c, k + 18);
    Core<false>(a, b, c, d, k + 20);
    Core<false>(b, c, d, a, k + 22);
    Core<false>(c, d, a, b, k + 24);
    Core<false>(d, a, b, c, k + 26);
    Core<false>(a, b, c, d, k + 28);
    Core<false>(b, c, d, a, k + 30);
    Core<false>(c, d, a, b, k + 32);
    Core<false>(d, a, b, c, k + 34);

    // Backward mixing, rounds 0 to 7; rounds 2 and 6 subtract D3, rounds 3 and 7 subtract D1.
    BackwardMix(a, b, c, d);
    BackwardMix(b, c, d, a);
    c -= b;
    BackwardMix(c, d, a, b);
    d -= a;
    BackwardMix(d, a, b, c);
    BackwardMix(a, b, c, d);
    BackwardMix(b, c, d, a);
    c -= b;
    BackwardMix(c, d, a, b);
    d -= a;
    BackwardMix(d, a, b, c);

    a -= k[36];
    b -= k[37];
    c -= k[38];
    d -= k[39];
}

// The inverse rounds, on N independent blocks at once.
template <size_t N>
using Words = uint32_t[N];

template <size_t N>
inline void InverseBackwardMix(Words<N>& d0, Words<N>& d1, Words<N>& d2, Words<N>& d3)
{
    word_blocks::ForEachLane<N>([&](size_t l) {
        d0[l] = Rotr32(d0[l], 24);
        d3[l] = (d3[l] ^ S0(d0[l], 1)) + S1(d0[l], 2);
        d2[l] += S0(d0[l], 3);
        d1[l] ^= S1(d0[l], 0);
    });
}

template <size_t N, bool FirstHalf>
inline void InverseCore(Words<N>& d0, Words<N>& d1, Words<N>& d2, Words<N>& d3, const uint32_t* k)
{
    word_blocks::ForEachLane<N>([&](size_t l) {
        const uint32_t rotated = d0[l];
        d0[l] = Rotr32(rotated, 13);
        const Expansion e = E(d0[l], rotated, k[0], k[1]);
        d2[l] -= e.m;
        if constexpr (FirstHalf) {
            d1[l] -= e.l;
            d3[l] ^= e.r;
        } else {
            d3[l] -= e.l;
            d1[l] ^= e.r;
        }
    });
}

template <size_t N>
inline void InverseForwardMix(Words<N>& d0, Words<N>& d1, Words<N>& d2, Words<N>& d3)
{
    word_blocks::ForEachLane<N>([&](size_t l) {
        d0[l] = Rotl32(d0[l], 24);
        d3[l] ^= S1(d0[l], 3);
        d2[l] -= S0(d0[l], 2);
        d1[l] = (d1[l] - S1(d0[l], 1)) ^ S0(d0[l], 0);
    });
}

// d0[l] += d1[l] for every block (the mixing rounds' additions and their inverses' subtractions).
template <size_t N>
inline void Add(Words<N>& d0, const Words<N>& d1)
{
    word_blocks::ForEachLane<N>([&](size_t l) { d0[l] += d1[l]; });
}

template <size_t N>
inline void Subtract(Words<N>& d0, const Words<N>& d1)
{
    word_blocks::ForEachLane<N>([&](size_t l) { d0[l] -= d1[l]; });
}

// Decrypts N consecutive blocks. Every input byte is read before the first output byte is written.
// In CBC, block l is XORed with the ciphertext block before it (block 0 with the chain), and the
// chain becomes the last ciphertext block. Flattened: the lanes' words stay in registers only when
// every helper is inlined.
template <size_t N, bool Cbc>
[[gnu::flatten]] inline void DecryptGroup(const std::array<uint32_t, 40>& k, const uint8_t* in, uint8_t* out,
                                          uint8_t* chain)
{
    std::array<uint8_t, 16 * N> saved{};
    if constexpr (Cbc) {
        std::memcpy(saved.data(), in, saved.size());
    }
    Words<N> a;
    Words<N> b;
    Words<N> c;
    Words<N> d;
    word_blocks::ForEachLane<N>([&](size_t l) {
        a[l] = LoadLe32(in + 16 * l) + k[36];
        b[l] = LoadLe32(in + 16 * l + 4) + k[37];
        c[l] = LoadLe32(in + 16 * l + 8) + k[38];
        d[l] = LoadLe32(in + 16 * l + 12) + k[39];
    });

    // Backward mixing, rounds 7 down to 0.
    InverseBackwardMix<N>(d, a, b, c);
    Add<N>(d, a);
    InverseBackwardMix<N>(c, d, a, b);
    Add<N>(c, b);
    InverseBackwardMix<N>(b, c, d, a);
    InverseBackwardMix<N>(a, b, c, d);
    InverseBackwardMix<N>(d, a, b, c);
    Add<N>(d, a);
    InverseBackwardMix<N>(c, d, a, b);
    Add<N>(c, b);
    InverseBackwardMix<N>(b, c, d, a);
    InverseBackwardMix<N>(a, b, c, d);

    // Core, rounds 15 down to 0.
    InverseCore<N, false>(d, a, b, c, &k[34]);
    InverseCore<N, false>(c, d, a, b, &k[32]);
    InverseCore<N, false>(b, c, d, a, &k[30]);
    InverseCore<N, false>(a, b, c, d, &k[28]);
    InverseCore<N, false>(d, a, b, c, &k[26]);
    InverseCore<N, false>(c, d, a, b, &k[24]);
    InverseCore<N, false>(b, c, d, a, &k[22]);
    InverseCore<N, false>(a, b, c, d, &k[20]);
    InverseCore<N, true>(d, a, b, c, &k[18]);
    InverseCore<N, true>(c, d, a, b, &k[16]);
    InverseCore<N, true>(b, c, d, a, &k[14]);
    InverseCore<N, true>(a, b, c, d, &k[12]);
    InverseCore<N, true>(d, a, b, c, &k[10]);
    InverseCore<N, true>(c, d, a, b, &k[8]);
    InverseCore<N, true>(b, c, d, a, &k[6]);
    InverseCore<N, true>(a, b, c, d, &k[4]);

    // Forward mixing, rounds 7 down to 0.
    InverseForwardMix<N>(d, a, b, c);
    InverseForwardMix<N>(c, d, a, b);
    Subtract<N>(b, c);
    InverseForwardMix<N>(b, c, d, a);
    Subtract<N>(a, d);
    InverseForwardMix<N>(a, b, c, d);
    InverseForwardMix<N>(d, a, b, c);
    InverseForwardMix<N>(c, d, a, b);
    Subtract<N>(b, c);
    InverseForwardMix<N>(b, c, d, a);
    Subtract<N>(a, d);
    InverseForwardMix<N>(a, b, c, d);

    word_blocks::ForEachLane<N>([&](size_t l) {
        a[l] -= k[0];
        b[l] -= k[1];
        c[l] -= k[2];
        d[l] -= k[3];
    });
    word_blocks::StoreDecrypted<N, Cbc>(a, b, c, d, saved.data(), out, chain);
}

} // namespace

Mars::Mars()
{
    Wipe();
}

Mars::~Mars()
{
    if (Initialized()) {
        Wipe();
    }
}

uint32_t Mars::FixMask(uint32_t w) noexcept
{
    // Bit l of a run mark: bits l..l+9 are all ones (of w, then of not w). A logical shift brings in
    // zeros, so a run of ones never reaches past bit 31 while a run of zeros may end there.
    const auto tenOnes = [](uint32_t x) {
        uint32_t c = x & (x >> 1);
        c &= c >> 2;
        c &= c >> 4;
        return (c >> 1) & c & (c >> 2);
    };
    uint32_t m = tenOnes(w) | tenOnes(~w);
    // Spread every mark over its ten-bit window.
    m |= m << 1;
    m |= m << 2;
    m |= m << 4;
    m |= m << 2;
    // Keep the bits that equal both neighbours: the ends of a run stay unchanged.
    m &= ~(w ^ (w << 1));
    m &= ~(w ^ (w >> 1));
    return m & ~uint32_t{3};
}

void Mars::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    // The base allows at most 1248 bits, so the whole bytes fit the 40 words of k.
    const size_t nb = sizeInBits / 8;
    std::array<uint32_t, 40> k{};
    for (size_t i = 0; i < nb; ++i) {
        k[i / 4] |= uint32_t{key[i]} << (8 * (i % 4));
    }
    size_t n = nb / 4;
    if (n == 0) {
        k[0] = 0;
        n = 1;
    }

    // t[i + 7] is T[i], so T[-7..-1] are t[0..6].
    std::array<uint32_t, 47> t{};
    std::copy(MarsSBoxHead.begin(), MarsSBoxHead.end(), t.begin());
    for (size_t i = 0; i < 39; ++i) {
        t[i + 7] = Rotl32(t[i] ^ t[i + 5], 3) ^ k[i % n] ^ static_cast<uint32_t>(i);
    }
    t[46] = static_cast<uint32_t>(n);
    for (int pass = 0; pass < 7; ++pass) {
        for (size_t i = 8; i < 47; ++i) {
            t[i] = Rotl32(t[i] + MarsSBox[t[i - 1] & 511], 9);
        }
        t[7] = Rotl32(t[7] + MarsSBox[t[46] & 511], 9);
    }
    for (size_t i = 0; i < 40; ++i) {
        SubKeys[(7 * i) % 40] = t[i + 7];
    }

    // The multiplication keys must be odd, and long runs of equal bits in them weaken the product,
    // so those runs are broken with a pattern from the S-box ("fixing the multiplication keys").
    for (size_t i = 5; i <= 35; i += 2) {
        const uint32_t j = SubKeys[i] & 3;
        const uint32_t w = SubKeys[i] | 3;
        const uint32_t p = Rotl32(MarsSBox[265 + j], Amount(SubKeys[i + 3]));
        SubKeys[i] = w ^ (p & FixMask(w));
    }
    SecureFillObject(k, 0);
    SecureFillObject(t, 0);
}

void Mars::EncryptOne(const uint8_t* in, uint8_t* out) const
{
    word_blocks::EncryptBlock<EncryptWords>(SubKeys.data(), in, out);
}

void Mars::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    word_blocks::EncryptCbc<EncryptWords>(SubKeys.data(), in, out, blocks, chain);
}

void Mars::DecryptOne(const uint8_t* in, uint8_t* out) const
{
    DecryptGroup<1, false>(SubKeys, in, out, nullptr);
}

size_t Mars::CbcChainLanes() const
{
    return kernel == MarsKernel::Avx512 ? 16 : BlockCipher128::CbcChainLanes();
}

void Mars::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t done = 0;
#if defined(SEALWICK_X86)
    if (kernel == MarsKernel::Avx512) {
        done = mars_kernels::EncryptAvx512(MarsSBox.data(), SubKeys.data(), in, out, blocks);
    }
#endif
    BlockAlgorithm::EncryptBlocks(in + 16 * done, out + 16 * done, blocks - done);
}

size_t Mars::DecryptWide([[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out,
                         [[maybe_unused]] size_t blocks, [[maybe_unused]] uint8_t* chain) const
{
#if defined(SEALWICK_X86)
    if (kernel == MarsKernel::Avx512) {
        return mars_kernels::DecryptAvx512(MarsSBox.data(), SubKeys.data(), in, out, blocks, chain);
    }
#endif
    return 0;
}

void Mars::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    const size_t done = DecryptWide(in, out, blocks, nullptr);
    word_blocks::InGroups<Lanes>(in + 16 * done, out + 16 * done, blocks - done,
                                 [this](auto width, const uint8_t* i, uint8_t* o) {
                                     DecryptGroup<decltype(width)::value, false>(SubKeys, i, o, nullptr);
                                 });
}

void Mars::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    const size_t done = DecryptWide(in, out, blocks, chain);
    word_blocks::InGroups<Lanes>(in + 16 * done, out + 16 * done, blocks - done,
                                 [this, chain](auto width, const uint8_t* i, uint8_t* o) {
                                     DecryptGroup<decltype(width)::value, true>(SubKeys, i, o, chain);
                                 });
}

void Mars::Wipe() noexcept
{
    SecureFillObject(SubKeys, 0xFF);
    BlockCipher128::Wipe();
}

bool Mars::RunSelfTest()
{
    // First-round known answers: the 128-bit one is published with Gladman's first-round code; the
    // 192- and 256-bit ones were computed with IBM's reference code without its key-setup tweaks.
    static constexpr std::array<uint8_t, 16> Key128 = {0xCB, 0x14, 0xA1, 0x77, 0x6A, 0xBB, 0xC1, 0xCD,
                                                       0xAF, 0xE7, 0x24, 0x3D, 0xEF, 0x2C, 0xEA, 0x02};
    static constexpr std::array<uint8_t, 16> Plain128 = {0xF9, 0x45, 0x12, 0xA9, 0xB4, 0x2D, 0x03, 0x4E,
                                                         0xC4, 0x79, 0x22, 0x04, 0xD7, 0x08, 0xA6, 0x9B};
    static constexpr std::array<uint8_t, 16> Cipher128 = {0x4D, 0xF9, 0x55, 0xAD, 0x5B, 0x39, 0x8D, 0x66,
                                                          0x40, 0x8D, 0x62, 0x0A, 0x2B, 0x27, 0xE1, 0xA9};
    static constexpr std::array<uint8_t, 24> Key192 = {0x51, 0x36, 0xCF, 0xBB, 0x58, 0xC6, 0x0B, 0x46,
                                                       0xCE, 0x52, 0xA4, 0x5B, 0x02, 0xF6, 0xA7, 0x33,
                                                       0xC1, 0xC3, 0xC0, 0xEB, 0x74, 0x70, 0xD3, 0x35};
    static constexpr std::array<uint8_t, 16> Plain192 = {0xFB, 0x9B, 0xEF, 0x81, 0x78, 0x42, 0xE8, 0x93,
                                                         0x00, 0x96, 0x87, 0x68, 0xB5, 0x56, 0x6A, 0x80};
    static constexpr std::array<uint8_t, 16> Cipher192 = {0x5E, 0x46, 0x1D, 0x6C, 0xBB, 0x1A, 0x98, 0xEF,
                                                          0xB6, 0x88, 0x95, 0x3C, 0x61, 0xCF, 0xDF, 0x69};
    static constexpr std::array<uint8_t, 32> Key256 = {0x89, 0xE0, 0xF0, 0xDB, 0x3D, 0xDD, 0xC4, 0x21, 0x06, 0xEA, 0x48,
                                                       0x4B, 0xC6, 0x0F, 0x48, 0x58, 0x7D, 0x41, 0xA8, 0x89, 0xFD, 0xE1,
                                                       0x4F, 0x47, 0xD9, 0x10, 0xD1, 0x02, 0x8F, 0x9F, 0x45, 0x5F};
    static constexpr std::array<uint8_t, 16> Plain256 = {0x99, 0xEA, 0x1C, 0xA9, 0x42, 0x9E, 0x80, 0x9F,
                                                         0x8E, 0xBC, 0x2A, 0x9A, 0x53, 0xAC, 0x44, 0x45};
    static constexpr std::array<uint8_t, 16> Cipher256 = {0x15, 0xE3, 0xAA, 0xEF, 0x54, 0xE6, 0x3B, 0xB8,
                                                          0x7D, 0x0C, 0xBA, 0xD2, 0x79, 0xA7, 0xFB, 0x74};
    return RunBlockSelfTest<Mars>(
        {{Key128, Plain128, Cipher128}, {Key192, Plain192, Cipher192}, {Key256, Plain256, Cipher256}});
}

} // namespace sealwick
