/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time. Encoding
 * indexes Alphabet with 6-bit values; decoding inverts that through DecodeTable, which is built
 * from Alphabet at compile time, so the two cannot disagree. The Text functions size a string and
 * let the pointer functions fill it.
 */
#include "base64.h"

#include <array>

namespace sealwick {

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Alphabet values end at 63, so 255 cannot be mistaken for one.
constexpr uint8_t PadMarker = 255;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{}; // outside the alphabet: 0
    for (size_t v = 0; v < Alphabet.size(); ++v) {
        table[static_cast<uint8_t>(Alphabet[v])] = static_cast<uint8_t>(v);
    }
    table['='] = PadMarker;
    return table;
}

constexpr std::array<uint8_t, 256> DecodeTable = MakeDecodeTable();

} // namespace

size_t EncodeBase64(const uint8_t* in, char* out, size_t length)
{
    size_t o = 0;
    size_t i = 0;
    // "Man" is 77, 97, 110 and gives the indices 19, 22, 5, 46: "TWFu".
    for (; i + 3 <= length; i += 3) {
        const unsigned b0 = in[i];
        const unsigned b1 = in[i + 1];
        const unsigned b2 = in[i + 2];
        out[o++] = Alphabet[b0 >> 2];
        out[o++] = Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[o++] = Alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out[o++] = Alphabet[b2 & 63];
    }
    // Missing low bits are filled with zeros: "M" gives the indices 19 and 16, "TQ=="; "Ma" gives
    // 19, 22 and 4, "TWE=".
    if (length - i == 1) {
        const unsigned b0 = in[i];
        out[o++] = Alphabet[b0 >> 2];
        out[o++] = Alphabet[(b0 & 3) << 4];
        out[o++] = '=';
        out[o++] = '=';
    } else if (length - i == 2) {
        const unsigned b0 = in[i];
        const unsigned b1 = in[i + 1];
        out[o++] = Alphabet[b0 >> 2];
        out[o++] = Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[o++] = Alphabet[(b1 & 15) << 2];
        out[o++] = '=';
    }
    return o;
}

size_t DecodeBase64(const char* in, uint8_t* out, size_t length)
{
    size_t o = 0;
    for (size_t g = 0; g + 4 <= length; g += 4) {
        const unsigned d0 = DecodeTable[static_cast<uint8_t>(in[g])];
        const unsigned d1 = DecodeTable[static_cast<uint8_t>(in[g + 1])];
        const unsigned d2 = DecodeTable[static_cast<uint8_t>(in[g + 2])];
        const unsigned d3 = DecodeTable[static_cast<uint8_t>(in[g + 3])];
        out[o++] = static_cast<uint8_t>((d0 << 2) | (d1 >> 4));
        if (d2 == PadMarker) {
            continue;
        }
        // The cast drops the bits of d1 that went into the byte before: 22 and 5 give 353, stored
        // as 97.
        out[o++] = static_cast<uint8_t>((d1 << 4) | (d2 >> 2));
        if (d3 == PadMarker) {
            continue;
        }
        out[o++] = static_cast<uint8_t>((d2 << 6) | d3);
    }
    return o;
}

std::string EncodeBase64Text(std::string_view bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), text.data(), bytes.size());
    return text;
}

std::string DecodeBase64Text(std::string_view text)
{
    std::string bytes(3 * (text.size() / 4), '\0');
    // The size above is the upper limit and padding shortens the result: "TQ==" reserves 3 bytes
    // and keeps 1.
    bytes.resize(DecodeBase64(text.data(), reinterpret_cast<uint8_t*>(bytes.data()), text.size()));
    return bytes;
}

} // namespace sealwick
