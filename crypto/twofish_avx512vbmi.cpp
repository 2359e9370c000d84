// Twofish on AVX-512 VBMI and GFNI, decryption and (for independent blocks) encryption: 64 blocks at a time, their
// words in four registers as in the gather kernel, but g works on byte planes. Each g input is turned into four
// registers that each hold one byte position of all 64 words (a byte shuffle and a 4x4 transpose), so that each plane
// meets only its own key byte box: two byte permutes over the box held whole in registers and a blend by the index's
// top bit look up 64 bytes. The MDS matrix is then products by 0x5B and 0xEF as affine maps over GF(2)
// and exclusive ors between planes, and the planes go back to words for the round's additions. No
// memory access depends on key-dependent data; g of the rotated word is g on renamed planes.
#include "twofish_kernels.h"

#include "bytes.h"
#include "word_lanes.h"

#include <array>

#if defined(SEALWICK_X86)

#define TWOFISH_VBMI [[gnu::always_inline, gnu::target("avx512f,avx512bw,avx512vbmi,gfni")]] inline

namespace sealwick::twofish_kernels {

namespace {

// Four registers of 16 words each: 64 blocks.
constexpr size_t Groups = 4;
using Words = word_lanes::Zmm<Groups>;
using word_lanes::Broadcast;

// c * x in GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1, Twofish's MDS field.
constexpr unsigned MdsMul(unsigned c, unsigned x)
{
    unsigned r = 0;
    for (; c != 0; c >>= 1) {
        if ((c & 1) != 0) {
            r ^= x;
        }
        x <<= 1;
        if ((x & 0x100) != 0) {
            x ^= 0x169;
        }
    }
    return r;
}

// The product by c as the bit matrix vgf2p8affineqb takes: byte 7 - i selects the input bits whose
// images have bit i set.
constexpr uint64_t AffineOf(unsigned c)
{
    uint64_t matrix = 0;
    for (unsigned i = 0; i < 8; ++i) {
        uint64_t row = 0;
        for (unsigned k = 0; k < 8; ++k) {
            row |= static_cast<uint64_t>((MdsMul(c, 1U << k) >> i) & 1) << k;
        }
        matrix |= row << (8 * (7 - i));
    }
    return matrix;
}

// The key's byte boxes: box p (256 bytes at 256p) maps byte p of g's input to byte p of y.
struct alignas(64) ByteBoxes {
    std::array<uint8_t, 1024> b;
};

// Within each 128-bit lane, byte j of word w goes to byte 4j + w and back (the map is its own inverse),
// so that the lane's dword j holds byte j of its four words.
struct alignas(64) Shuffle {
    std::array<uint8_t, 64> b;
};

constexpr Shuffle MakeByteTranspose()
{
    Shuffle r{};
    for (unsigned lane = 0; lane < 4; ++lane) {
        for (unsigned w = 0; w < 4; ++w) {
            for (unsigned j = 0; j < 4; ++j) {
                r.b[16 * lane + 4 * j + w] = static_cast<uint8_t>(4 * w + j);
            }
        }
    }
    return r;
}

constexpr Shuffle ByteTranspose = MakeByteTranspose();

struct Planes {
    const ByteBoxes* boxes;
    const uint32_t* k;

    // Words to planes (plane p: byte p of every word), and back with the same two steps in reverse.
    TWOFISH_VBMI static void ShuffleBytes(__m512i (&x)[4])
    {
        const __m512i order = _mm512_load_si512(ByteTranspose.b.data());
        for (__m512i& v : x) {
            v = _mm512_shuffle_epi8(v, order);
        }
    }

    TWOFISH_VBMI static void ToPlanes(__m512i (&x)[4])
    {
        ShuffleBytes(x);
        word_lanes::TransposeWords(x[0], x[1], x[2], x[3]);
    }

    TWOFISH_VBMI static void FromPlanes(__m512i (&x)[4])
    {
        word_lanes::TransposeWords(x[0], x[1], x[2], x[3]);
        ShuffleBytes(x);
    }

    // Byte p of g's input, 64 of them, through box p: a permute reads 128 bytes by an index's low seven
    // bits, so each half of the box takes one and bit 7 picks between them.
    TWOFISH_VBMI __m512i Box(size_t p, __m512i x) const
    {
        const uint8_t* box = boxes->b.data() + 256 * p;
        const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(box), x, _mm512_load_si512(box + 64));
        const __m512i high = _mm512_permutex2var_epi8(_mm512_load_si512(box + 128), x, _mm512_load_si512(box + 192));
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
    }

    // g of the 64 words in x, rotated left by Rotation bytes first (0 or 1): the rotation only renames
    // the planes.
    template <unsigned Rotation>
    TWOFISH_VBMI void G(const Words& x, Words& out) const
    {
        __m512i planes[4] = {x.w[0], x.w[1], x.w[2], x.w[3]};
        ToPlanes(planes);
        __m512i y[4];
        for (size_t p = 0; p < 4; ++p) {
            y[p] = Box(p, planes[(p + 4 - Rotation) & 3]);
        }
        const __m512i mul5b = _mm512_set1_epi64(static_cast<long long>(AffineOf(0x5B)));
        const __m512i mulef = _mm512_set1_epi64(static_cast<long long>(AffineOf(0xEF)));
        __m512i f[4];
        __m512i e[4];
        for (size_t p = 0; p < 4; ++p) {
            f[p] = _mm512_gf2p8affine_epi64_epi8(y[p], mul5b, 0);
            e[p] = _mm512_gf2p8affine_epi64_epi8(y[p], mulef, 0);
        }
        // The MDS rows: 01 EF 5B 5B, 5B EF EF 01, EF 5B 01 EF, EF 01 EF 5B.
        __m512i o[4] = {
            _mm512_xor_si512(_mm512_ternarylogic_epi32(y[0], e[1], f[2], 0x96), f[3]),
            _mm512_xor_si512(_mm512_ternarylogic_epi32(f[0], e[1], e[2], 0x96), y[3]),
            _mm512_xor_si512(_mm512_ternarylogic_epi32(e[0], f[1], y[2], 0x96), e[3]),
            _mm512_xor_si512(_mm512_ternarylogic_epi32(e[0], y[1], e[2], 0x96), f[3]),
        };
        FromPlanes(o);
        for (size_t g = 0; g < Groups; ++g) {
            out.w[g] = o[g];
        }
    }

    // The round with subkeys k[n], k[n + 1]: x and y from g of u and v, then into p and q. Decrypting, p
    // is rotated <<< 1 before and q >>> 1 after; encrypting, the other way round.
    template <bool Forward>
    TWOFISH_VBMI void Step(const Words& u, const Words& v, Words& p, Words& q, size_t n) const
    {
        Words t0;
        Words t1;
        G<0>(u, t0);
        G<1>(v, t1);
        const __m512i k0 = Broadcast(k[n]);
        const __m512i k1 = Broadcast(k[n + 1]);
        for (size_t g = 0; g < Groups; ++g) {
            const __m512i sum = _mm512_add_epi32(t0.w[g], t1.w[g]);
            const __m512i x = _mm512_add_epi32(sum, k0);
            const __m512i y = _mm512_add_epi32(_mm512_add_epi32(sum, t1.w[g]), k1);
            if constexpr (Forward) {
                p.w[g] = _mm512_ror_epi32(_mm512_xor_si512(p.w[g], x), 1);
                q.w[g] = _mm512_xor_si512(_mm512_rol_epi32(q.w[g], 1), y);
            } else {
                p.w[g] = _mm512_xor_si512(_mm512_rol_epi32(p.w[g], 1), x);
                q.w[g] = _mm512_ror_epi32(_mm512_xor_si512(q.w[g], y), 1);
            }
        }
    }

    TWOFISH_VBMI void Round(const Words& u, const Words& v, Words& p, Words& q, size_t n) const
    {
        Step<false>(u, v, p, q, n);
    }

    TWOFISH_VBMI void EncryptRound(const Words& u, const Words& v, Words& p, Words& q, size_t n) const
    {
        Step<true>(u, v, p, q, n);
    }

    TWOFISH_VBMI static void XorKey(Words& x, uint32_t key)
    {
        for (__m512i& w : x.w) {
            w = _mm512_xor_si512(w, Broadcast(key));
        }
    }

    // A call, not inlined: the frame around it is built for plain AVX-512F and cannot take in VBMI or GFNI
    // code, so the words pass through memory once per 64 blocks.
#define TWOFISH_ROUNDS_ENTRY [[gnu::noinline, gnu::target("avx512f,avx512bw,avx512vbmi,gfni")]]
#include "twofish_rounds.inc"
};

// The encryption side as the call operator word_lanes.h's frame takes.
struct EncryptPlanes {
    Planes planes;

    [[gnu::always_inline, gnu::target("avx512f")]] inline void operator()(Words& a, Words& b, Words& c, Words& d) const
    {
        planes.Encrypt(a, b, c, d);
    }
};

constexpr size_t PerGroup = 16 * Groups;

// The whole groups of 64 among blocks through rounds (Planes or EncryptPlanes) made for the key's byte
// boxes. Returns how many blocks that was.
template <class Rounds>
size_t RunGroups(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    if (blocks < PerGroup) {
        return 0;
    }
    // Each keyed table holds its box's output in the byte whose MDS coefficient is 1.
    constexpr std::array<unsigned, 4> Shift = {0, 24, 16, 8};
    ByteBoxes boxes;
    for (size_t p = 0; p < 4; ++p) {
        const uint32_t* table = s + (p >> 1) * 512 + (p & 1);
        for (size_t v = 0; v < 256; ++v) {
            boxes.b[256 * p + v] = static_cast<uint8_t>(table[2 * v] >> Shift[p]);
        }
    }
    word_lanes::RunLanes<512, Groups>(Rounds{{&boxes, k}}, in, out, blocks / PerGroup, chain);
    SecureFillObject(boxes, 0);
    return blocks / PerGroup * PerGroup;
}

// Decryption is Planes' own call operator, wrapped so that both directions are built alike.
struct DecryptPlanes : Planes {};

} // namespace

size_t DecryptAvx512Vbmi(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                         uint8_t* chain)
{
    return RunGroups<DecryptPlanes>(s, k, in, out, blocks, chain);
}

size_t EncryptAvx512Vbmi(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks)
{
    return RunGroups<EncryptPlanes>(s, k, in, out, blocks, nullptr);
}

} // namespace sealwick::twofish_kernels

#endif
