// Opening a self-extracting program as a decryption input, without running it: the encrypted file
// it carries lies behind its stub and name field, where the stub would read it.
//
// Nothing in a program says which stub it was built with, so each stub length this tool's builds
// have had is tried. A guessed offset is never trusted on its own: the name field there must hold a
// name as the builder writes it, and the payload's CheckBlock must verify under the pass phrase
// with that stub's cipher.
#pragma once

#include "detect.h"
#include "filecrypt.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sealwick {

// A stub length a program may have been built with, and the cipher of the stub of that length.
struct SfxLayout {
    uint64_t stubLength;
    std::string_view algorithm; // "Blowfish" or "Twofish"
};

// The Linux, Windows and classic stubs of both ciphers.
[[nodiscard]] std::span<const SfxLayout> KnownSfxLayouts();

// A layout whose name field holds a usable name.
struct CarriedName {
    SfxLayout layout;
    std::string restoredName; // the carried PayloadName without ".dpa"
};

// The layouts of the open file whose name field holds a name the builder could have written (a
// plain file name ending in ".dpa", without control characters, only spaces after it) with at
// least a CheckBlock of payload behind it; in KnownSfxLayouts' order. Empty for anything else: a
// file that is no program, or one whose name field would lead out of the folder. Nothing is
// decrypted, so this says only that the file looks like a program. Throws FileIoError when a read
// fails.
[[nodiscard]] std::vector<CarriedName> FindCarriedNames(int fd, const std::string& path);

struct CarriedFile {
    CarriedName name;
    uint64_t payloadOffset = 0;
    StoredCheckBlock stored{};
    size_t candidate = 0; // the index of the pass-phrase bytes that open it
};

// The first of names whose payload's CheckBlock its stub's cipher verifies under one of the
// candidates; only, when not empty, is the one cipher allowed. On success the file stands right
// behind that CheckBlock, ready for DecryptOpened; nullopt when none verifies.
[[nodiscard]] std::optional<CarriedFile> FindCarriedFile(int fd, const std::string& path,
                                                         std::span<const CarriedName> names,
                                                         const PassphraseCandidates& candidates,
                                                         std::string_view only = {});

} // namespace sealwick
