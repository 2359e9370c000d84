// The AES-NI and VAES kernels of Rijndael, each in its own file with its instructions named on its
// functions, so the portable code never takes them. Only for processors that run them
// (KernelTable<RijndaelKernel>); the key schedule's rows are the portable code's, and blocks are 16 bytes.
#pragma once

#include "rijndael.h"
#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::rijndael_kernels {

using RoundKeys = Rijndael::RoundKeys;

// rijndael_aesni.cpp. rounds is 10, 12 or 14 and picks the code unrolled for it.
void AesNiEncrypt(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks);
void AesNiDecrypt(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks);
void AesNiEncryptCbc(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain);
// CBC decryption on the given kernel: the VAES kernels take the whole vectors and AES-NI the rest.
void AesNiDecryptCbc(RijndaelKernel kernel, uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                     size_t blocks, uint8_t* chain);
// The key schedule's SubWord with AESKEYGENASSIST, and InvMixColumns on rows 1 .. rounds - 1 with
// AESIMC: neither looks anything up by key bytes.
[[nodiscard]] uint32_t AesNiSubWord(uint32_t word);
void AesNiInvMixRows(RoundKeys& keys, uint32_t rounds);

// rijndael_vaes.cpp. The whole vectors' worth of blocks of a CBC decryption; chain is the ciphertext
// block before the first and becomes the last one done. Returns how many blocks they were.
[[nodiscard]] size_t Vaes256DecryptCbc(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                                       size_t blocks, uint8_t* chain);
[[nodiscard]] size_t Vaes512DecryptCbc(uint32_t rounds, const RoundKeys& keys, const uint8_t* in, uint8_t* out,
                                       size_t blocks, uint8_t* chain);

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

// The round count picks the fully unrolled code for it: Op<R>(args...) for R = 10, 12 or 14.
template <template <size_t> class Op, class... Args>
auto ByRounds(uint32_t rounds, Args&&... args)
{
    if (rounds == 10) {
        return Op<10>::Run(args...);
    }
    if (rounds == 12) {
        return Op<12>::Run(args...);
    }
    return Op<14>::Run(args...);
}

} // namespace sealwick::rijndael_kernels

#endif
