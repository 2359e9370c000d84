// Algorithm identifiers. Fixed per class, never written into a file.
#pragma once

#include <cstdint>

namespace sealwick {

inline constexpr int32_t IdSha1 = 2;
inline constexpr int32_t IdRc6 = 4;
inline constexpr int32_t IdBlowfish = 5;
inline constexpr int32_t IdTwofish = 6;
inline constexpr int32_t IdRijndael = 9;
inline constexpr int32_t IdMars = 13;
inline constexpr int32_t IdCast256 = 15;
inline constexpr int32_t IdTripleDes = 24;
inline constexpr int32_t IdSerpent = 26;

} // namespace sealwick
