// MARS's wide kernel, in a file of its own: the entry point for mars.cpp, which calls it only on a
// processor that runs it (KernelTable<MarsKernel>).
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::mars_kernels {

// Decrypts the whole groups of 16 among blocks, from in to out, on the 512-word S-box and the 40 subkeys
// k; with a chain, CBC decryption, the chain starting as the ciphertext before the first block and
// ending as the last one done. in == out allowed. Returns how many blocks it did.
size_t DecryptAvx512(const uint32_t* sbox, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain);

// Encrypts the whole groups of 16 among independent blocks, from in to out: the lanes of a multi-chain
// CBC encryption. in == out allowed. Returns how many blocks it did.
size_t EncryptAvx512(const uint32_t* sbox, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks);

} // namespace sealwick::mars_kernels

#endif
