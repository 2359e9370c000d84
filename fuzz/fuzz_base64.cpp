// DecodeBase64 against a small reference decoder written straight from the rules: groups of four,
// leftovers ignored, "=" as the marker 255 that ends a group early but not the decoding. Also
// checks that decoding an encoding gives the input back.
#include "base64.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

unsigned Value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned>(c - 'a' + 26);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0' + 52);
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return c == '=' ? 255 : 0;
}

std::string Reference(std::string_view text)
{
    std::string out;
    for (size_t g = 0; g + 4 <= text.size(); g += 4) {
        const unsigned d[4] = {Value(text[g]), Value(text[g + 1]), Value(text[g + 2]), Value(text[g + 3])};
        out += static_cast<char>(((d[0] << 2) | (d[1] >> 4)) & 0xFF);
        if (d[2] == 255) {
            continue;
        }
        out += static_cast<char>(((d[1] << 4) | (d[2] >> 2)) & 0xFF);
        if (d[3] == 255) {
            continue;
        }
        out += static_cast<char>(((d[2] << 6) | d[3]) & 0xFF);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (sealwick::DecodeBase64Text(input) != Reference(input)) {
        std::abort();
    }
    const std::string encoded = sealwick::EncodeBase64Text(input);
    if (encoded.size() != 4 * ((size + 2) / 3) || sealwick::DecodeBase64Text(encoded) != input) {
        std::abort();
    }
    return 0;
}
