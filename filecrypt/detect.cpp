#include "detect.h"

#include "bytes.h"
#include "file_io.h"

#include <algorithm>
#include <iterator>

namespace sealwick {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five bytes the code page leaves unassigned map to the
// control characters of the same number, as Windows converts them.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code points of valid UTF-8, or nullopt (overlong forms, surrogates and values past U+10FFFF
// are not valid).
std::optional<std::u32string> DecodeUtf8(std::string_view text)
{
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1Fu;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0Fu;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07u;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (text.size() - i < length) {
            return std::nullopt;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            c = (c << 6) | (next & 0x3Fu);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

std::optional<uint8_t> ToWindows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<uint8_t>(c);
    }
    const auto* found = std::find(std::begin(Windows1252High), std::end(Windows1252High), c);
    if (found == std::end(Windows1252High)) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(0x80 + (found - std::begin(Windows1252High)));
}

std::optional<uint8_t> ToLatin1(char32_t c)
{
    return c <= 0xFF ? std::optional<uint8_t>(static_cast<uint8_t>(c)) : std::nullopt;
}

// The characters in a single-byte code page; nullopt when one of them has no byte there.
std::optional<std::string> Encode(const std::u32string& characters, std::optional<uint8_t> (*toByte)(char32_t))
{
    std::string bytes;
    bytes.reserve(characters.size());
    for (const char32_t c : characters) {
        const std::optional<uint8_t> b = toByte(c);
        if (!b) {
            SecureFill(bytes.data(), 0, bytes.capacity());
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*b));
    }
    return bytes;
}

} // namespace

PassphraseCandidates::PassphraseCandidates(std::string_view given)
{
    candidates.reserve(3);
    candidates.push_back({PassphraseForm::pfAsGiven, std::string(given)});
    std::optional<std::u32string> characters = DecodeUtf8(given);
    if (!characters || std::all_of(characters->begin(), characters->end(), [](char32_t c) { return c < 0x80; })) {
        return;
    }
    const std::pair<PassphraseForm, std::optional<uint8_t> (*)(char32_t)> forms[] = {
        {PassphraseForm::pfWindows1252, &ToWindows1252},
        {PassphraseForm::pfLatin1, &ToLatin1},
    };
    for (const auto& [form, toByte] : forms) {
        std::optional<std::string> bytes = Encode(*characters, toByte);
        if (!bytes) {
            continue;
        }
        const bool known = std::any_of(candidates.begin(), candidates.end(),
                                       [&bytes](const Candidate& c) { return c.bytes == *bytes; });
        if (!known) {
            candidates.push_back({form, std::move(*bytes)});
        } else {
            SecureFill(bytes->data(), 0, bytes->capacity());
        }
    }
    SecureFill(characters->data(), 0, characters->size() * sizeof(char32_t));
}

PassphraseCandidates::~PassphraseCandidates()
{
    for (Candidate& c : candidates) {
        SecureFill(c.bytes.data(), 0, c.bytes.capacity());
    }
}

std::string_view FormName(PassphraseForm form)
{
    switch (form) {
    case PassphraseForm::pfAsGiven:
        return {};
    case PassphraseForm::pfWindows1252:
        return "Windows-1252";
    case PassphraseForm::pfLatin1:
        return "ISO-8859-1";
    }
    return {};
}

CheckBlockRead ReadCheckBlock(const std::string& path, StoredCheckBlock& stored)
{
    const UniqueFd in = OpenForReading(path);
    if (!in.Valid()) {
        return CheckBlockRead::cbUnableOpen;
    }
    if (ReadFull(in.Get(), stored.data(), stored.size(), path) < stored.size()) {
        return CheckBlockRead::cbNotEncrypted;
    }
    return CheckBlockRead::cbOk;
}

std::optional<CipherMatch> FindCipher(const StoredCheckBlock& stored, const PassphraseCandidates& candidates,
                                      std::span<BlockCipher* const> ciphers)
{
    for (size_t p = 0; p < candidates.Size(); ++p) {
        for (size_t c = 0; c < ciphers.size(); ++c) {
            BlockCipher& cipher = *ciphers[c];
            auto expected = MakeCheckBlock(candidates.Bytes(p), cipher);
            cipher.Wipe();
            const bool match = EqualInConstantTime(stored.data(), expected.data(), stored.size());
            SecureFillObject(expected, 0);
            if (match) {
                return CipherMatch{c, p};
            }
        }
    }
    return std::nullopt;
}

} // namespace sealwick
