// The constants of the self-extracting layout, shared by the builder and both stub builds.
//
// Each stub file is padded with zero bytes to exactly its StubLength by the build, which fails when
// the stripped program outgrows it (stub/pad_stub.cmake reads the two lengths from this file).
// The padding is what lets the builder write the name field at a fixed offset without reading the
// stub, and lets the stub find it in its own file without any length stored in the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sealwick {

inline constexpr size_t SfxNameFieldBytes = 200;

// A fully static stub (C library, FLTK, X client code, fontconfig and FreeType) takes about 4.4 MiB
// stripped; the rest is room for compilers, build types and library updates that make it larger.
inline constexpr uint64_t BlowfishStubLength = 6291456; // 6 MiB
inline constexpr uint64_t TwofishStubLength = 6291456;  // 6 MiB

// The Windows stubs (a static mingw-w64 program with a bare Win32 face) are far smaller.
inline constexpr uint64_t WindowsBlowfishStubLength = 2097152; // 2 MiB
inline constexpr uint64_t WindowsTwofishStubLength = 2097152;  // 2 MiB

// The StubLength values the self-extracting layout itself names (0xDA00 and 0xCE00, the sizes of the
// small Win32 stubs it was laid out for). The stubs built here are padded to the lengths above instead,
// as the layout lets a build choose; a program laid out with these is opened as an input all the same.
inline constexpr uint64_t FormatBlowfishStubLength = 55808;
inline constexpr uint64_t FormatTwofishStubLength = 52736;

[[nodiscard]] constexpr uint64_t PayloadOffsetFor(uint64_t stubLength)
{
    return stubLength + SfxNameFieldBytes;
}

} // namespace sealwick
