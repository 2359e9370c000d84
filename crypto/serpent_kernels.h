// Serpent's wide kernels, one file per instruction set: entry points for serpent.cpp, which calls each
// only on a processor that runs it (KernelTable<SerpentKernel>; EncryptCbcBmi where Cpu() has BMI1).
#pragma once

#include "x86_intrinsics.h"

#include <cstddef>
#include <cstdint>

namespace sealwick::serpent_kernels {

enum class Direction : uint8_t { Encrypt, Decrypt };

#if defined(SEALWICK_X86)

// The whole groups among blocks that the kernel's lanes take, from in to out; with a chain, CBC
// decryption, the chain starting as the ciphertext before the first block and ending as the last one
// done. in == out allowed. Each returns how many blocks it did.
size_t RunSse2(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain);
size_t RunAvx2(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain);
size_t RunAvx512(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain);

// CBC encryption of whole blocks on BMI1.
void EncryptCbcBmi(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain);

#endif

} // namespace sealwick::serpent_kernels
