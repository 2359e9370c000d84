// Block loops for the 128-bit ciphers whose rounds work on four little-endian words (RC6, MARS).
// Each unit keeps its own rounds; these templates only load and store the words, carry the CBC chain
// and split a run into groups of blocks in flight. They inline completely, so the words stay in
// registers from block to block.
#pragma once

#include "bytes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace sealwick::word_blocks {

// One block through EncryptWords(keys, a, b, c, d); in == out allowed.
template <auto EncryptWords>
[[gnu::always_inline]] inline void EncryptBlock(const uint32_t* keys, const uint8_t* in, uint8_t* out)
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
template <auto EncryptWords>
[[gnu::always_inline]] inline void EncryptCbc(const uint32_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                                              uint8_t* chain)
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

} // namespace sealwick::word_blocks
