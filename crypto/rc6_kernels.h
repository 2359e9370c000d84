// RC6's wide kernels, one file per instruction set: entry points for rc6.cpp, which calls each only on a
// processor that runs it (KernelTable<Rc6Kernel>).
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::rc6_kernels {

// Decrypts the whole groups among blocks that the kernel's lanes take (8 blocks for AVX2, 16 for
// AVX-512), from in to out, on the 44 round keys s; with a chain, CBC decryption, the chain starting as
// the ciphertext before the first block and ending as the last one done. in == out allowed. Each
// returns how many blocks it did.
size_t DecryptAvx2(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain);
size_t DecryptAvx512(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain);

// Encrypts the whole groups of independent blocks the same lanes take, from in to out: the lanes of a
// multi-chain CBC encryption. in == out allowed. Each returns how many blocks it did.
size_t EncryptAvx2(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks);
size_t EncryptAvx512(const uint32_t* s, const uint8_t* in, uint8_t* out, size_t blocks);

} // namespace sealwick::rc6_kernels

#endif
