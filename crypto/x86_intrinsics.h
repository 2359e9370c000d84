// The x86 vector intrinsics for the kernels that pick their instruction set at run time.
// SEALWICK_X86 is defined where they exist.
#pragma once

#if defined(__x86_64__)
#define SEALWICK_X86 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some intrinsics from a self-initialised "undefined" register, which
// -W(maybe-)uninitialized reports inside the header (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif
