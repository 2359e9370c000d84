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
#include "sfx.h"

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

// The Linux and Windows stubs of both ciphers, and the layout's own stub lengths.
[[nodiscard]] std::span<const SfxLayout> KnownSfxLayouts();

// The name a program's field carries when it is laid out as the builder lays it out (a PayloadName
// ending in ".dpa", only spaces after it), without ".dpa"; nullopt otherwise. The offset of a field is
// a guess, so the whole field has to look right. The name itself is not judged: a program whose name no
// stub would restore is still a program, told apart from a wrong pass phrase (IsCarriedFileName).
[[nodiscard]] std::optional<std::string> CarriedNameInField(const SfxNameField& field);

// The index of the first candidate under which the layout's stub cipher opens the payload's stored
// CheckBlock; only, when not empty, is the one cipher allowed. nullopt when none does.
[[nodiscard]] std::optional<size_t> CarriedPayloadOpens(const SfxLayout& layout, const StoredCheckBlock& stored,
                                                        const PassphraseCandidates& candidates,
                                                        std::string_view only = {});

// A layout whose name field holds a usable name.
struct CarriedName {
    SfxLayout layout;
    std::string restoredName; // the carried PayloadName without ".dpa"; may break IsCarriedFileName
};

// The layouts of the open file whose name field holds a name as the builder lays it out (a
// PayloadName ending in ".dpa", only spaces after it) with at least a CheckBlock of payload behind
// it; in KnownSfxLayouts' order. Empty for a file that is no program. Whether the name may be
// restored is the stubs' rule, IsCarriedFileName, for the caller to apply where it takes the name:
// a program whose name breaks it is still told apart from a wrong pass phrase. Nothing is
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

// Whether a file's first bytes are those of a program a stub could have started: an ELF file (the
// Linux stubs) or an MZ one (the Windows stubs and the layout's own lengths).
[[nodiscard]] bool StartsLikeProgram(std::span<const uint8_t> first);

// FindCarriedNames and FindCarriedFile on a stream that can only be read forward, from position
// consumed on: it is read on to each stub length in turn, what lies between is read and dropped, so
// memory stays bounded however long the stub. names gets every layout whose field looks right, as
// FindCarriedNames gives them. On success the stream stands right behind the payload's CheckBlock,
// ready for DecryptOpened; otherwise what was read is gone. Throws FileIoError when a read fails.
[[nodiscard]] std::optional<CarriedFile> FindCarriedOnStream(int fd, const std::string& path, uint64_t consumed,
                                                             std::vector<CarriedName>& names,
                                                             const PassphraseCandidates& candidates,
                                                             std::string_view only = {});

} // namespace sealwick
