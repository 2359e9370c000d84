// Blowfish on AVX-512 VBMI: the byte-sliced kernel for runs of independent blocks. Every function names
// the instructions it uses, so none of them reaches code that runs without them.
#include "blowfish_kernels.h"

#include "bytes.h"

#include <cstring>
#include <initializer_list>

#if defined(SEALWICK_X86)

namespace sealwick::blowfish_kernels {

namespace {

// The byte-sliced kernel. 64 blocks form a group; each half of them is four registers, register j
// holding byte j of that half for all 64 blocks, one block per byte lane. The four bytes F takes apart
// are then whole registers already, and a byte permute looks up one byte plane of an S-box for all 64
// lanes at once. The tables are loaded whole and never indexed by data.
#define BLOWFISH_VBMI [[gnu::always_inline, gnu::target("avx512f,avx512bw,avx512vbmi")]] inline

constexpr size_t GroupBlocks = 64;

// The loops below run over the registers of a group; unrolled, their arrays live in registers, not on
// the stack, so each carries its own pragma.

// One half of a group: b[j] is byte j. (std::array would drop __m512i's alignment attribute.)
struct Half {
    __m512i b[4];
};

// The same half of G groups that go through the rounds side by side. One group's round is a long
// chain of dependent steps; two in flight keep the vector units busy (three spill too much).
template <size_t G>
struct Halves {
    Half h[G];
};

// The entries of the box at box (four planes of 256 bytes) at byte `byte` of x, for each group. A
// permute indexes 128 bytes by the low seven bits of each index byte, so every plane takes two, one
// per half of the table, and a blend on bit 7 picks a lane's half; the four planes share that mask.
template <size_t G>
BLOWFISH_VBMI Halves<G> Lookup(const uint8_t* box, const Halves<G>& x, size_t byte)
{
    __mmask64 upper[G];
#pragma GCC unroll 8
    for (size_t g = 0; g < G; ++g) {
        upper[g] = _mm512_movepi8_mask(x.h[g].b[byte]);
    }
    Halves<G> r;
#pragma GCC unroll 8
    for (size_t j = 0; j < 4; ++j) {
        const uint8_t* plane = box + 256 * j;
        const __m512i t0 = _mm512_load_si512(plane);
        const __m512i t1 = _mm512_load_si512(plane + 64);
        const __m512i t2 = _mm512_load_si512(plane + 128);
        const __m512i t3 = _mm512_load_si512(plane + 192);
#pragma GCC unroll 8
        for (size_t g = 0; g < G; ++g) {
            const __m512i low = _mm512_permutex2var_epi8(t0, x.h[g].b[byte], t1);
            const __m512i up = _mm512_permutex2var_epi8(t2, x.h[g].b[byte], t3);
            r.h[g].b[j] = _mm512_mask_blend_epi8(upper[g], low, up);
        }
    }
    return r;
}

// s += a, 32-bit words spread over four byte registers. Each byte is added alone; the carries are then
// worked out for all three upper bytes at once from what the byte sums tell: a byte sum below its
// addend carried out by itself, and a byte sum of 0xFF passes on the carry it receives. That keeps the
// chain of dependent steps short, where adding carry by carry would wait on each byte in turn.
BLOWFISH_VBMI void Add(Half& s, const Half& a)
{
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i allOnes = _mm512_set1_epi8(-1);
    Half t;
#pragma GCC unroll 8
    for (size_t j = 0; j < 4; ++j) {
        t.b[j] = _mm512_add_epi8(s.b[j], a.b[j]);
    }
    const __mmask64 carry1 = _mm512_cmplt_epu8_mask(t.b[0], a.b[0]);
    const __mmask64 carry2 =
        _kor_mask64(_mm512_cmplt_epu8_mask(t.b[1], a.b[1]), _mm512_mask_cmpeq_epi8_mask(carry1, t.b[1], allOnes));
    const __mmask64 carry3 =
        _kor_mask64(_mm512_cmplt_epu8_mask(t.b[2], a.b[2]), _mm512_mask_cmpeq_epi8_mask(carry2, t.b[2], allOnes));
    s.b[0] = t.b[0];
    s.b[1] = _mm512_mask_add_epi8(t.b[1], carry1, t.b[1], one);
    s.b[2] = _mm512_mask_add_epi8(t.b[2], carry2, t.b[2], one);
    s.b[3] = _mm512_mask_add_epi8(t.b[3], carry3, t.b[3], one);
}

// Byte j of each P word in all four bytes of a 32-bit word, in the order the rounds use them: the xor
// of a round key byte then reads it as a broadcast straight from memory.
struct RoundKeys {
    uint32_t bytes[18][4];
};

RoundKeys SpreadKeys(const uint32_t* p, bool decrypting)
{
    RoundKeys k;
    for (size_t i = 0; i < 18; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            k.bytes[i][j] = 0x01010101u * Byte(p[decrypting ? 17 - i : i], static_cast<int>(j));
        }
    }
    return k;
}

BLOWFISH_VBMI __m512i KeyByte(const uint32_t* key, size_t j)
{
    return _mm512_set1_epi32(static_cast<int>(key[j]));
}

// target ^= F(x) ^ key, as the scalar rounds do it, with key one row of RoundKeys.
template <size_t G>
BLOWFISH_VBMI void Round(const uint8_t* boxes, Halves<G>& target, const Halves<G>& x, const uint32_t* key)
{
    Halves<G> f = Lookup<G>(boxes, x, 3);
    const Halves<G> b = Lookup<G>(boxes + 1024, x, 2);
#pragma GCC unroll 8
    for (size_t g = 0; g < G; ++g) {
        Add(f.h[g], b.h[g]);
    }
    const Halves<G> c = Lookup<G>(boxes + 2048, x, 1);
#pragma GCC unroll 8
    for (size_t g = 0; g < G; ++g) {
#pragma GCC unroll 8
        for (size_t j = 0; j < 4; ++j) {
            f.h[g].b[j] = _mm512_xor_si512(f.h[g].b[j], c.h[g].b[j]);
        }
    }
    const Halves<G> d = Lookup<G>(boxes + 3072, x, 0);
#pragma GCC unroll 8
    for (size_t g = 0; g < G; ++g) {
        Add(f.h[g], d.h[g]);
#pragma GCC unroll 8
        for (size_t j = 0; j < 4; ++j) {
            // 0x96: the xor of all three operands.
            target.h[g].b[j] = _mm512_ternarylogic_epi32(target.h[g].b[j], f.h[g].b[j], KeyByte(key, j), 0x96);
        }
    }
}

// Eight registers of eight blocks each in memory order, and the eight byte registers of a group
// (register b holding byte b of every block, block 8m + k in lane 8m + k), one into the other. Both
// steps are their own inverse: within each register, byte b of block k moves to 8b + k; across the
// registers, 64-bit lane q of register m and lane m of register q trade places, one bit of q and m at
// a time. Bytes to planes runs them in that order, planes to bytes the other way round.
BLOWFISH_VBMI void TransposeBytes(__m512i (&v)[8])
{
    const __m512i index =
        _mm512_set_epi8(63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 60,
                        52, 44, 36, 28, 20, 12, 4, 59, 51, 43, 35, 27, 19, 11, 3, 58, 50, 42, 34, 26, 18, 10, 2, 57, 49,
                        41, 33, 25, 17, 9, 1, 56, 48, 40, 32, 24, 16, 8, 0);
#pragma GCC unroll 8
    for (auto& x : v) {
        x = _mm512_permutexvar_epi8(index, x);
    }
}

BLOWFISH_VBMI void TransposeLanes(__m512i (&v)[8])
{
#pragma GCC unroll 8
    for (size_t m = 0; m < 8; m += 2) {
        const __m512i a = _mm512_unpacklo_epi64(v[m], v[m + 1]);
        v[m + 1] = _mm512_unpackhi_epi64(v[m], v[m + 1]);
        v[m] = a;
    }
    const __m512i evenPairs = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i oddPairs = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
#pragma GCC unroll 8
    for (const size_t m : {0u, 1u, 4u, 5u}) {
        const __m512i a = _mm512_permutex2var_epi64(v[m], evenPairs, v[m + 2]);
        v[m + 2] = _mm512_permutex2var_epi64(v[m], oddPairs, v[m + 2]);
        v[m] = a;
    }
#pragma GCC unroll 8
    for (size_t m = 0; m < 4; ++m) {
        const __m512i a = _mm512_shuffle_i64x2(v[m], v[m + 4], 0x44);
        v[m + 4] = _mm512_shuffle_i64x2(v[m], v[m + 4], 0xEE);
        v[m] = a;
    }
}

// G groups, 512 G bytes, from in to out. With previous, in CBC: previous holds the ciphertext block
// before them in its top 64-bit lane and takes their last. Every input byte is read before the first
// output byte is written, so in == out works.
template <size_t G>
BLOWFISH_VBMI void Groups(const uint8_t* boxes, const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                          __m512i* previous)
{
    Halves<G> l;
    Halves<G> r;
#pragma GCC unroll 8
    for (size_t g = 0; g < G; ++g) {
        __m512i v[8];
#pragma GCC unroll 8
        for (size_t m = 0; m < 8; ++m) {
            v[m] = _mm512_loadu_si512(in + 512 * g + 64 * m);
        }
        TransposeBytes(v);
        TransposeLanes(v);
        // Byte 0 of a block is the top byte of its big-endian left half.
#pragma GCC unroll 8
        for (size_t j = 0; j < 4; ++j) {
            l.h[g].b[j] = _mm512_xor_si512(v[3 - j], KeyByte(keys.bytes[0], j));
            r.h[g].b[j] = v[7 - j];
        }
    }
    // Written out, the sixteen rounds would make the kernel some 50 KB, and the self-extracting stub
    // carries it too; rolled, it costs next to nothing in speed.
#pragma GCC unroll 1
    for (size_t i = 1; i < 17; i += 2) {
        Round<G>(boxes, r, l, keys.bytes[i]);
        Round<G>(boxes, l, r, keys.bytes[i + 1]);
    }
    __m512i o[G][8];
#pragma GCC unroll 8
    for (size_t g = 0; g < G; ++g) {
        // The halves come out exchanged, as the last round leaves them.
        const Half& left = r.h[g];
        const Half& right = l.h[g];
        __m512i(&v)[8] = o[g];
#pragma GCC unroll 8
        for (size_t j = 0; j < 4; ++j) {
            v[3 - j] = _mm512_xor_si512(left.b[j], KeyByte(keys.bytes[17], j));
            v[7 - j] = right.b[j];
        }
        TransposeLanes(v);
        TransposeBytes(v);
    }
    if (previous != nullptr) {
        // Each block is xored with the ciphertext one block before it: for all but the first, the input
        // 8 bytes back, which is still unwritten.
        const __m512i last = _mm512_loadu_si512(in + 512 * G - 64);
        o[0][0] = _mm512_xor_si512(o[0][0], _mm512_alignr_epi64(_mm512_loadu_si512(in), *previous, 7));
#pragma GCC unroll 16
        for (size_t m = 1; m < 8 * G; ++m) {
            o[m / 8][m % 8] = _mm512_xor_si512(o[m / 8][m % 8], _mm512_loadu_si512(in + 64 * m - 8));
        }
        *previous = last;
    }
#pragma GCC unroll 16
    for (size_t m = 0; m < 8 * G; ++m) {
        _mm512_storeu_si512(out + 64 * m, o[m / 8][m % 8]);
    }
}

} // namespace

// The whole groups among blocks, two at a time while they last; with a chain, in CBC. Returns how many
// blocks it did. Direction and mode change only the order of the keys and the last xor, so one copy
// of the code serves all three uses.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] size_t RunAvx512Vbmi(const uint8_t* boxes, const uint32_t* p,
                                                                    bool decrypting, const uint8_t* in, uint8_t* out,
                                                                    size_t blocks, uint8_t* chain)
{
    __m512i previous = _mm512_setzero_si512();
    __m512i* const chained = chain != nullptr ? &previous : nullptr;
    if (chain != nullptr) {
        previous = Broadcast64(chain);
    }
    RoundKeys keys = SpreadKeys(p, decrypting);
    // Left to itself the compiler hoists all 72 key broadcasts out of the loop and keeps them on the
    // stack, 64 bytes each; an address it cannot see through keeps them 4-byte broadcasts from memory.
    const auto opaque = [&keys] {
        const RoundKeys* k = &keys;
        __asm__("" : "+r"(k));
        return k;
    };
    size_t done = 0;
    for (; done + 2 * GroupBlocks <= blocks; done += 2 * GroupBlocks) {
        Groups<2>(boxes, *opaque(), in + 8 * done, out + 8 * done, chained);
    }
    if (done + GroupBlocks <= blocks) {
        Groups<1>(boxes, *opaque(), in + 8 * done, out + 8 * done, chained);
        done += GroupBlocks;
    }
    SecureFillObject(keys, 0);
    if (chain != nullptr) {
        const int64_t block = _mm_extract_epi64(_mm512_extracti32x4_epi32(previous, 3), 1);
        std::memcpy(chain, &block, 8);
    }
    return done;
}

} // namespace sealwick::blowfish_kernels

#endif
