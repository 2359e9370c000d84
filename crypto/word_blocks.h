// Block loops for the 128-bit ciphers whose rounds work on four little-endian words (RC6, MARS, Twofish).
// Each unit keeps its own rounds; these templates only load and store the words, carry the CBC chain,
// walk the blocks of a group in flight and split a run into such groups. They inline completely, so
// the words stay in registers from block to block.
#pragma once

#include "bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace sealwick::word_blocks {

// One block through EncryptWords(keys, a, b, c, d); in == out allowed. keys is whatever the rounds
// take: a pointer to the subkeys, or a small struct of pointers.
template <auto EncryptWords, class Keys>
[[gnu::always_inline]] inline void EncryptBlock(Keys keys, const uint8_t* in, uint8_t* out)
{
    uint32_t a = LoadLe32(in);
    uint32_t b = LoadLe32(in + 4);
    uint32_t c = LoadLe32(in + 8);
    uint32_t d = LoadLe32(in + 12);
    EncryptWords(keys, a, b, c, d);
    StoreLe32(out, a);
    StoreLe32(out + 4, b);
    StoreLe32(out + 8, c);
    StoreLe32(out + 12, d);
}

// CBC encryption of whole blocks. Each block waits for the one before, so the chain stays in the
// four words throughout and goes back to memory once, at the end.
template <auto EncryptWords, class Keys>
[[gnu::always_inline]] inline void EncryptCbc(Keys keys, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    uint32_t a = LoadLe32(chain);
    uint32_t b = LoadLe32(chain + 4);
    uint32_t c = LoadLe32(chain + 8);
    uint32_t d = LoadLe32(chain + 12);
    for (size_t i = 0; i < blocks; ++i) {
        a ^= LoadLe32(in + 16 * i);
        b ^= LoadLe32(in + 16 * i + 4);
        c ^= LoadLe32(in + 16 * i + 8);
        d ^= LoadLe32(in + 16 * i + 12);
        EncryptWords(keys, a, b, c, d);
        StoreLe32(out + 16 * i, a);
        StoreLe32(out + 16 * i + 4, b);
        StoreLe32(out + 16 * i + 8, c);
        StoreLe32(out + 16 * i + 12, d);
    }
    StoreLe32(chain, a);
    StoreLe32(chain + 4, b);
    StoreLe32(chain + 8, c);
    StoreLe32(chain + 12, d);
}

// Runs group(width, in, out) over the blocks: Lanes at a time, then the rest one by one. width is a
// std::integral_constant, so each group's code is built for its number of blocks.
template <size_t Lanes, class Group>
[[gnu::always_inline]] inline void InGroups(const uint8_t* in, uint8_t* out, size_t blocks, Group&& group)
{
    size_t i = 0;
    for (; i + Lanes <= blocks; i += Lanes) {
        group(std::integral_constant<size_t, Lanes>{}, in + 16 * i, out + 16 * i);
    }
    for (; i < blocks; ++i) {
        group(std::integral_constant<size_t, 1>{}, in + 16 * i, out + 16 * i);
    }
}

// Runs body(0), ..., body(N - 1) written out rather than as a loop, so that every index is a constant
// and the blocks' words stay in registers.
template <size_t N, class Body>
[[gnu::always_inline]] inline void ForEachLane(Body&& body)
{
    [&]<size_t... L>(std::index_sequence<L...>)
    {
        (body(L), ...);
    }
    (std::make_index_sequence<N>{});
}

// Stores N decrypted blocks, the words of block l in lane l of a, b, c, d. In CBC each is first xored
// with the ciphertext block before it, block 0 with the chain and the others from saved (the group's
// input, copied before anything was written, as in and out may be one buffer), and the chain becomes
// the group's last ciphertext block.
template <size_t N, bool Cbc>
[[gnu::always_inline]] inline void StoreDecrypted(uint32_t (&a)[N], uint32_t (&b)[N], uint32_t (&c)[N],
                                                  uint32_t (&d)[N], const uint8_t* saved, uint8_t* out, uint8_t* chain)
{
    ForEachLane<N>([&](size_t l) {
        if constexpr (Cbc) {
            const uint8_t* previous = l == 0 ? chain : saved + 16 * (l - 1);
            a[l] ^= LoadLe32(previous);
            b[l] ^= LoadLe32(previous + 4);
            c[l] ^= LoadLe32(previous + 8);
            d[l] ^= LoadLe32(previous + 12);
        }
        StoreLe32(out + 16 * l, a[l]);
        StoreLe32(out + 16 * l + 4, b[l]);
        StoreLe32(out + 16 * l + 8, c[l]);
        StoreLe32(out + 16 * l + 12, d[l]);
    });
    if constexpr (Cbc) {
        std::memcpy(chain, saved + 16 * (N - 1), 16);
    }
}

} // namespace sealwick::word_blocks
