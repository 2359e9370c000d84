// Serpent on AVX2: eight blocks to a vector, one per 32-bit lane, on the two-input circuits.
#include "serpent_kernels.h"

#include "serpent_rounds.h"

#if defined(SEALWICK_X86)

namespace sealwick::serpent_kernels {

[[gnu::target("avx2")]] size_t RunAvx2(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks,
                                       uint8_t* chain)
{
    using Lanes8 = uint32_t __attribute__((vector_size(32)));
    return RunGroupsOf<Lanes8, 8>(dir, k, in, out, blocks, chain);
}

} // namespace sealwick::serpent_kernels

#endif
