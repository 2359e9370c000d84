// What one stub build is, on every system it is built for: the cipher chosen at compile time
// (SEALWICK_STUB_TWOFISH), its caption and the StubLength of its system.
#pragma once

#include "sfx_layout.h"
#include "stub_logic.h"

#include <memory>

#if defined(SEALWICK_STUB_TWOFISH)
#include "twofish.h"
#else
#include "blowfish.h"
#endif

namespace sealwick::stub {

#if defined(SEALWICK_STUB_TWOFISH)
using StubCipher = Twofish;
inline constexpr std::string_view StubCaption = "SEALWICK SFX (TWOFISH) 1.0";
inline constexpr std::string_view StubCipherName = "Twofish";
#if defined(_WIN32)
inline constexpr uint64_t StubLength = WindowsTwofishStubLength;
#else
inline constexpr uint64_t StubLength = TwofishStubLength;
#endif
#else
using StubCipher = Blowfish;
inline constexpr std::string_view StubCaption = "SEALWICK SFX (BLOWFISH) 1.0";
inline constexpr std::string_view StubCipherName = "Blowfish";
#if defined(_WIN32)
inline constexpr uint64_t StubLength = WindowsBlowfishStubLength;
#else
inline constexpr uint64_t StubLength = BlowfishStubLength;
#endif
#endif

// A new cipher object for every Decrypt command.
inline std::unique_ptr<BlockCipher> MakeStubCipher()
{
    return std::make_unique<StubCipher>();
}

inline constexpr StubBuild ThisBuild{StubCaption, StubCipherName, PayloadOffsetFor(StubLength), MakeStubCipher};

} // namespace sealwick::stub
