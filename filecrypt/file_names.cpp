#include "file_names.h"

#include "sfx.h"

#include <algorithm>

namespace sealwick {

namespace {

// Letter case folded for ASCII only: a byte of a longer UTF-8 character is never a letter of the
// extension, and no other character folds to one of its letters.
char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool HasEncryptedExtension(std::string_view name)
{
    return name.size() >= EncryptedExtension.size() &&
           std::equal(EncryptedExtension.begin(), EncryptedExtension.end(),
                      name.end() - static_cast<std::ptrdiff_t>(EncryptedExtension.size()),
                      [](char a, char b) { return FoldCase(a) == FoldCase(b); });
}

std::string EncryptedNameFor(std::string_view plainPath)
{
    return std::string(plainPath) + std::string(EncryptedExtension);
}

std::optional<std::string> StripEncryptedExtension(std::string_view path)
{
    if (!HasEncryptedExtension(path)) {
        return std::nullopt;
    }
    return std::string(path.substr(0, path.size() - EncryptedExtension.size()));
}

std::optional<std::string> PlainNameFor(std::string_view encryptedPath)
{
    std::optional<std::string> plain = StripEncryptedExtension(encryptedPath);
    if (!plain) {
        return std::nullopt;
    }
    const size_t slash = plain->rfind('/');
    if (!IsPlainFileName(std::string_view(*plain).substr(slash == std::string::npos ? 0 : slash + 1))) {
        return std::nullopt;
    }
    return plain;
}

} // namespace sealwick
