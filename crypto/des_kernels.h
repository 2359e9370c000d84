// Triple DES's wide kernel, in a file of its own: the entry point for des.cpp, which calls it only on a
// processor that runs it (KernelTable<DesKernel>).
#pragma once

#include "des.h"
#include "x86_intrinsics.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(SEALWICK_X86)

namespace sealwick::des_kernels {

// Decryption with the three schedules of the whole groups of sixteen among blocks (8 bytes each), from in
// to out; with a chain, CBC, the chain starting as the ciphertext before the first block and ending as the
// last one done. in == out allowed. Returns how many blocks it did.
size_t DecryptAvx512(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in, uint8_t* out, size_t blocks,
                     uint8_t* chain);

// Encryption (E-D-E) of the whole groups of sixteen among independent blocks, from in to out: the lanes
// of a multi-chain CBC encryption. in == out allowed. Returns how many blocks it did.
size_t EncryptAvx512(const std::array<CustomDes::DesSchedule, 3>& ks, const uint8_t* in, uint8_t* out, size_t blocks);

} // namespace sealwick::des_kernels

#endif
