/*
 * Turns the known-answer text files into vectors of named fields and converts between hex text and
 * bytes. LoadVectors gathers lines into one vector until a blank line or the end of the file;
 * values stay raw text until Hex or Number asks for them, so a bad digit surfaces there and not on
 * loading. Errors are thrown as exceptions.
 */
#include "vector_file.h"

#include <fstream>
#include <stdexcept>

namespace sealwick::test {

std::string DataPath(const std::string& file)
{
    return std::string(TEST_DATA_DIR) + "/" + file;
}

Bytes FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd number of hex digits: " + hex);
    }
    Bytes out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        size_t used = 0;
        const unsigned long v = std::stoul(hex.substr(i, 2), &used, 16);
        // stoul stops quietly at the first character that is no digit: "4G" gives 4 with used at
        // 1, which only this check catches.
        if (used != 2) {
            throw std::runtime_error("bad hex digits: " + hex);
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::string ToHex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

Bytes Vector::Hex(const std::string& name) const
{
    const auto it = fields.find(name);
    if (it == fields.end()) {
        throw std::runtime_error("vector at line " + std::to_string(line) + " has no " + name);
    }
    return FromHex(it->second);
}

// Only a missing field yields the fallback; a value that doesn't start as a number makes stol
// throw.
long Vector::Number(const std::string& name, long fallback) const
{
    const auto it = fields.find(name);
    return it == fields.end() ? fallback : std::stol(it->second);
}

std::vector<Vector> LoadVectors(const std::string& file)
{
    std::ifstream in(DataPath(file));
    if (!in) {
        throw std::runtime_error("cannot open test data " + DataPath(file));
    }
    std::vector<Vector> vectors;
    Vector current;
    std::string text;
    int lineNo = 0;
    // Does nothing for an empty paragraph, so repeated blank lines add no vectors.
    auto flush = [&] {
        if (!current.fields.empty()) {
            vectors.push_back(current);
        }
        current = Vector{};
    };
    while (std::getline(in, text)) {
        ++lineNo;
        // Has to come before the blank-line test, or a CRLF file's empty lines would not end a
        // paragraph.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty()) {
            flush();
            continue;
        }
        if (text[0] == '#') {
            continue;
        }
        const auto eq = text.find(" =");
        if (eq == std::string::npos) {
            throw std::runtime_error(file + ":" + std::to_string(lineNo) + ": malformed line: " + text);
        }
        // "K = 0A" gives "0A", and "K =" an empty value.
        std::string value = text.substr(eq + 2);
        if (!value.empty() && value[0] == ' ') {
            value.erase(0, 1);
        }
        if (current.fields.empty()) {
            current.line = lineNo;
        }
        current.fields[text.substr(0, eq)] = value;
    }
    // The last paragraph may end without a blank line.
    flush();
    if (vectors.empty()) {
        throw std::runtime_error(file + ": no vectors");
    }
    return vectors;
}

} // namespace sealwick::test
