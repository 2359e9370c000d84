// Blowfish's wide kernel, in a file of its own: the entry point for blowfish.cpp, which calls it only on
// a processor that runs it (KernelTable<BlowfishKernel>).
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::blowfish_kernels {

// The whole groups of 64 among blocks (8 bytes each), from in to out, on the S-boxes split into bytes
// (Blowfish::SBoxBytes) and the P-array p, read backwards when decrypting; with a chain, CBC decryption,
// the chain starting as the ciphertext before the first block and ending as the last one done. in == out
// allowed. Returns how many blocks it did.
size_t RunAvx512Vbmi(const uint8_t* boxes, const uint32_t* p, bool decrypting, const uint8_t* in, uint8_t* out,
                     size_t blocks, uint8_t* chain);

} // namespace sealwick::blowfish_kernels

#endif
