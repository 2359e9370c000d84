// Serpent's CBC encryption on BMI1: one block at a time on 32-bit words, every block waiting for the
// one before, with andn making the circuits' x & ~y one instruction instead of two, which shortens the
// chain each block waits on.
#include "serpent_kernels.h"

#include "serpent_rounds.h"
#include "word_blocks.h"

#if defined(SEALWICK_X86)

namespace sealwick::serpent_kernels {

[[gnu::target("bmi")]] void EncryptCbcBmi(const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                                          uint8_t* chain)
{
    word_blocks::EncryptCbc<EncryptRounds<uint32_t>>(k, in, out, blocks, chain);
}

} // namespace sealwick::serpent_kernels

#endif
