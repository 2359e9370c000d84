// Rijndael on AES-NI: the block operations one and several blocks at a time, CBC in both directions,
// and the key schedule's two table steps. Every function names the instructions it uses, so none of
// them reaches code that runs on processors without AES-NI.
#include "rijndael_kernels.h"

#if defined(SEALWICK_X86)

namespace sealwick::rijndael_kernels {

namespace {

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
    [[gnu::target("aes")]] static void Run(const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                                           uint8_t* chain)
    {
        __m128i previous = Load(chain);
        AesNiDecryptCbc<R>(keys, in, out, blocks, previous);
        Store(chain, previous);
    }
};

} // namespace

void AesNiEncrypt(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks)
{
    ByRounds<EncryptOp>(rounds, keys, in, out, blocks);
}

void AesNiDecrypt(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks)
{
    ByRounds<DecryptOp>(rounds, keys, in, out, blocks);
}

void AesNiEncryptCbc(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain)
{
    ByRounds<EncryptCbcOp>(rounds, keys, in, out, blocks, chain);
}

void AesNiDecryptCbc(RijndaelKernel kernel, uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                     size_t blocks, uint8_t* chain)
{
    size_t done = 0;
    if (kernel == RijndaelKernel::Vaes512) {
        done = Vaes512DecryptCbc(rounds, keys, in, out, blocks, chain);
    } else if (kernel == RijndaelKernel::Vaes256) {
        done = Vaes256DecryptCbc(rounds, keys, in, out, blocks, chain);
    }
    ByRounds<DecryptCbcOp>(rounds, keys, in + 16 * done, out + 16 * done, blocks - done, chain);
}

// With all four words equal to the input, AESKEYGENASSIST's word 0 is SubWord of it (word 1 would be
// RotWord(SubWord) xor the immediate round constant, which the caller adds itself).
[[gnu::target("aes")]] uint32_t AesNiSubWord(uint32_t word)
{
    const __m128i assisted = _mm_aeskeygenassist_si128(_mm_set1_epi32(static_cast<int>(word)), 0);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(assisted));
}

[[gnu::target("aes")]] void AesNiInvMixRows(RoundKeys& keys, uint32_t rounds)
{
    for (size_t r = 1; r < rounds; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys[r].data()), _mm_aesimc_si128(LoadKey(keys, r)));
    }
}

} // namespace sealwick::rijndael_kernels

#endif
