// What the carried-file lookup decides from bytes alone: the known layouts, whether a name field
// holds a name as the builder lays it out, and whether a payload's CheckBlock opens with a layout's
// cipher. No file is touched here, so the browser build runs the same rules on bytes it read itself.
#include "carried.h"

#include "registry.h"
#include "sfx.h"
#include "sfx_layout.h"

#include <algorithm>

namespace sealwick {

namespace {

constexpr std::string_view PayloadExtension = ".dpa";

// clang-format off
constexpr SfxLayout Layouts[] = {
    {BlowfishStubLength, "Blowfish"},        {TwofishStubLength, "Twofish"},
    {WindowsBlowfishStubLength, "Blowfish"}, {WindowsTwofishStubLength, "Twofish"},
    {FormatBlowfishStubLength, "Blowfish"}, {FormatTwofishStubLength, "Twofish"},
};
// clang-format on

} // namespace

std::span<const SfxLayout> KnownSfxLayouts()
{
    return Layouts;
}

std::optional<std::string> CarriedNameInField(const SfxNameField& field)
{
    const std::string payloadName = ParsePayloadName(field);
    if (payloadName.size() < PayloadExtension.size() ||
        !std::all_of(field.begin() + static_cast<std::ptrdiff_t>(payloadName.size()), field.end(),
                     [](uint8_t b) { return b == ' '; })) {
        return std::nullopt;
    }
    return payloadName.substr(0, payloadName.size() - PayloadExtension.size());
}

std::optional<size_t> CarriedPayloadOpens(const SfxLayout& layout, const StoredCheckBlock& stored,
                                          const PassphraseCandidates& candidates, std::string_view only)
{
    const AlgorithmEntry* entry = FindAlgorithm(layout.algorithm);
    if (entry == nullptr || (!only.empty() && FindAlgorithm(only) != entry)) {
        return std::nullopt;
    }
    const auto cipher = entry->create();
    BlockCipher* const ciphers[] = {cipher.get()};
    if (const std::optional<CipherMatch> match = FindCipher(stored, candidates, ciphers)) {
        return match->candidate;
    }
    return std::nullopt;
}

} // namespace sealwick
