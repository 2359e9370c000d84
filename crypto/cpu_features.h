// What the processor and the operating system let this process run, read once from CPUID and XGETBV.
// Every kernel choice asks here, so all ciphers agree on what "has AVX-512" means.
#pragma once

namespace sealwick {

struct CpuFeatures {
    bool sse2 = false; // part of x86-64, so set wherever CPUID is read
    bool bmi1 = false;
    // BEXTR in one micro-op, as on AMD's Zen cores; Intel's takes two, and a shift and a zero-extension
    // then beat it on a latency-bound path.
    bool fastBextr = false;
    bool aesNi = false; // AES-NI with SSE4.1, which the AES-NI code also uses
    // The vector extensions below count only when the operating system saves their registers on a
    // context switch (XCR0): a processor that has AVX-512 under a system that does not save the 512-bit
    // state must not run it.
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
    bool gfni = false; // with AVX-512 enabled: the EVEX forms of the GF(2^8) affine and multiply instructions
    bool vaes = false; // the VEX/EVEX forms of AESENC/AESDEC, usable at the widths enabled above
};

// All false off x86-64.
[[nodiscard]] const CpuFeatures& Cpu() noexcept;

} // namespace sealwick
