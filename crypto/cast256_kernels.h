// CAST-256's wide kernel, in a file of its own: the entry point for cast256.cpp, which calls it only on a
// processor that runs it (KernelTable<Cast256Kernel>).
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::cast256_kernels {

// Decrypts the whole groups of 16 among blocks, from in to out, on the S-boxes S1..S4 (256 words each,
// one after another) and the rotation and masking subkeys kr and km (48 each); with a chain, CBC
// decryption, the chain starting as the ciphertext before the first block and ending as the last one
// done. in == out allowed. Returns how many blocks it did.
size_t DecryptAvx512(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                     size_t blocks, uint8_t* chain);

// The same on AVX2, eight blocks to a register: the whole groups of 8 among blocks.
size_t DecryptAvx2(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                   size_t blocks, uint8_t* chain);

// Encrypts the whole groups of independent blocks the same lanes take (16 or 8), from in to out: the
// lanes of a multi-chain CBC encryption. in == out allowed. Each returns how many blocks it did.
size_t EncryptAvx512(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                     size_t blocks);
size_t EncryptAvx2(const uint32_t* sboxes, const uint32_t* kr, const uint32_t* km, const uint8_t* in, uint8_t* out,
                   size_t blocks);

} // namespace sealwick::cast256_kernels

#endif
