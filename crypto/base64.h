// Base64 with the standard alphabet of RFC 4648 and "=" padding; no line breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sealwick {

// Writes 4 * ((length + 2) / 3) characters to out and returns that number.
size_t EncodeBase64(const uint8_t* in, char* out, size_t length);
// Decodes length / 4 whole groups (one to three characters left over are ignored) into out, which
// holds at least 3 * (length / 4) bytes; returns the number of bytes written. A group whose third
// character is "=" yields one byte, whose fourth is "=" two; "=" does not end the decoding, so
// concatenated encodings decode to the concatenated data. Nothing is rejected: a character outside
// the alphabet counts as value 0.
size_t DecodeBase64(const char* in, uint8_t* out, size_t length);

[[nodiscard]] std::string EncodeBase64Text(std::string_view bytes);
[[nodiscard]] std::string DecodeBase64Text(std::string_view text);

} // namespace sealwick
