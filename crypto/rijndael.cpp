#include "rijndael.h"

#include "bytes.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#define SEALWICK_RIJNDAEL_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace sealwick {

namespace {

// Arithmetic in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0x11B), FIPS-197 section 4.
constexpr unsigned XTime(unsigned x)
{
    x <<= 1;
    return (x & 0x100) != 0 ? x ^ 0x11B : x;
}

constexpr unsigned GfMul(unsigned a, unsigned b)
{
    unsigned r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr unsigned Rotl8(unsigned x, unsigned n)
{
    return ((x << n) | (x >> (8 - n))) & 0xFF;
}

// "The S-box is constructed by composing two transformations: 1. Take the multiplicative inverse in the
//  finite field GF(2^8); the element {00} is mapped to itself. 2. Apply the following affine
//  transformation (over GF(2)): b'_i = b_i + b_(i+4)mod8 + b_(i+5)mod8 + b_(i+6)mod8 + b_(i+7)mod8 + c_i,
//  [...] c with the value {63}" (FIPS-197, section 5.1.1).
constexpr std::array<uint8_t, 256> MakeSBox()
{
    // The powers of {03} run through every non-zero element, so the inverse of 3^i is 3^(255 - i).
    std::array<unsigned, 255> power{};
    std::array<unsigned, 256> logarithm{};
    unsigned v = 1;
    for (unsigned i = 0; i < 255; ++i) {
        power[i] = v;
        logarithm[v] = i;
        v ^= XTime(v);
    }
    std::array<uint8_t, 256> box{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
        box[x] = static_cast<uint8_t>(inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^
                                      Rotl8(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& box)
{
    std::array<uint8_t, 256> inverse{};
    for (unsigned x = 0; x < 256; ++x) {
        inverse[box[x]] = static_cast<uint8_t>(x);
    }
    return inverse;
}

constexpr uint32_t Pack(unsigned b0, unsigned b1, unsigned b2, unsigned b3)
{
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

using Table = std::array<uint32_t, 256>;
using Tables = std::array<Table, 4>;

// Column tables: entry x of the first table is the column (c0·f(x), c1·f(x), c2·f(x), c3·f(x)), byte 0
// least significant; each following table is the previous one rotated left by 8 bits.
template <class F>
constexpr Tables MakeTables(F f, unsigned c0, unsigned c1, unsigned c2, unsigned c3)
{
    Tables t{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned v = f(x);
        t[0][x] = Pack(GfMul(c0, v), GfMul(c1, v), GfMul(c2, v), GfMul(c3, v));
        for (size_t i = 1; i < 4; ++i) {
            t[i][x] = Rotl32(t[i - 1][x], 8);
        }
    }
    return t;
}

// All tables are evaluated by the compiler and stored in the program; nothing is computed at start-up.
constexpr std::array<uint8_t, 256> SBox = MakeSBox();
constexpr std::array<uint8_t, 256> InvSBox = Invert(SBox);
// FIPS-197 figure 7: S-box(00) = 63, S-box(53) = ed; figure 14: InvS-box(00) = 52.
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && SBox[0xFF] == 0x16 && InvSBox[0x00] == 0x52);

// SubBytes, ShiftRows' byte and MixColumns with the matrix of FIPS-197 (5.6): {02} {03} {01} {01}.
constexpr Tables EncTables = MakeTables([](unsigned x) -> unsigned { return SBox[x]; }, 2, 1, 1, 3);
// InvSubBytes and InvMixColumns, matrix (5.10): {0e} {0b} {0d} {09}.
constexpr Tables DecTables = MakeTables([](unsigned x) -> unsigned { return InvSBox[x]; }, 14, 9, 13, 11);
// InvMixColumns alone, for the round keys of the equivalent inverse cipher.
constexpr Tables InvMixTables = MakeTables([](unsigned x) { return x; }, 14, 9, 13, 11);

// Rcon[i] = x^(i-1) in GF(2^8) (FIPS-197, section 5.2); the key expansion uses at most the first ten.
constexpr std::array<uint32_t, 30> RoundConstants = [] {
    std::array<uint32_t, 30> rc{};
    unsigned v = 1;
    for (uint32_t& word : rc) {
        word = v;
        v = XTime(v);
    }
    return rc;
}();
static_assert(RoundConstants[8] == 0x1B && RoundConstants[9] == 0x36);

[[nodiscard]] inline size_t B0(uint32_t x)
{
    return x & 0xFF;
}
[[nodiscard]] inline size_t B1(uint32_t x)
{
    return (x >> 8) & 0xFF;
}
[[nodiscard]] inline size_t B2(uint32_t x)
{
    return (x >> 16) & 0xFF;
}
[[nodiscard]] inline size_t B3(uint32_t x)
{
    return x >> 24;
}

[[nodiscard]] uint32_t SubWord(uint32_t w)
{
    return Pack(SBox[B0(w)], SBox[B1(w)], SBox[B2(w)], SBox[B3(w)]);
}

[[nodiscard]] uint32_t InvMixColumn(uint32_t w)
{
    return InvMixTables[0][B0(w)] ^ InvMixTables[1][B1(w)] ^ InvMixTables[2][B2(w)] ^ InvMixTables[3][B3(w)];
}

using RoundKeys = Rijndael::RoundKeys;
using Implementation = Rijndael::Implementation;

#ifdef SEALWICK_RIJNDAEL_X86

// From CPUID and XGETBV directly: not every compiler's __builtin_cpu_supports knows VAES. The vector
// forms also need the operating system to save the wider registers (XCR0: SSE and AVX state, plus the
// three AVX-512 states).
Implementation DetectFastest()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return Implementation::Portable;
    }
    const bool aesNi = (c & (1U << 25)) != 0 && (c & (1U << 19)) != 0; // AES, SSE4.1
    const bool osXsave = (c & (1U << 27)) != 0;
    const bool avx = (c & (1U << 28)) != 0;
    if (!aesNi) {
        return Implementation::Portable;
    }
    if (!osXsave || !avx || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return Implementation::AesNi;
    }
    const bool avx2 = (b & (1U << 5)) != 0;
    const bool avx512f = (b & (1U << 16)) != 0;
    const bool vaes = (c & (1U << 9)) != 0;
    unsigned xcr0 = 0;
    unsigned xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0U));
    const bool osAvx = (xcr0 & 0x06) == 0x06;
    const bool osAvx512 = (xcr0 & 0xE6) == 0xE6;
    if (vaes && avx512f && osAvx512) {
        return Implementation::Vaes512;
    }
    if (vaes && avx2 && osAvx) {
        return Implementation::Vaes256;
    }
    return Implementation::AesNi;
}

// The round keys sit in memory as the key schedule's little-endian words, which on x86 are the round
// key's bytes in FIPS-197 order: a plain vector load gives the block AESENC expects.
[[gnu::target("aes")]] inline __m128i LoadKey(const RoundKeys& keys, size_t row)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys[row].data()));
}

[[gnu::target("aes")]] inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::target("aes")]] inline void Store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Independent blocks, eight in flight: AESENC has a latency of several cycles but issues every cycle.
template <size_t R>
[[gnu::target("aes")]] void AesNiEncrypt(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks)
{
    __m128i k[R + 1];
    for (size_t r = 0; r <= R; ++r) {
        k[r] = LoadKey(keys, r);
    }
    size_t i = 0;
    for (; i + 8 <= blocks; i += 8) {
        __m128i s[8];
#pragma GCC unroll 8
        for (size_t j = 0; j < 8; ++j) {
            s[j] = _mm_xor_si128(Load(in + 16 * (i + j)), k[0]);
        }
#pragma GCC unroll 14
        for (size_t r = 1; r < R; ++r) {
#pragma GCC unroll 8
            for (size_t j = 0; j < 8; ++j) {
                s[j] = _mm_aesenc_si128(s[j], k[r]);
            }
        }
#pragma GCC unroll 8
        for (size_t j = 0; j < 8; ++j) {
            Store(out + 16 * (i + j), _mm_aesenclast_si128(s[j], k[R]));
        }
    }
    for (; i < blocks; ++i) {
        __m128i s = _mm_xor_si128(Load(in + 16 * i), k[0]);
#pragma GCC unroll 14
        for (size_t r = 1; r < R; ++r) {
            s = _mm_aesenc_si128(s, k[r]);
        }
        Store(out + 16 * i, _mm_aesenclast_si128(s, k[R]));
    }
}

template <size_t R>
[[gnu::target("aes")]] void AesNiDecrypt(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks)
{
    __m128i k[R + 1];
    for (size_t r = 0; r <= R; ++r) {
        k[r] = LoadKey(keys, r);
    }
    size_t i = 0;
    for (; i + 8 <= blocks; i += 8) {
        __m128i s[8];
#pragma GCC unroll 8
        for (size_t j = 0; j < 8; ++j) {
            s[j] = _mm_xor_si128(Load(in + 16 * (i + j)), k[R]);
        }
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
#pragma GCC unroll 8
            for (size_t j = 0; j < 8; ++j) {
                s[j] = _mm_aesdec_si128(s[j], k[r]);
            }
        }
#pragma GCC unroll 8
        for (size_t j = 0; j < 8; ++j) {
            Store(out + 16 * (i + j), _mm_aesdeclast_si128(s[j], k[0]));
        }
    }
    for (; i < blocks; ++i) {
        __m128i s = _mm_xor_si128(Load(in + 16 * i), k[R]);
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
            s = _mm_aesdec_si128(s, k[r]);
        }
        Store(out + 16 * i, _mm_aesdeclast_si128(s, k[0]));
    }
}

// CBC encryption is one chain of dependent blocks, so its speed is the latency of the rounds. The last
// round's key addition also does the next block's first one: AESENCLAST(s, K_R xor K_0 xor P) is
// C xor K_0 xor P, the next block's state after its initial AddRoundKey, and C is recovered from it off
// the chain.
template <size_t R>
[[gnu::target("aes")]] void AesNiEncryptCbc(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                                           uint8_t* chain)
{
    if (blocks == 0) {
        return;
    }
    __m128i k[R + 1];
    for (size_t r = 0; r <= R; ++r) {
        k[r] = LoadKey(keys, r);
    }
    __m128i s = _mm_xor_si128(_mm_xor_si128(Load(in), Load(chain)), k[0]);
    for (size_t i = 0; i + 1 < blocks; ++i) {
#pragma GCC unroll 14
        for (size_t r = 1; r < R; ++r) {
            s = _mm_aesenc_si128(s, k[r]);
        }
        // Read before the write: in and out may be the same buffer.
        const __m128i next = _mm_xor_si128(Load(in + 16 * (i + 1)), k[0]);
        s = _mm_aesenclast_si128(s, _mm_xor_si128(k[R], next));
        Store(out + 16 * i, _mm_xor_si128(s, next));
    }
#pragma GCC unroll 14
    for (size_t r = 1; r < R; ++r) {
        s = _mm_aesenc_si128(s, k[r]);
    }
    s = _mm_aesenclast_si128(s, k[R]);
    Store(out + 16 * (blocks - 1), s);
    Store(chain, s);
}

// CBC decryption: the blocks are independent. AESDECLAST ends with the key addition, so adding the
// previous ciphertext block to round key 0 gives the plain text directly.
template <size_t R>
[[gnu::target("aes")]] void AesNiDecryptCbc(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                                           __m128i& previous)
{
    __m128i k[R + 1];
    for (size_t r = 0; r <= R; ++r) {
        k[r] = LoadKey(keys, r);
    }
    size_t i = 0;
    for (; i + 8 <= blocks; i += 8) {
        __m128i c[8];
        __m128i s[8];
#pragma GCC unroll 8
        for (size_t j = 0; j < 8; ++j) {
            c[j] = Load(in + 16 * (i + j));
            s[j] = _mm_xor_si128(c[j], k[R]);
        }
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
#pragma GCC unroll 8
            for (size_t j = 0; j < 8; ++j) {
                s[j] = _mm_aesdec_si128(s[j], k[r]);
            }
        }
        Store(out + 16 * i, _mm_aesdeclast_si128(s[0], _mm_xor_si128(k[0], previous)));
#pragma GCC unroll 8
        for (size_t j = 1; j < 8; ++j) {
            Store(out + 16 * (i + j), _mm_aesdeclast_si128(s[j], _mm_xor_si128(k[0], c[j - 1])));
        }
        previous = c[7];
    }
    for (; i < blocks; ++i) {
        const __m128i c = Load(in + 16 * i);
        __m128i s = _mm_xor_si128(c, k[R]);
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
            s = _mm_aesdec_si128(s, k[r]);
        }
        Store(out + 16 * i, _mm_aesdeclast_si128(s, _mm_xor_si128(k[0], previous)));
        previous = c;
    }
}

// The masked forms with every lane selected: GCC 12's unmasked forms start from an "undefined" vector that
// its own uninitialized-use warning flags.
[[gnu::target("avx512f")]] inline __m512i BroadcastBlock(__m128i block)
{
    return _mm512_maskz_broadcast_i32x4(0xFFFF, block);
}

// Blocks (3 of before, 0, 1, 2 of current): each block's predecessor in a CBC chain.
[[gnu::target("avx512f")]] inline __m512i PreviousBlocks(__m512i current, __m512i before)
{
    return _mm512_maskz_alignr_epi64(0xFF, current, before, 6);
}

// Four blocks per 512-bit vector, eight vectors in flight; returns the blocks done (a multiple of 4).
// Each vector's previous ciphertext blocks are the last block of the vector before it and its own first
// three, put together with one VALIGNQ.
template <size_t R>
[[gnu::target("aes,avx512f,vaes")]] size_t Vaes512DecryptCbc(const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                                                             size_t blocks, __m128i& previous)
{
    constexpr size_t W = 8;
    __m512i k[R + 1];
    for (size_t r = 0; r <= R; ++r) {
        k[r] = BroadcastBlock(LoadKey(keys, r));
    }
    // Only block 3 of this vector is read: it is the ciphertext before the next vector.
    __m512i last = BroadcastBlock(previous);
    size_t i = 0;
    for (; i + 4 * W <= blocks; i += 4 * W) {
        __m512i c[W];
        __m512i s[W];
#pragma GCC unroll 8
        for (size_t j = 0; j < W; ++j) {
            c[j] = _mm512_loadu_si512(in + 16 * (i + 4 * j));
            s[j] = _mm512_xor_si512(c[j], k[R]);
        }
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
#pragma GCC unroll 8
            for (size_t j = 0; j < W; ++j) {
                s[j] = _mm512_aesdec_epi128(s[j], k[r]);
            }
        }
#pragma GCC unroll 8
        for (size_t j = 0; j < W; ++j) {
            const __m512i before = PreviousBlocks(c[j], j == 0 ? last : c[j - 1]);
            _mm512_storeu_si512(out + 16 * (i + 4 * j), _mm512_aesdeclast_epi128(s[j], _mm512_xor_si512(k[0], before)));
        }
        last = c[W - 1];
    }
    for (; i + 4 <= blocks; i += 4) {
        const __m512i c = _mm512_loadu_si512(in + 16 * i);
        __m512i s = _mm512_xor_si512(c, k[R]);
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
            s = _mm512_aesdec_epi128(s, k[r]);
        }
        const __m512i before = PreviousBlocks(c, last);
        _mm512_storeu_si512(out + 16 * i, _mm512_aesdeclast_epi128(s, _mm512_xor_si512(k[0], before)));
        last = c;
    }
    previous = _mm512_maskz_extracti32x4_epi32(0xF, last, 3);
    return i;
}

// Two blocks per 256-bit vector, as above; VPERM2I128 joins the previous ciphertext blocks.
template <size_t R>
[[gnu::target("aes,avx2,vaes")]] size_t Vaes256DecryptCbc(const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                                                          size_t blocks, __m128i& previous)
{
    constexpr size_t W = 6;
    __m256i k[R + 1];
    for (size_t r = 0; r <= R; ++r) {
        k[r] = _mm256_broadcastsi128_si256(LoadKey(keys, r));
    }
    // Only the upper block of this vector is read.
    __m256i last = _mm256_broadcastsi128_si256(previous);
    size_t i = 0;
    for (; i + 2 * W <= blocks; i += 2 * W) {
        __m256i c[W];
        __m256i s[W];
#pragma GCC unroll 8
        for (size_t j = 0; j < W; ++j) {
            c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16 * (i + 2 * j)));
            s[j] = _mm256_xor_si256(c[j], k[R]);
        }
#pragma GCC unroll 14
        for (size_t r = R - 1; r > 0; --r) {
#pragma GCC unroll 8
            for (size_t j = 0; j < W; ++j) {
                s[j] = _mm256_aesdec_epi128(s[j], k[r]);
            }
        }
#pragma GCC unroll 8
        for (size_t j = 0; j < W; ++j) {
            const __m256i before = _mm256_permute2x128_si256(j == 0 ? last : c[j - 1], c[j], 0x21);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * (i + 2 * j)),
                                _mm256_aesdeclast_epi128(s[j], _mm256_xor_si256(k[0], before)));
        }
        last = c[W - 1];
    }
    previous = _mm256_extracti128_si256(last, 1);
    return i;
}

template <size_t R>
[[gnu::target("aes")]] void HardwareDecryptCbc(Implementation implementation, const RoundKeys& keys,
                                               const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    __m128i previous = Load(chain);
    size_t done = 0;
    if (implementation == Implementation::Vaes512) {
        done = Vaes512DecryptCbc<R>(keys, in, out, blocks, previous);
    } else if (implementation == Implementation::Vaes256) {
        done = Vaes256DecryptCbc<R>(keys, in, out, blocks, previous);
    }
    AesNiDecryptCbc<R>(keys, in + 16 * done, out + 16 * done, blocks - done, previous);
    Store(chain, previous);
}

// The round count picks the fully unrolled code for it.
template <template <size_t> class Op, class... Args>
void ByRounds(uint32_t rounds, Args&&... args)
{
    if (rounds == 10) {
        Op<10>::Run(args...);
    } else if (rounds == 12) {
        Op<12>::Run(args...);
    } else {
        Op<14>::Run(args...);
    }
}

template <size_t R>
struct EncryptOp {
    static void Run(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks)
    {
        AesNiEncrypt<R>(keys, in, out, blocks);
    }
};

template <size_t R>
struct DecryptOp {
    static void Run(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks)
    {
        AesNiDecrypt<R>(keys, in, out, blocks);
    }
};

template <size_t R>
struct EncryptCbcOp {
    static void Run(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
    {
        AesNiEncryptCbc<R>(keys, in, out, blocks, chain);
    }
};

template <size_t R>
struct DecryptCbcOp {
    static void Run(Implementation implementation, const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                    size_t blocks, uint8_t* chain)
    {
        HardwareDecryptCbc<R>(implementation, keys, in, out, blocks, chain);
    }
};

#else

Implementation DetectFastest()
{
    return Implementation::Portable;
}

#endif

std::atomic<Implementation>& Selected()
{
    static std::atomic<Implementation> selected{Rijndael::Fastest()};
    return selected;
}

} // namespace

Rijndael::Implementation Rijndael::Fastest() noexcept
{
    static const Implementation fastest = DetectFastest();
    return fastest;
}

Rijndael::Implementation Rijndael::Current() noexcept
{
    return Selected().load(std::memory_order_relaxed);
}

void Rijndael::Force(Implementation implementation) noexcept
{
    Selected().store(std::min(implementation, Fastest()), std::memory_order_relaxed);
}

Rijndael::Rijndael()
{
    Wipe();
}

Rijndael::~Rijndael()
{
    if (Initialized()) {
        Wipe();
    }
}

void Rijndael::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    const size_t n = sizeInBits / 8;
    std::array<uint8_t, 32> buffer{};
    std::copy_n(key, n, buffer.begin());
    const size_t nk = n <= 16 ? 4 : n <= 24 ? 6 : 8;
    const size_t rounds = nk + 6;
    RoundCount = static_cast<uint32_t>(rounds);

    // FIPS-197 figure 11, KeyExpansion. RotWord moves byte 0 to the top: a right rotation of the
    // little-endian word.
    std::array<uint32_t, 60> w{};
    for (size_t i = 0; i < nk; ++i) {
        w[i] = LoadLe32(&buffer[4 * i]);
    }
    for (size_t i = nk; i < 4 * (rounds + 1); ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = SubWord(Rotr32(temp, 8)) ^ RoundConstants[i / nk - 1];
        } else if (nk == 8 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    for (size_t i = 0; i < 4 * (rounds + 1); ++i) {
        EncRoundKeys[i / 4][i % 4] = w[i];
    }

    DecRoundKeys = EncRoundKeys;
    for (size_t r = 1; r < rounds; ++r) {
        for (size_t c = 0; c < 4; ++c) {
            DecRoundKeys[r][c] = InvMixColumn(EncRoundKeys[r][c]);
        }
    }

    SecureFillObject(buffer, 0);
    SecureFillObject(w, 0);
}

void Rijndael::EncryptPortable(const uint8_t* in, uint8_t* out) const
{
    const auto& e = EncTables;
    const size_t rounds = RoundCount;
    uint32_t s0 = LoadLe32(in);
    uint32_t s1 = LoadLe32(in + 4);
    uint32_t s2 = LoadLe32(in + 8);
    uint32_t s3 = LoadLe32(in + 12);
    for (size_t r = 0; r + 1 < rounds; ++r) {
        const auto& k = EncRoundKeys[r];
        s0 ^= k[0];
        s1 ^= k[1];
        s2 ^= k[2];
        s3 ^= k[3];
        const uint32_t t0 = e[0][B0(s0)] ^ e[1][B1(s1)] ^ e[2][B2(s2)] ^ e[3][B3(s3)];
        const uint32_t t1 = e[0][B0(s1)] ^ e[1][B1(s2)] ^ e[2][B2(s3)] ^ e[3][B3(s0)];
        const uint32_t t2 = e[0][B0(s2)] ^ e[1][B1(s3)] ^ e[2][B2(s0)] ^ e[3][B3(s1)];
        const uint32_t t3 = e[0][B0(s3)] ^ e[1][B1(s0)] ^ e[2][B2(s1)] ^ e[3][B3(s2)];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto& k = EncRoundKeys[rounds - 1];
    s0 ^= k[0];
    s1 ^= k[1];
    s2 ^= k[2];
    s3 ^= k[3];
    // The final round has no MixColumns: byte 1 of the first table's entry is the S-box value.
    const auto sub = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const Table& e0 = EncTables[0];
        return Pack(Byte(e0[B0(a)], 1), Byte(e0[B1(b)], 1), Byte(e0[B2(c)], 1), Byte(e0[B3(d)], 1));
    };
    const auto& last = EncRoundKeys[rounds];
    StoreLe32(out, sub(s0, s1, s2, s3) ^ last[0]);
    StoreLe32(out + 4, sub(s1, s2, s3, s0) ^ last[1]);
    StoreLe32(out + 8, sub(s2, s3, s0, s1) ^ last[2]);
    StoreLe32(out + 12, sub(s3, s0, s1, s2) ^ last[3]);
}

void Rijndael::DecryptPortable(const uint8_t* in, uint8_t* out) const
{
    const auto& d = DecTables;
    uint32_t s0 = LoadLe32(in);
    uint32_t s1 = LoadLe32(in + 4);
    uint32_t s2 = LoadLe32(in + 8);
    uint32_t s3 = LoadLe32(in + 12);
    for (size_t r = RoundCount; r >= 2; --r) {
        const auto& k = DecRoundKeys[r];
        s0 ^= k[0];
        s1 ^= k[1];
        s2 ^= k[2];
        s3 ^= k[3];
        const uint32_t t0 = d[0][B0(s0)] ^ d[1][B1(s3)] ^ d[2][B2(s2)] ^ d[3][B3(s1)];
        const uint32_t t1 = d[0][B0(s1)] ^ d[1][B1(s0)] ^ d[2][B2(s3)] ^ d[3][B3(s2)];
        const uint32_t t2 = d[0][B0(s2)] ^ d[1][B1(s1)] ^ d[2][B2(s0)] ^ d[3][B3(s3)];
        const uint32_t t3 = d[0][B0(s3)] ^ d[1][B1(s2)] ^ d[2][B2(s1)] ^ d[3][B3(s0)];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto& k = DecRoundKeys[1];
    s0 ^= k[0];
    s1 ^= k[1];
    s2 ^= k[2];
    s3 ^= k[3];
    const auto sub = [](uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
        return Pack(InvSBox[B0(a)], InvSBox[B1(b)], InvSBox[B2(c)], InvSBox[B3(e)]);
    };
    const auto& first = DecRoundKeys[0];
    StoreLe32(out, sub(s0, s3, s2, s1) ^ first[0]);
    StoreLe32(out + 4, sub(s1, s0, s3, s2) ^ first[1]);
    StoreLe32(out + 8, sub(s2, s1, s0, s3) ^ first[2]);
    StoreLe32(out + 12, sub(s3, s2, s1, s0) ^ first[3]);
}

void Rijndael::EncryptOne(const uint8_t* in, uint8_t* out) const
{
#ifdef SEALWICK_RIJNDAEL_X86
    if (Current() != Implementation::Portable) {
        ByRounds<EncryptOp>(RoundCount, EncRoundKeys, in, out, size_t{1});
        return;
    }
#endif
    EncryptPortable(in, out);
}

void Rijndael::DecryptOne(const uint8_t* in, uint8_t* out) const
{
#ifdef SEALWICK_RIJNDAEL_X86
    if (Current() != Implementation::Portable) {
        ByRounds<DecryptOp>(RoundCount, DecRoundKeys, in, out, size_t{1});
        return;
    }
#endif
    DecryptPortable(in, out);
}

void Rijndael::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
#ifdef SEALWICK_RIJNDAEL_X86
    if (Current() != Implementation::Portable) {
        ByRounds<EncryptOp>(RoundCount, EncRoundKeys, in, out, blocks);
        return;
    }
#endif
    for (size_t i = 0; i < blocks; ++i) {
        EncryptPortable(in + 16 * i, out + 16 * i);
    }
}

void Rijndael::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
#ifdef SEALWICK_RIJNDAEL_X86
    if (Current() != Implementation::Portable) {
        ByRounds<DecryptOp>(RoundCount, DecRoundKeys, in, out, blocks);
        return;
    }
#endif
    for (size_t i = 0; i < blocks; ++i) {
        DecryptPortable(in + 16 * i, out + 16 * i);
    }
}

void Rijndael::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
#ifdef SEALWICK_RIJNDAEL_X86
    if (Current() != Implementation::Portable) {
        ByRounds<EncryptCbcOp>(RoundCount, EncRoundKeys, in, out, blocks, chain);
        return;
    }
#endif
    BlockAlgorithm::EncryptCbcBlocks(in, out, blocks, chain);
}

void Rijndael::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
#ifdef SEALWICK_RIJNDAEL_X86
    const Implementation implementation = Current();
    if (implementation != Implementation::Portable) {
        ByRounds<DecryptCbcOp>(RoundCount, implementation, DecRoundKeys, in, out, blocks, chain);
        return;
    }
#endif
    BlockAlgorithm::DecryptCbcBlocks(in, out, blocks, chain);
}

void Rijndael::Wipe() noexcept
{
    SecureFillObject(RoundCount, 0);
    SecureFillObject(EncRoundKeys, 0);
    SecureFillObject(DecRoundKeys, 0);
    BlockCipher128::Wipe();
}

bool Rijndael::RunSelfTest()
{
    // The first entry (I=1) of each key size in ecb_tbl.txt of the Rijndael AES submission.
    static constexpr std::array<uint8_t, 16> Key128 = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08,
                                                       0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12};
    static constexpr std::array<uint8_t, 16> Plain128 = {0x50, 0x68, 0x12, 0xA4, 0x5F, 0x08, 0xC8, 0x89,
                                                         0xB9, 0x7F, 0x59, 0x80, 0x03, 0x8B, 0x83, 0x59};
    static constexpr std::array<uint8_t, 16> Cipher128 = {0xD8, 0xF5, 0x32, 0x53, 0x82, 0x89, 0xEF, 0x7D,
                                                          0x06, 0xB5, 0x06, 0xA4, 0xFD, 0x5B, 0xE9, 0xC9};
    static constexpr std::array<uint8_t, 24> Key192 = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08,
                                                       0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12,
                                                       0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B, 0x1C};
    static constexpr std::array<uint8_t, 16> Plain192 = {0x2D, 0x33, 0xEE, 0xF2, 0xC0, 0x43, 0x0A, 0x8A,
                                                         0x9E, 0xBF, 0x45, 0xE8, 0x09, 0xC4, 0x0B, 0xB6};
    static constexpr std::array<uint8_t, 16> Cipher192 = {0xDF, 0xF4, 0x94, 0x5E, 0x03, 0x36, 0xDF, 0x4C,
                                                          0x1C, 0x56, 0xBC, 0x70, 0x0E, 0xFF, 0x83, 0x7F};
    static constexpr std::array<uint8_t, 32> Key256 = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08,
                                                       0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12,
                                                       0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B, 0x1C,
                                                       0x1E, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x26};
    static constexpr std::array<uint8_t, 16> Plain256 = {0x83, 0x4E, 0xAD, 0xFC, 0xCA, 0xC7, 0xE1, 0xB3,
                                                         0x06, 0x64, 0xB1, 0xAB, 0xA4, 0x48, 0x15, 0xAB};
    static constexpr std::array<uint8_t, 16> Cipher256 = {0x19, 0x46, 0xDA, 0xBF, 0x6A, 0x03, 0xA2, 0xA2,
                                                          0xC3, 0xD0, 0xB0, 0x50, 0x80, 0xAE, 0xD6, 0xFC};
    return RunBlockSelfTest<Rijndael>(
        {{Key128, Plain128, Cipher128}, {Key192, Plain192, Cipher192}, {Key256, Plain256, Cipher256}});
}

} // namespace sealwick
