#include "twofish.h"

#include "bytes.h"
#include "cpu_features.h"
#include "twofish_kernels.h"
#include "word_blocks.h"

#include <algorithm>
#include <cstring>

namespace sealwick {

namespace {

// The 4-bit permutations t0..t3 from which q0 and q1 are built
// ("Twofish: A 128-Bit Block Cipher", section 4.3.5).
// clang-format off
using Nibbles = std::array<std::array<uint8_t, 16>, 4>;
constexpr Nibbles Q0Nibbles = {{
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4}},
    {{0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD}},
    {{0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1}},
    {{0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
}};
constexpr Nibbles Q1Nibbles = {{
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5}},
    {{0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8}},
    {{0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF}},
    {{0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
}};
// clang-format on

constexpr unsigned Ror4(unsigned x)
{
    return ((x >> 1) | (x << 3)) & 0xF;
}

// "a0, b0 = floor(x/16), x mod 16; a1 = a0 xor b0; b1 = a0 xor ROR4(b0, 1) xor 8a0 mod 16;
//  a2, b2 = t0[a1], t1[b1]; a3 = a2 xor b2; b3 = a2 xor ROR4(b2, 1) xor 8a2 mod 16;
//  a4, b4 = t2[a3], t3[b3]; y = 16 b4 + a4" (section 4.3.5).
constexpr std::array<uint8_t, 256> MakeQ(const Nibbles& t)
{
    std::array<uint8_t, 256> q{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned a0 = x >> 4;
        const unsigned b0 = x & 0xF;
        const unsigned a1 = a0 ^ b0;
        const unsigned b1 = (a0 ^ Ror4(b0) ^ (8 * a0)) & 0xF;
        const unsigned a2 = t[0][a1];
        const unsigned b2 = t[1][b1];
        const unsigned a3 = a2 ^ b2;
        const unsigned b3 = (a2 ^ Ror4(b2) ^ (8 * a2)) & 0xF;
        q[x] = static_cast<uint8_t>(16 * t[3][b3] + t[2][a3]);
    }
    return q;
}

// The fixed permutations q0 and q1, stored as constant data.
constexpr std::array<uint8_t, 256> Q0 = MakeQ(Q0Nibbles);
constexpr std::array<uint8_t, 256> Q1 = MakeQ(Q1Nibbles);
// First entries of the q0 and q1 tables printed with the submission's reference code.
static_assert(Q0[0] == 0xA9 && Q0[1] == 0x67 && Q1[0] == 0x75 && Q1[1] == 0xF3);

// Which q each byte position of h passes through, stage by stage: the stage of L3 (k = 4 only), of L2
// (k >= 3), of L1, of L0; true means q1 (section 4.3.2, figure 2).
constexpr std::array<std::array<bool, 4>, 4> StageUsesQ1 = {{
    {{true, false, false, true}},
    {{true, true, false, false}},
    {{false, true, false, true}},
    {{false, false, true, true}},
}};

[[nodiscard]] uint8_t QStage(size_t stage, size_t position, uint8_t x)
{
    return StageUsesQ1[stage][position] ? Q1[x] : Q0[x];
}

// Multiplication by the MDS constants in GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1 (0x169), as the
// submission's reference code does it: 0x5B = 1 + 1/x^2 and 0xEF = 1 + 1/x + 1/x^2.
[[nodiscard]] unsigned Lfsr1(unsigned x)
{
    return (x >> 1) ^ ((x & 1) != 0 ? 0xB4U : 0U);
}

[[nodiscard]] unsigned Lfsr2(unsigned x)
{
    return (x >> 2) ^ ((x & 2) != 0 ? 0xB4U : 0U) ^ ((x & 1) != 0 ? 0x5AU : 0U);
}

[[nodiscard]] unsigned Mul5B(unsigned x)
{
    return x ^ Lfsr2(x);
}

[[nodiscard]] unsigned MulEF(unsigned x)
{
    return x ^ Lfsr1(x) ^ Lfsr2(x);
}

[[nodiscard]] uint32_t Pack(unsigned b0, unsigned b1, unsigned b2, unsigned b3)
{
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

using MdsTableSet = std::array<std::array<uint32_t, 256>, 4>;

// Mj[v] is column j of the MDS matrix
//     01 EF 5B 5B
//     5B EF EF 01
//     EF 5B 01 EF
//     EF 01 EF 5B
// times the last q of byte position j applied to v, so h's MDS step is M0[y0] ^ M1[y1] ^ M2[y2] ^ M3[y3].
MdsTableSet BuildMdsTables()
{
    MdsTableSet m{};
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned a = Q0[v];
        const unsigned b = Q1[v];
        m[0][v] = Pack(b, Mul5B(b), MulEF(b), MulEF(b));
        m[1][v] = Pack(MulEF(a), MulEF(a), Mul5B(a), a);
        m[2][v] = Pack(Mul5B(b), MulEF(b), b, MulEF(b));
        m[3][v] = Pack(Mul5B(a), a, MulEF(a), Mul5B(a));
    }
    return m;
}

// Computed once per process on first use; the guard of the local static also makes that first use safe
// when components are constructed on several threads.
const MdsTableSet& MdsTables()
{
    static const MdsTableSet tables = BuildMdsTables();
    return tables;
}

// Multiplication in GF(2^8) modulo the given polynomial; only the key schedule uses it.
[[nodiscard]] unsigned GfMul(unsigned a, unsigned b, unsigned polynomial)
{
    unsigned r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a <<= 1;
        if ((a & 0x100) != 0) {
            a ^= polynomial;
        }
        b >>= 1;
    }
    return r;
}

// The Reed-Solomon matrix over GF(2^8) modulo x^8 + x^6 + x^3 + x^2 + 1 (0x14D) (section 4.3).
// clang-format off
constexpr std::array<std::array<uint8_t, 8>, 4> ReedSolomon = {{
    {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E}},
    {{0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5}},
    {{0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19}},
    {{0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}},
}};
// clang-format on

// Row j of the product with eight key bytes is byte j of the word.
[[nodiscard]] uint32_t ReedSolomonCode(const uint8_t* m)
{
    uint32_t word = 0;
    for (size_t j = 0; j < 4; ++j) {
        unsigned s = 0;
        for (size_t c = 0; c < 8; ++c) {
            s ^= GfMul(ReedSolomon[j][c], m[c], 0x14D);
        }
        word |= s << (8 * j);
    }
    return word;
}

// h(X, L) of section 4.3.2 for a list of k words.
[[nodiscard]] uint32_t H(uint32_t x, const std::array<uint32_t, 4>& l, size_t k, const MdsTableSet& mds)
{
    uint32_t result = 0;
    for (size_t p = 0; p < 4; ++p) {
        uint8_t y = Byte(x, static_cast<int>(p));
        for (size_t stage = 4 - k; stage < 4; ++stage) {
            y = static_cast<uint8_t>(QStage(stage, p, y) ^ Byte(l[3 - stage], static_cast<int>(p)));
        }
        result ^= mds[p][y];
    }
    return result;
}

// An opaque value: the compiler can neither fold it into a neighbouring expression nor reassociate across it.
template <class T>
[[nodiscard]] inline T Opaque(T v)
{
    __asm__("" : "+r"(v));
    return v;
}

// Byte p of a word, widened before scaling so that each lookup is one scaled address. Left to itself,
// GCC folds a table offset into the extraction of byte 1 (an extra addition on the critical path).
[[nodiscard]] inline size_t B0(uint32_t x)
{
    return x & 0xFF;
}

[[nodiscard]] inline size_t B1(uint32_t x)
{
    return Opaque(size_t{(x >> 8) & 0xFF});
}

[[nodiscard]] inline size_t B2(uint32_t x)
{
    return (x >> 16) & 0xFF;
}

[[nodiscard]] inline size_t B3(uint32_t x)
{
    return x >> 24;
}

// g(X) with the fully keyed tables; G1(x) is g(ROL(x, 8)) with the rotation folded into the byte order.
[[nodiscard]] inline uint32_t G0(const uint32_t* s, uint32_t x)
{
    return s[2 * B0(x)] ^ s[2 * B1(x) + 1] ^ s[512 + 2 * B2(x)] ^ s[513 + 2 * B3(x)];
}

[[nodiscard]] inline uint32_t G1(const uint32_t* s, uint32_t x)
{
    return s[2 * B3(x)] ^ s[2 * B0(x) + 1] ^ s[512 + 2 * B1(x)] ^ s[513 + 2 * B2(x)];
}

// Blocks in flight for bulk work. One block waits on its table loads every round; three to five blocks
// side by side all measured about the same, well ahead of one.
constexpr size_t Lanes = 4;

// One round on N blocks with the subkey pair k[0], k[1]: g of a and b into c and d.
template <size_t N>
[[gnu::always_inline]] inline void EncryptRound(const uint32_t* s, const uint32_t* k, const std::array<uint32_t, N>& a,
                                                const std::array<uint32_t, N>& b, std::array<uint32_t, N>& c,
                                                std::array<uint32_t, N>& d)
{
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        const uint32_t t1 = G1(s, b[j]);
        const uint32_t t0 = G0(s, a[j]);
        c[j] = Rotr32(c[j] ^ (t0 + Opaque(t1 + k[0])), 1);
        d[j] = Rotl32(d[j], 1) ^ (t0 + Opaque(2 * t1 + k[1]));
    }
}

// The words of N blocks, side by side, through whitening, the 16 rounds and whitening, in place: the
// rounds of one block form a single dependency chain, so independent blocks fill the pipeline. Two rounds
// per step, so the halves trade places by name rather than by moves.
//
// The order of the additions is fixed (Opaque) so that the subkey goes to whichever g result is ready
// first. In encryption that is t1: its input word was not rotated right at the end of the previous round.
// In decryption the rotation sits on the other word, and t0 comes first.
template <size_t N>
[[gnu::always_inline]] inline void EncryptLanes(const uint32_t* s, const uint32_t* k, std::array<uint32_t, N>& r0,
                                                std::array<uint32_t, N>& r1, std::array<uint32_t, N>& r2,
                                                std::array<uint32_t, N>& r3)
{
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        r0[j] ^= k[0];
        r1[j] ^= k[1];
        r2[j] ^= k[2];
        r3[j] ^= k[3];
    }
#pragma GCC unroll 8
    for (size_t r = 0; r < 16; r += 2) {
        EncryptRound<N>(s, k + 2 * r + 8, r0, r1, r2, r3);
        EncryptRound<N>(s, k + 2 * r + 10, r2, r3, r0, r1);
    }
    // The output whitening also undoes the exchange of the last round.
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        const uint32_t x0 = r0[j];
        const uint32_t x1 = r1[j];
        r0[j] = r2[j] ^ k[4];
        r1[j] = r3[j] ^ k[5];
        r2[j] = x0 ^ k[6];
        r3[j] = x1 ^ k[7];
    }
}

// One block's words, for the CBC loop that keeps the chain in them from block to block.
struct EncryptionKeys {
    const uint32_t* s;
    const uint32_t* k;
};

[[gnu::always_inline]] inline void EncryptWords(EncryptionKeys keys, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    std::array<uint32_t, 1> w0 = {a};
    std::array<uint32_t, 1> w1 = {b};
    std::array<uint32_t, 1> w2 = {c};
    std::array<uint32_t, 1> w3 = {d};
    EncryptLanes<1>(keys.s, keys.k, w0, w1, w2, w3);
    a = w0[0];
    b = w1[0];
    c = w2[0];
    d = w3[0];
}

} // namespace

Twofish::Twofish()
{
    Wipe();
    static_cast<void>(MdsTables());
}

Twofish::~Twofish()
{
    if (Initialized()) {
        Wipe();
    }
}

void Twofish::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    const MdsTableSet& mds = MdsTables();
    std::array<uint8_t, 32> buffer{};
    std::copy_n(key, sizeInBits / 8, buffer.begin());
    const size_t k = sizeInBits <= 128 ? 2 : sizeInBits <= 192 ? 3 : 4;

    std::array<uint32_t, 4> me{};
    std::array<uint32_t, 4> mo{};
    std::array<uint32_t, 4> sbox{};
    for (size_t i = 0; i < k; ++i) {
        me[i] = LoadLe32(&buffer[8 * i]);
        mo[i] = LoadLe32(&buffer[8 * i + 4]);
        sbox[k - 1 - i] = ReedSolomonCode(&buffer[8 * i]);
    }

    // "A_i = h(2i rho, M_e); B_i = ROL(h((2i + 1) rho, M_o), 8); K_2i = (A_i + B_i) mod 2^32;
    //  K_2i+1 = ROL((A_i + 2 B_i) mod 2^32, 9)" with rho = 2^24 + 2^16 + 2^8 + 1 (section 4.3.7).
    constexpr uint32_t Rho = 0x01010101;
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t a = H(2 * i * Rho, me, k, mds);
        const uint32_t b = Rotl32(H((2 * i + 1) * Rho, mo, k, mds), 8);
        SubKeys[2 * i] = a + b;
        SubKeys[2 * i + 1] = Rotl32(a + 2 * b, 9);
    }

    // Full keying: each byte position of g depends on its own input byte and byte p of S only, so its
    // whole path through the q stages is one 256-entry table.
    std::array<uint8_t, 256> layer;
    for (size_t p = 0; p < 4; ++p) {
        for (size_t v = 0; v < 256; ++v) {
            layer[v] = static_cast<uint8_t>(v);
        }
        for (size_t stage = 4 - k; stage < 4; ++stage) {
            const std::array<uint8_t, 256>& q = StageUsesQ1[stage][p] ? Q1 : Q0;
            const uint8_t keyByte = Byte(sbox[3 - stage], static_cast<int>(p));
            for (uint8_t& y : layer) {
                y = static_cast<uint8_t>(q[y] ^ keyByte);
            }
        }
        const size_t base = (p >> 1) * 512 + (p & 1);
        for (size_t v = 0; v < 256; ++v) {
            KeyedSBoxes[base + 2 * v] = mds[p][layer[v]];
        }
    }

    SecureFillObject(buffer, 0);
    SecureFillObject(me, 0);
    SecureFillObject(mo, 0);
    SecureFillObject(sbox, 0);
    SecureFillObject(layer, 0);
}

template <size_t N>
void Twofish::EncryptMany(const uint8_t* in, uint8_t* out) const
{
    std::array<uint32_t, N> w0;
    std::array<uint32_t, N> w1;
    std::array<uint32_t, N> w2;
    std::array<uint32_t, N> w3;
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        w0[j] = LoadLe32(in + 16 * j);
        w1[j] = LoadLe32(in + 16 * j + 4);
        w2[j] = LoadLe32(in + 16 * j + 8);
        w3[j] = LoadLe32(in + 16 * j + 12);
    }
    EncryptLanes<N>(KeyedSBoxes.data(), SubKeys.data(), w0, w1, w2, w3);
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        StoreLe32(out + 16 * j, w0[j]);
        StoreLe32(out + 16 * j + 4, w1[j]);
        StoreLe32(out + 16 * j + 8, w2[j]);
        StoreLe32(out + 16 * j + 12, w3[j]);
    }
}

// N blocks side by side, as in EncryptLanes.
template <size_t N>
void Twofish::DecryptMany(const uint8_t* in, uint8_t* out) const
{
    const uint32_t* s = KeyedSBoxes.data();
    const uint32_t* k = SubKeys.data();
    std::array<uint32_t, N> r0;
    std::array<uint32_t, N> r1;
    std::array<uint32_t, N> r2;
    std::array<uint32_t, N> r3;
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        r2[j] = LoadLe32(in + 16 * j) ^ k[4];
        r3[j] = LoadLe32(in + 16 * j + 4) ^ k[5];
        r0[j] = LoadLe32(in + 16 * j + 8) ^ k[6];
        r1[j] = LoadLe32(in + 16 * j + 12) ^ k[7];
    }
#pragma GCC unroll 8
    for (size_t r = 16; r > 0; r -= 2) {
#pragma GCC unroll 4
        for (size_t j = 0; j < N; ++j) {
            const uint32_t t0 = G0(s, r2[j]);
            const uint32_t t1 = G1(s, r3[j]);
            r0[j] = Rotl32(r0[j], 1) ^ (t1 + Opaque(t0 + k[2 * r + 6]));
            r1[j] = Rotr32(r1[j] ^ (2 * t1 + Opaque(t0 + k[2 * r + 7])), 1);
        }
#pragma GCC unroll 4
        for (size_t j = 0; j < N; ++j) {
            const uint32_t t0 = G0(s, r0[j]);
            const uint32_t t1 = G1(s, r1[j]);
            r2[j] = Rotl32(r2[j], 1) ^ (t1 + Opaque(t0 + k[2 * r + 4]));
            r3[j] = Rotr32(r3[j] ^ (2 * t1 + Opaque(t0 + k[2 * r + 5])), 1);
        }
    }
#pragma GCC unroll 4
    for (size_t j = 0; j < N; ++j) {
        StoreLe32(out + 16 * j, r0[j] ^ k[0]);
        StoreLe32(out + 16 * j + 4, r1[j] ^ k[1]);
        StoreLe32(out + 16 * j + 8, r2[j] ^ k[2]);
        StoreLe32(out + 16 * j + 12, r3[j] ^ k[3]);
    }
}

template <size_t N>
void Twofish::DecryptCbcMany(const uint8_t* in, uint8_t* out, uint8_t* chain) const
{
    // The ciphertext is kept before the output is written: in and out may be the same buffer.
    std::array<uint8_t, 16 * N + 16> c;
    std::memcpy(c.data(), chain, 16);
    std::memcpy(c.data() + 16, in, 16 * N);
    std::array<uint8_t, 16 * N> p;
    DecryptMany<N>(c.data() + 16, p.data());
    for (size_t i = 0; i < 16 * N; ++i) {
        out[i] = static_cast<uint8_t>(p[i] ^ c[i]);
    }
    std::memcpy(chain, c.data() + 16 * N, 16);
}

void Twofish::EncryptOne(const uint8_t* in, uint8_t* out) const
{
    EncryptMany<1>(in, out);
}

void Twofish::DecryptOne(const uint8_t* in, uint8_t* out) const
{
    DecryptMany<1>(in, out);
}

// The byte-plane kernel's group of 64; otherwise sixteen or eight blocks a register on gathers.
size_t Twofish::CbcChainLanes() const
{
    switch (kernel) {
    case TwofishKernel::Avx512Vbmi:
        return 64;
    case TwofishKernel::Avx512:
        return 16;
    case TwofishKernel::Avx2:
        return 8;
    default:
        return Lanes;
    }
}

void Twofish::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t i = 0;
#if defined(SEALWICK_X86)
    // Beside the byte-plane kernel the blocks short of its group go to the scalar lanes, which encrypt
    // faster than the gathers where both were measured (AMD Zen 4).
    if (kernel == TwofishKernel::Avx512Vbmi) {
        i = twofish_kernels::EncryptAvx512Vbmi(KeyedSBoxes.data(), SubKeys.data(), in, out, blocks);
    } else if (kernel == TwofishKernel::Avx512) {
        i = twofish_kernels::EncryptAvx512(KeyedSBoxes.data(), SubKeys.data(), in, out, blocks);
    } else if (kernel == TwofishKernel::Avx2) {
        i = twofish_kernels::EncryptAvx2(KeyedSBoxes.data(), SubKeys.data(), in, out, blocks);
    }
#endif
    for (; i + Lanes <= blocks; i += Lanes) {
        EncryptMany<Lanes>(in + 16 * i, out + 16 * i);
    }
    for (; i < blocks; ++i) {
        EncryptMany<1>(in + 16 * i, out + 16 * i);
    }
}

// The chain stays in the four words from block to block: through memory, each block would wait for the
// store of the last one to reach the load of its own input.
void Twofish::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    word_blocks::EncryptCbc<EncryptWords>(EncryptionKeys{KeyedSBoxes.data(), SubKeys.data()}, in, out, blocks, chain);
}

size_t Twofish::DecryptWide([[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out,
                            [[maybe_unused]] size_t blocks, [[maybe_unused]] uint8_t* chain) const
{
#if defined(SEALWICK_X86)
    // The groups of 64 on byte permutes, those of 16 and 32 left over on gathers.
    size_t done = 0;
    if (kernel == TwofishKernel::Avx512Vbmi) {
        done = twofish_kernels::DecryptAvx512Vbmi(KeyedSBoxes.data(), SubKeys.data(), in, out, blocks, chain);
    }
    if (kernel >= TwofishKernel::Avx512) {
        done += twofish_kernels::DecryptAvx512(KeyedSBoxes.data(), SubKeys.data(), in + 16 * done, out + 16 * done,
                                               blocks - done, chain);
    } else if (kernel == TwofishKernel::Avx2) {
        done = twofish_kernels::DecryptAvx2(KeyedSBoxes.data(), SubKeys.data(), in, out, blocks, chain);
    }
    return done;
#endif
    return 0;
}

void Twofish::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t i = DecryptWide(in, out, blocks, nullptr);
    for (; i + Lanes <= blocks; i += Lanes) {
        DecryptMany<Lanes>(in + 16 * i, out + 16 * i);
    }
    for (; i < blocks; ++i) {
        DecryptMany<1>(in + 16 * i, out + 16 * i);
    }
}

void Twofish::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    size_t i = DecryptWide(in, out, blocks, chain);
    for (; i + Lanes <= blocks; i += Lanes) {
        DecryptCbcMany<Lanes>(in + 16 * i, out + 16 * i, chain);
    }
    for (; i < blocks; ++i) {
        DecryptCbcMany<1>(in + 16 * i, out + 16 * i, chain);
    }
}

void Twofish::Wipe() noexcept
{
    SecureFillObject(SubKeys, 0xFF);
    SecureFillObject(KeyedSBoxes, 0xFF);
    BlockCipher128::Wipe();
}

bool Twofish::RunSelfTest()
{
    // The last entries (I=49) of the Twofish submission's ecb_tbl.txt for 128-, 192- and 256-bit keys,
    // where the chain starts with a zero key and a zero block, each block is the previous ciphertext and
    // each key the previous block followed by the start of the previous key.
    static constexpr std::array<uint8_t, 16> Expected128 = {0x5D, 0x9D, 0x4E, 0xEF, 0xFA, 0x91, 0x51, 0x57,
                                                            0x55, 0x24, 0xF1, 0x15, 0x81, 0x5A, 0x12, 0xE0};
    static constexpr std::array<uint8_t, 16> Expected192 = {0xE7, 0x54, 0x49, 0x21, 0x2B, 0xEE, 0xF9, 0xF4,
                                                            0xA3, 0x90, 0xBD, 0x86, 0x0A, 0x64, 0x09, 0x41};
    static constexpr std::array<uint8_t, 16> Expected256 = {0x37, 0xFE, 0x26, 0xFF, 0x1C, 0xF6, 0x61, 0x75,
                                                            0xF5, 0xDD, 0xF4, 0xC3, 0x3B, 0x97, 0xA2, 0x05};
    struct Chain {
        uint32_t keyBits;
        const std::array<uint8_t, 16>& expected;
    };
    const Chain chains[] = {{128, Expected128}, {192, Expected192}, {256, Expected256}};

    Twofish cipher;
    bool ok = true;
    for (const Chain& chain : chains) {
        std::array<uint8_t, 32> key{};
        Block p{};
        for (int i = 0; i < 49; ++i) {
            cipher.Initialize(key.data(), chain.keyBits, nullptr);
            // The next key: this block, then the first bytes of this key.
            std::memmove(&key[16], &key[0], chain.keyBits / 8 - 16);
            std::memcpy(&key[0], p.data(), 16);
            cipher.EncryptBlock(p.data(), p.data());
            cipher.Wipe();
        }
        ok = p == chain.expected && ok;
    }
    cipher.Wipe();
    return ok;
}

} // namespace sealwick
