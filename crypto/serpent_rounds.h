// Serpent's rounds on the two-input circuits, for one block in 32-bit words or for several in the
// lanes of a vector, and the loop that moves blocks into lanes and back.
#pragma once

#include "bytes.h"
#include "serpent_kernels.h"
#include "serpent_sboxes.h"

#include <cstring>

namespace sealwick::serpent_kernels {

// The inverse of the linear transformation of the paper.
template <class W>
SERPENT_INLINE void InverseLinearTransform(W& x0, W& x1, W& x2, W& x3)
{
    RotateRight<22>(x2);
    RotateRight<5>(x0);
    x2 ^= x3 ^ (x1 << 7);
    x0 ^= x1 ^ x3;
    RotateRight<7>(x3);
    RotateRight<1>(x1);
    x3 ^= x2 ^ (x0 << 3);
    x1 ^= x0 ^ x2;
    RotateRight<3>(x2);
    RotateRight<13>(x0);
}

template <class W>
SERPENT_INLINE void KeyXor(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    a ^= k[0];
    b ^= k[1];
    c ^= k[2];
    d ^= k[3];
}

// The linear transformation followed by the next round's key xor. x0 and x2 are finished last, so
// their key words go in before the final rotation, rol(x, n) ^ k = rol(x ^ ror(k, n), n), where they
// add nothing to the path one block's rounds wait on (CBC encryption waits on nothing else).
template <class W>
SERPENT_INLINE void LinearTransformAndKey(const uint32_t* k, W& x0, W& x1, W& x2, W& x3)
{
    RotateLeft<13>(x0);
    RotateLeft<3>(x2);
    x1 ^= x0 ^ x2;
    x3 ^= x2 ^ (x0 << 3);
    RotateLeft<1>(x1);
    RotateLeft<7>(x3);
    x0 = (x0 ^ Rotr32(k[0], 5)) ^ (x1 ^ x3);
    x2 = (x2 ^ Rotr32(k[2], 22)) ^ (x3 ^ (x1 << 7));
    RotateLeft<5>(x0);
    RotateLeft<22>(x2);
    x1 ^= k[1];
    x3 ^= k[3];
}

// Eight rounds, each with its own S-box: xor Kr (done by the round before), S(r mod 8), the linear
// transformation with the next key, except after round 31, which is followed by K32 alone.
template <bool Last, class W>
SERPENT_INLINE void EncryptPass(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    S0(a, b, c, d);
    LinearTransformAndKey(k + 4, a, b, c, d);
    S1(a, b, c, d);
    LinearTransformAndKey(k + 8, a, b, c, d);
    S2(a, b, c, d);
    LinearTransformAndKey(k + 12, a, b, c, d);
    S3(a, b, c, d);
    LinearTransformAndKey(k + 16, a, b, c, d);
    S4(a, b, c, d);
    LinearTransformAndKey(k + 20, a, b, c, d);
    S5(a, b, c, d);
    LinearTransformAndKey(k + 24, a, b, c, d);
    S6(a, b, c, d);
    LinearTransformAndKey(k + 28, a, b, c, d);
    S7(a, b, c, d);
    if constexpr (Last) {
        KeyXor(k + 32, a, b, c, d);
    } else {
        LinearTransformAndKey(k + 32, a, b, c, d);
    }
}

// 32 rounds in four passes, written out: a chain of dependent operations gains from straight code.
template <class W>
SERPENT_INLINE void EncryptRounds(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    KeyXor(k, a, b, c, d);
    EncryptPass<false>(k, a, b, c, d);
    EncryptPass<false>(k + 32, a, b, c, d);
    EncryptPass<false>(k + 64, a, b, c, d);
    EncryptPass<true>(k + 96, a, b, c, d);
}

template <class W>
SERPENT_INLINE void DecryptRounds(const uint32_t* k, W& a, W& b, W& c, W& d)
{
    KeyXor(k + 128, a, b, c, d);
    for (size_t pass = 4; pass-- > 0;) {
        const uint32_t* kp = k + 32 * pass;
        if (pass < 3) {
            InverseLinearTransform(a, b, c, d);
        }
        InvS7(a, b, c, d);
        KeyXor(kp + 28, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS6(a, b, c, d);
        KeyXor(kp + 24, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS5(a, b, c, d);
        KeyXor(kp + 20, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS4(a, b, c, d);
        KeyXor(kp + 16, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS3(a, b, c, d);
        KeyXor(kp + 12, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS2(a, b, c, d);
        KeyXor(kp + 8, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS1(a, b, c, d);
        KeyXor(kp + 4, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS0(a, b, c, d);
        KeyXor(kp, a, b, c, d);
    }
}

// Blocks in the lanes of a vector W of Lanes words: word j of block i goes to lane i of the j-th
// vector. With a chain (CBC decryption) each plaintext is xored with the ciphertext before it, the
// first with the chain, and the chain ends as the last ciphertext; the whole group is read before
// anything is written, so in == out works.
template <Direction Dir, class W, size_t Lanes>
SERPENT_INLINE void RunLanes(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t groups, uint8_t* chain)
{
    uint32_t words[4][Lanes];
    uint32_t result[4][Lanes];
    for (size_t g = 0; g < groups; ++g, in += 16 * Lanes, out += 16 * Lanes) {
        for (size_t i = 0; i < Lanes; ++i) {
            for (size_t j = 0; j < 4; ++j) {
                words[j][i] = LoadLe32(in + 16 * i + 4 * j);
            }
        }
        W a;
        W b;
        W c;
        W d;
        std::memcpy(&a, words[0], sizeof a);
        std::memcpy(&b, words[1], sizeof b);
        std::memcpy(&c, words[2], sizeof c);
        std::memcpy(&d, words[3], sizeof d);
        if constexpr (Dir == Direction::Encrypt) {
            EncryptRounds(k, a, b, c, d);
        } else {
            DecryptRounds(k, a, b, c, d);
        }
        std::memcpy(result[0], &a, sizeof a);
        std::memcpy(result[1], &b, sizeof b);
        std::memcpy(result[2], &c, sizeof c);
        std::memcpy(result[3], &d, sizeof d);
        for (size_t i = 0; i < Lanes; ++i) {
            for (size_t j = 0; j < 4; ++j) {
                uint32_t w = result[j][i];
                if (chain != nullptr) {
                    w ^= i == 0 ? LoadLe32(chain + 4 * j) : words[j][i - 1];
                }
                StoreLe32(out + 16 * i + 4 * j, w);
            }
        }
        if (chain != nullptr) {
            for (size_t j = 0; j < 4; ++j) {
                StoreLe32(chain + 4 * j, words[j][Lanes - 1]);
            }
        }
    }
    // The lanes held plain text or key stream.
    SecureFillObject(words, 0);
    SecureFillObject(result, 0);
}

// The whole groups of Lanes blocks among blocks, on vectors W; returns how many blocks they were.
template <class W, size_t Lanes>
SERPENT_INLINE size_t RunGroupsOf(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                                  uint8_t* chain)
{
    const size_t groups = blocks / Lanes;
    if (dir == Direction::Encrypt) {
        RunLanes<Direction::Encrypt, W, Lanes>(k, in, out, groups, chain);
    } else {
        RunLanes<Direction::Decrypt, W, Lanes>(k, in, out, groups, chain);
    }
    return groups * Lanes;
}

} // namespace sealwick::serpent_kernels
