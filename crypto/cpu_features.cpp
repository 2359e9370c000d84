#include "cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace sealwick {

namespace {

#if defined(__x86_64__)

constexpr bool Bit(unsigned word, unsigned bit)
{
    return ((word >> bit) & 1U) != 0;
}

// From CPUID and XGETBV directly rather than __builtin_cpu_supports: not every compiler's list knows
// VAES or VBMI, and one reader keeps the operating-system checks in one place.
CpuFeatures Detect()
{
    CpuFeatures f;
    f.sse2 = true;
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) {
        return f;
    }
    // "AuthenticAMD" in EBX, EDX, ECX.
    const bool amd = b == 0x68747541 && d == 0x69746E65 && c == 0x444D4163;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return f;
    }
    f.aesNi = Bit(c, 25) && Bit(c, 19); // AES, SSE4.1
    const bool osXsave = Bit(c, 27);
    const bool avx = Bit(c, 28);
    unsigned xcr0 = 0;
    if (osXsave) {
        unsigned xcr0High = 0;
        __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0U));
    }
    // XCR0 bits 1 and 2: SSE and AVX state; bits 5 to 7: the opmask and the two halves of the
    // 512-bit state.
    const bool osAvx = avx && (xcr0 & 0x06) == 0x06;
    const bool osAvx512 = avx && (xcr0 & 0xE6) == 0xE6;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return f;
    }
    f.bmi1 = Bit(b, 3);
    f.fastBextr = f.bmi1 && amd;
    f.avx2 = osAvx && Bit(b, 5);
    f.avx512f = osAvx512 && Bit(b, 16);
    f.avx512bw = f.avx512f && Bit(b, 30);
    f.avx512vbmi = f.avx512f && Bit(c, 1);
    f.gfni = f.avx512f && Bit(c, 8);
    f.vaes = osAvx && Bit(c, 9);
    return f;
}

#else

CpuFeatures Detect()
{
    return {};
}

#endif

} // namespace

const CpuFeatures& Cpu() noexcept
{
    static const CpuFeatures features = Detect();
    return features;
}

} // namespace sealwick
