// Serpent on SSE2: four blocks to a vector, one per 32-bit lane, on the two-input circuits.
#include "serpent_kernels.h"

#include "serpent_rounds.h"

#if defined(SEALWICK_X86)

namespace sealwick::serpent_kernels {

// SSE2 is part of x86-64, so this kernel needs no target of its own.
size_t RunSse2(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    using Lanes4 = uint32_t __attribute__((vector_size(16)));
    return RunGroupsOf<Lanes4, 4>(dir, k, in, out, blocks, chain);
}

} // namespace sealwick::serpent_kernels

#endif
