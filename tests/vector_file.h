// Reads the known-answer files of tests/data: one vector per paragraph of "name = HEX" lines,
// "#" comments. The loader fails loudly on a missing file or a malformed line, so a broken data file
// can never pass as an empty one.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sealwick::test {

using Bytes = std::vector<uint8_t>;

struct Vector {
    std::map<std::string, std::string> fields; // raw values as written
    int line = 0;                              // first line of the paragraph, for messages

    [[nodiscard]] bool Has(const std::string& name) const { return fields.count(name) != 0; }
    [[nodiscard]] Bytes Hex(const std::string& name) const;
    [[nodiscard]] long Number(const std::string& name, long fallback) const;
};

// Path relative to TEST_DATA_DIR.
[[nodiscard]] std::vector<Vector> LoadVectors(const std::string& file);
[[nodiscard]] Bytes FromHex(const std::string& hex);
[[nodiscard]] std::string ToHex(const uint8_t* data, size_t size);
[[nodiscard]] inline std::string ToHex(const Bytes& b)
{
    return ToHex(b.data(), b.size());
}
[[nodiscard]] std::string DataPath(const std::string& file);

// n bytes from a seeded generator: inputs that differ from run to run of a test only when its seed does.
[[nodiscard]] inline Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<uint8_t>(rng());
    }
    return b;
}

} // namespace sealwick::test
