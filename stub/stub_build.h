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

// The version both window captions end in. The Blowfish build's caption is a fixed interface text,
// so this stays as it is, apart from the tool's release (the project's VERSION) and from the mail
// subject's own version (MailLinkAddress).
#define SEALWICK_STUB_CAPTION_VERSION "1.0"

namespace sealwick::stub {

#if defined(SEALWICK_STUB_TWOFISH)
using StubCipher = Twofish;
inline constexpr std::string_view StubCaption = "SEALWICK SFX (TWOFISH) " SEALWICK_STUB_CAPTION_VERSION;
inline constexpr std::string_view StubCipherName = "Twofish";
#if defined(_WIN32)
inline constexpr uint64_t StubLength = WindowsTwofishStubLength;
#else
inline constexpr uint64_t StubLength = TwofishStubLength;
#endif
#else
using StubCipher = Blowfish;
inline constexpr std::string_view StubCaption = "SEALWICK SFX (BLOWFISH) " SEALWICK_STUB_CAPTION_VERSION;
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
