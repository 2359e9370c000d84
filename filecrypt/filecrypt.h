// The encrypted file format and the procedures that write and read it.
//
// An encrypted file is the 32-byte CheckBlock followed by the plain file's bytes encrypted in one
// CBC run; nothing else (no magic, no length, no padding). The CheckBlock is the KeyBlock encrypted
// in CBC under itself, so a wrong pass phrase or another algorithm is recognised before any plain
// byte is written.
#pragma once

#include "block_cipher.h"
#include "file_io.h" // FileIoError, which the procedures below throw

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sealwick {

inline constexpr size_t KeyBlockBytes = 32;
inline constexpr size_t CheckBlockBytes = 32;
using KeyBlock = std::array<uint8_t, KeyBlockBytes>;

enum class FileCryptResult : uint8_t {
    frDone,          // the whole file was encrypted or decrypted
    frUnableOpen,    // the input cannot be opened
    frUnableOut,     // the output cannot be created
    frIncorrectPass, // decryption: the stored CheckBlock differs (wrong pass phrase or algorithm)
    frNotEncrypted,  // decryption: the input is shorter than a CheckBlock
    frSameFile,      // input and output name the same file
    frCancelled,     // the progress callback asked to stop
};

// Called after each chunk with the bytes done and the total of the body; return false to cancel.
using ProgressCallback = std::function<bool(uint64_t done, uint64_t total)>;

// SHA-1 of the pass phrase's bytes, then 12 bytes of 0xFF.
[[nodiscard]] KeyBlock DeriveKeyBlock(std::string_view passphrase);

// The key size a cipher is given: the 256-bit KeyBlock, or its first MaxKeySize bits for a cipher
// that takes less (Triple DES: 192 bits).
[[nodiscard]] uint32_t FileKeyBits(const BlockCipher& cipher);

// The CheckBlock for a pass phrase and cipher; leaves the cipher keyed and rewound.
[[nodiscard]] std::array<uint8_t, CheckBlockBytes> MakeCheckBlock(std::string_view passphrase, BlockCipher& cipher);

// Compares in a time that does not depend on where the first difference is.
[[nodiscard]] bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n);

// True when both paths exist and name one file (same text, relative and full path, a symbolic or a
// hard link).
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

// The output is written to a temporary file beside the target and renamed over it only when the
// whole run succeeded, so on every other outcome nothing is left behind and an existing target is
// unchanged. The cipher is wiped on every path.
[[nodiscard]] FileCryptResult EncryptFile(const std::string& inPath, const std::string& outPath,
                                          std::string_view passphrase, BlockCipher& cipher,
                                          const ProgressCallback& progress = {});
[[nodiscard]] FileCryptResult DecryptFile(const std::string& inPath, const std::string& outPath,
                                          std::string_view passphrase, BlockCipher& cipher,
                                          const ProgressCallback& progress = {});

} // namespace sealwick
