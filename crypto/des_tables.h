// The DES tables that both the scalar rounds and the AVX-512 kernel are built from, evaluated by the
// compiler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sealwick::des_tables {

// FIPS 46-3 numbers bits from 1 at the most significant end of a block or key; so do these tables.
// clang-format off
// The permutation P of the cipher function f (FIPS 46-3, "The Cipher Function f").
constexpr std::array<uint8_t, 32> PermutationP = {
    16,  7, 20, 21, 29, 12, 28, 17,  1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9, 19, 13, 30,  6, 22, 11,  4, 25,
};

// The selection functions S1..S8 as printed in FIPS 46-3: row (first and last input bit) 0..3, then
// column (the middle four input bits) 0..15.
constexpr std::array<std::array<uint8_t, 64>, 8> SelectionFunctions = {{
    {{14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
       0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
       4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
      15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13}},
    {{15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
       3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
       0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
      13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9}},
    {{10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
      13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
      13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
       1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12}},
    {{ 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
      13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
      10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
       3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14}},
    {{ 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
      14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
       4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
      11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3}},
    {{12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
      10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
       9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
       4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13}},
    {{ 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
      13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
       1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
       6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12}},
    {{13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
       1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
       7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
       2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11}},
}};

// clang-format on

// Inside the rounds a 32-bit half keeps the standard's bit j (1..32) at word bit (j + 2) mod 32. Then
// the six bits feeding S-boxes 1, 3, 5, 7 (E's output, which repeats neighbouring bits) sit in place at
// word bits 2-7, 10-15, 18-23, 26-31, and those feeding S-boxes 2, 4, 6, 8 at 6-11, 14-19, 22-27 and
// 30-31 with 0-3: the E expansion costs nothing.
constexpr uint32_t HalfBit(size_t j)
{
    return uint32_t{1} << ((j + 2) % 32);
}

// DesSPTables[k][x]: S-box k+1 of FIPS 46-3 on the input whose first bit is bit 0 of x and whose sixth
// bit is bit 5 of x, passed through P and laid out as a half.
constexpr auto DesSPTables = [] {
    std::array<std::array<uint32_t, 64>, 8> tables{};
    for (size_t k = 0; k < 8; ++k) {
        for (size_t x = 0; x < 64; ++x) {
            const size_t row = ((x & 1) << 1) | ((x >> 5) & 1);
            const size_t column =
                (((x >> 1) & 1) << 3) | (((x >> 2) & 1) << 2) | (((x >> 3) & 1) << 1) | ((x >> 4) & 1);
            const unsigned s = SelectionFunctions[k][16 * row + column];
            uint32_t word = 0;
            // Output bit j of P is bit PermutationP[j - 1] of the S layer, whose bits 4k+1..4k+4 are
            // this S-box's output, most significant first.
            for (size_t j = 1; j <= 32; ++j) {
                const size_t source = PermutationP[j - 1] - 1u;
                if (source / 4 == k && ((s >> (3 - source % 4)) & 1) != 0) {
                    word |= HalfBit(j);
                }
            }
            tables[k][x] = word;
        }
    }
    return tables;
}();

} // namespace sealwick::des_tables
