#include "passphrase_forms.h"

#include "bytes.h"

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

// The code points of valid UTF-8 into out, or false (overlong forms, surrogates and values past
// U+10FFFF are not valid). The characters are a pass phrase's: out is filled in place, never grown
// or moved, so that no copy is left in memory that the caller cannot erase.
bool DecodeUtf8(std::string_view text, std::u32string& out)
{
    out.reserve(text.size());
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
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3Fu);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        out.push_back(c);
        i += length;
    }
    return true;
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

// The characters in a single-byte code page into bytes, which is filled in place as DecodeUtf8
// fills its output; false when one of them has no byte there.
bool Encode(const std::u32string& characters, std::optional<uint8_t> (*toByte)(char32_t), std::string& bytes)
{
    bytes.reserve(characters.size());
    for (const char32_t c : characters) {
        const std::optional<uint8_t> b = toByte(c);
        if (!b) {
            return false;
        }
        bytes.push_back(static_cast<char>(*b));
    }
    return true;
}

void Erase(std::string& bytes)
{
    SecureFill(bytes.data(), 0, bytes.capacity());
    bytes.clear();
}

void Erase(std::u32string& characters)
{
    SecureFill(characters.data(), 0, characters.capacity() * sizeof(char32_t));
    characters.clear();
}

} // namespace

PassphraseCandidates::PassphraseCandidates(std::string_view given)
{
    // Each candidate's bytes are written straight into the string the list keeps, so no temporary
    // copy is moved from and left behind unerased.
    candidates.reserve(3);
    candidates.emplace_back().bytes.assign(given);
    std::u32string characters;
    if (!DecodeUtf8(given, characters) ||
        std::all_of(characters.begin(), characters.end(), [](char32_t c) { return c < 0x80; })) {
        Erase(characters);
        return;
    }
    const std::pair<PassphraseForm, std::optional<uint8_t> (*)(char32_t)> forms[] = {
        {PassphraseForm::pfWindows1252, &ToWindows1252},
        {PassphraseForm::pfLatin1, &ToLatin1},
    };
    for (const auto& [form, toByte] : forms) {
        Candidate& next = candidates.emplace_back();
        next.form = form;
        const bool dropped = !Encode(characters, toByte, next.bytes) ||
                             std::any_of(candidates.begin(), candidates.end() - 1,
                                         [&next](const Candidate& c) { return c.bytes == next.bytes; });
        if (dropped) {
            Erase(next.bytes);
            candidates.pop_back();
        }
    }
    Erase(characters);
}

PassphraseCandidates::~PassphraseCandidates()
{
    for (Candidate& c : candidates) {
        Erase(c.bytes);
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

std::optional<CipherMatch> FindCipher(const StoredCheckBlock& stored, std::span<const std::string_view> passphrases,
                                      std::span<BlockCipher* const> ciphers)
{
    for (size_t p = 0; p < passphrases.size(); ++p) {
        for (size_t c = 0; c < ciphers.size(); ++c) {
            BlockCipher& cipher = *ciphers[c];
            const bool match = CheckBlockOpens(stored, passphrases[p], cipher);
            cipher.Wipe();
            if (match) {
                return CipherMatch{c, p};
            }
        }
    }
    return std::nullopt;
}

std::optional<CipherMatch> FindCipher(const StoredCheckBlock& stored, const PassphraseCandidates& candidates,
                                      std::span<BlockCipher* const> ciphers)
{
    std::vector<std::string_view> passphrases;
    for (const PassphraseCandidates::Candidate& candidate : candidates.All()) {
        passphrases.emplace_back(candidate.bytes);
    }
    return FindCipher(stored, passphrases, ciphers);
}

} // namespace sealwick
