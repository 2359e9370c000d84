#include "carried.h"

#include "file_io.h"
#include "registry.h"
#include "sfx.h"
#include "sfx_layout.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sealwick {

namespace {

constexpr std::string_view PayloadExtension = ".dpa";

// clang-format off
constexpr SfxLayout Layouts[] = {
    {BlowfishStubLength, "Blowfish"},        {TwofishStubLength, "Twofish"},
    {WindowsBlowfishStubLength, "Blowfish"}, {WindowsTwofishStubLength, "Twofish"},
    {ClassicBlowfishStubLength, "Blowfish"}, {ClassicTwofishStubLength, "Twofish"},
};
// clang-format on

// Reads exactly count bytes at offset, or returns false at the end of the file.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t count, const std::string& path)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ThrowIoError("cannot read", path, errno);
        }
        if (n == 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The restored name the field carries, or empty when it is not one the builder writes. The offset
// is a guess, so the whole field has to look right, not only the name the stub would take.
std::string RestoredName(const SfxNameField& field)
{
    const std::string payloadName = ParsePayloadName(field);
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (payloadName.size() <= PayloadExtension.size() || !IsPlainFileName(payloadName) ||
        std::any_of(payloadName.begin(), payloadName.end(), control) ||
        !std::all_of(field.begin() + static_cast<std::ptrdiff_t>(payloadName.size()), field.end(),
                     [](uint8_t b) { return b == ' '; })) {
        return {};
    }
    std::string restored = payloadName.substr(0, payloadName.size() - PayloadExtension.size());
    return IsPlainFileName(restored) ? restored : std::string();
}

} // namespace

std::span<const SfxLayout> KnownSfxLayouts()
{
    return Layouts;
}

std::vector<CarriedName> FindCarriedNames(int fd, const std::string& path)
{
    std::vector<CarriedName> names;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return names;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    for (const SfxLayout& layout : Layouts) {
        if (size < PayloadOffsetFor(layout.stubLength) + CheckBlockBytes) {
            continue;
        }
        SfxNameField field{};
        if (!ReadAt(fd, layout.stubLength, field.data(), field.size(), path)) {
            continue;
        }
        if (std::string restored = RestoredName(field); !restored.empty()) {
            names.push_back({layout, std::move(restored)});
        }
    }
    return names;
}

std::optional<CarriedFile> FindCarriedFile(int fd, const std::string& path, std::span<const CarriedName> names,
                                           const PassphraseCandidates& candidates, std::string_view only)
{
    for (const CarriedName& name : names) {
        const AlgorithmEntry* entry = FindAlgorithm(name.layout.algorithm);
        if (entry == nullptr || (!only.empty() && FindAlgorithm(only) != entry)) {
            continue;
        }
        CarriedFile found{name, PayloadOffsetFor(name.layout.stubLength)};
        if (!ReadAt(fd, found.payloadOffset, found.stored.data(), found.stored.size(), path)) {
            continue;
        }
        const auto cipher = entry->create();
        BlockCipher* const ciphers[] = {cipher.get()};
        if (const std::optional<CipherMatch> match = FindCipher(found.stored, candidates, ciphers)) {
            found.candidate = match->candidate;
            if (::lseek(fd, static_cast<off_t>(found.payloadOffset + CheckBlockBytes), SEEK_SET) < 0) {
                ThrowIoError("cannot read", path, errno);
            }
            return found;
        }
    }
    return std::nullopt;
}

} // namespace sealwick
