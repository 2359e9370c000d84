// Rijndael's CBC decryption on VAES, four blocks to a 512-bit vector or two to a 256-bit one. Each
// function names the instructions it uses, so none of them reaches code that runs without them.
#include "rijndael_kernels.h"

#if defined(SEALWICK_X86)

namespace sealwick::rijndael_kernels {

namespace {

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
struct Vaes512Op {
    [[gnu::target("aes")]] static size_t Run(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                                             uint8_t* chain)
    {
        __m128i previous = Load(chain);
        const size_t done = Vaes512DecryptCbc<R>(keys, in, out, blocks, previous);
        Store(chain, previous);
        return done;
    }
};

template <size_t R>
struct Vaes256Op {
    [[gnu::target("aes")]] static size_t Run(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                                             uint8_t* chain)
    {
        __m128i previous = Load(chain);
        const size_t done = Vaes256DecryptCbc<R>(keys, in, out, blocks, previous);
        Store(chain, previous);
        return done;
    }
};

} // namespace

size_t Vaes256DecryptCbc(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                         uint8_t* chain)
{
    return ByRounds<Vaes256Op>(rounds, keys, in, out, blocks, chain);
}

size_t Vaes512DecryptCbc(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                         uint8_t* chain)
{
    return ByRounds<Vaes512Op>(rounds, keys, in, out, blocks, chain);
}

} // namespace sealwick::rijndael_kernels

#endif
