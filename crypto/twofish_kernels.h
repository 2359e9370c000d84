// Twofish's wide kernel, in a file of its own: the entry point for twofish.cpp, which calls it only on a
// processor that runs it (KernelTable<TwofishKernel>).
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::twofish_kernels {

// Decrypts the whole groups of 16 among blocks, from in to out, on the keyed tables s (Twofish's
// KeyedSBoxes layout) and the 40 subkeys k; with a chain, CBC decryption, the chain starting as the
// ciphertext before the first block and ending as the last one done. in == out allowed. Returns how many
// blocks it did.
size_t DecryptAvx512(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain);

// The same on AVX2, eight blocks to a register: the whole groups of 8 among blocks.
size_t DecryptAvx2(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                   uint8_t* chain);

// Encrypts the whole groups of 16 (AVX-512) or 8 (AVX2) among independent blocks, from in to out, on
// the same tables: the lanes of a multi-chain CBC encryption. in == out allowed. Returns how many
// blocks it did.
size_t EncryptAvx512(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks);
size_t EncryptAvx2(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks);
// Encryption of the whole groups of 64 on the byte-plane kernel below.
size_t EncryptAvx512Vbmi(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks);
// The same on AVX-512 VBMI and GFNI, the keyed tables held in registers as byte boxes instead of gathered.
size_t DecryptAvx512Vbmi(const uint32_t* s, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                         uint8_t* chain);

} // namespace sealwick::twofish_kernels

#endif
