/*
 * Finds an encrypted file inside a self-extracting program by trying the known stub lengths: the
 * name field behind the stub must look right, then the CheckBlock behind that must open under a
 * pass-phrase candidate. A regular file takes two calls, FindCarriedNames and then FindCarriedFile
 * on its result; both read by offset, so the descriptor moves only on success. FindCarriedOnStream
 * makes both tests in one forward pass, for input that cannot seek.
 */
#include "carried.h"

#include "file_io.h"
#include "sfx.h"
#include "sfx_layout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sealwick {

namespace {

// Reads exactly count bytes at offset, or returns false at the end of the file.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t count, const std::string& path)
{
    // ReadFullAt retries interrupted reads and throws on errors, so a short count can only mean
    // the end of the file.
    return ReadFullAt(fd, offset, data, count, path) == count;
}

} // namespace

std::vector<CarriedName> FindCarriedNames(int fd, const std::string& path)
{
    std::vector<CarriedName> names;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return names;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    for (const SfxLayout& layout : KnownSfxLayouts()) {
        // The length is added on this side because the sizes are unsigned: subtracting it from a
        // small size would wrap around and let a short file through.
        if (size < PayloadOffsetFor(layout.stubLength) + CheckBlockBytes) {
            continue;
        }
        SfxNameField field{};
        if (!ReadAt(fd, layout.stubLength, field.data(), field.size(), path)) {
            continue;
        }
        if (std::optional<std::string> restored = CarriedNameInField(field)) {
            names.push_back({layout, std::move(*restored)});
        }
    }
    return names;
}

std::optional<CarriedFile> FindCarriedFile(int fd, const std::string& path, std::span<const CarriedName> names,
                                           const PassphraseCandidates& candidates, std::string_view only)
{
    for (const CarriedName& name : names) {
        CarriedFile found{name, PayloadOffsetFor(name.layout.stubLength)};
        if (!ReadAt(fd, found.payloadOffset, found.stored.data(), found.stored.size(), path)) {
            continue;
        }
        if (const std::optional<size_t> candidate = CarriedPayloadOpens(name.layout, found.stored, candidates, only)) {
            found.candidate = *candidate;
            // The reads by offset left the position alone, so it has to be set here for the
            // decryption that goes on from this descriptor.
            if (::lseek(fd, static_cast<off_t>(found.payloadOffset + CheckBlockBytes), SEEK_SET) < 0) {
                ThrowIoError("cannot read", path, errno);
            }
            return found;
        }
    }
    return std::nullopt;
}

bool StartsLikeProgram(std::span<const uint8_t> first)
{
    const auto startsWith = [first](std::string_view magic) {
        return first.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), first.begin(),
                          [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
    };
    // The literal is split because a hex escape takes every hex digit that follows, and the E
    // would count as one.
    return startsWith("\x7f"
                      "ELF") ||
           startsWith("MZ");
}

std::optional<CarriedFile> FindCarriedOnStream(int fd, const std::string& path, uint64_t consumed,
                                               std::vector<CarriedName>& names, const PassphraseCandidates& candidates,
                                               std::string_view only)
{
    // A stream cannot go back, so the layouts are taken by rising stub length; the stable sort
    // keeps KnownSfxLayouts' order among equal lengths.
    std::vector<SfxLayout> layouts(KnownSfxLayouts().begin(), KnownSfxLayouts().end());
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const SfxLayout& a, const SfxLayout& b) { return a.stubLength < b.stubLength; });
    std::vector<uint8_t> dropped(size_t{1} << 16);
    // The name field and the CheckBlock behind it, read once for every layout of one stub length.
    std::array<uint8_t, SfxNameFieldBytes + CheckBlockBytes> window{};
    std::optional<uint64_t> windowAt;
    for (const SfxLayout& layout : layouts) {
        // An empty windowAt equals no length, so the first layout always gets past this test. A
        // further layout of the same length reuses the window, since its bytes are gone from the
        // stream.
        if (windowAt != layout.stubLength) {
            if (consumed > layout.stubLength) {
                continue; // the stream has passed it; no two stub lengths are that close
            }
            while (consumed < layout.stubLength) {
                // Never reads past the stub's end: from 4 consumed to a length of 150000 the reads
                // are 65536, 65536 and 18924 bytes.
                const size_t want =
                    static_cast<size_t>(std::min<uint64_t>(dropped.size(), layout.stubLength - consumed));
                const size_t got = ReadFull(fd, dropped.data(), want, path);
                consumed += got;
                if (got < want) {
                    // The stream has ended, and the layouts still to come are no shorter, so the
                    // whole search stops.
                    return std::nullopt;
                }
            }
            const size_t got = ReadFull(fd, window.data(), window.size(), path);
            consumed += got;
            if (got < window.size()) {
                return std::nullopt;
            }
            windowAt = layout.stubLength;
        }
        SfxNameField field{};
        std::copy_n(window.begin(), field.size(), field.begin());
        std::optional<std::string> restored = CarriedNameInField(field);
        if (!restored) {
            continue;
        }
        // Added before the payload is tried, so the name stays with the caller even when no
        // candidate opens it.
        names.push_back({layout, std::move(*restored)});
        CarriedFile found{names.back(), PayloadOffsetFor(layout.stubLength)};
        std::copy_n(window.begin() + SfxNameFieldBytes, found.stored.size(), found.stored.begin());
        // No seek is needed on a match: the window ended with the CheckBlock, so the stream
        // already stands behind it.
        if (const std::optional<size_t> candidate = CarriedPayloadOpens(layout, found.stored, candidates, only)) {
            found.candidate = *candidate;
            return found;
        }
    }
    return std::nullopt;
}

} // namespace sealwick
