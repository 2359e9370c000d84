// The encrypted file format and the procedures that write and read it.
//
// An encrypted file is the 32-byte CheckBlock followed by the plain file's bytes encrypted in one
// CBC run; nothing else (no magic, no length, no padding). The CheckBlock is the KeyBlock encrypted
// in CBC under itself, so a wrong pass phrase or another algorithm is recognised before any plain
// byte is written.
#pragma once

#include "block_cipher.h"
#include "file_io.h"     // FileIoError, which the procedures below throw
#include "output_file.h" // OutputRules

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sealwick {

inline constexpr size_t KeyBlockBytes = 32;
inline constexpr size_t CheckBlockBytes = 32;
using KeyBlock = std::array<uint8_t, KeyBlockBytes>;
using StoredCheckBlock = std::array<uint8_t, CheckBlockBytes>;

enum class FileCryptResult : uint8_t {
    frDone,          // the whole file was encrypted or decrypted
    frUnableOpen,    // the input cannot be opened
    frUnableOut,     // the output cannot be created
    frIncorrectPass, // decryption: the stored CheckBlock differs (wrong pass phrase or algorithm)
    frNotEncrypted,  // decryption: the input is shorter than a CheckBlock
    frSameFile,      // input and output name the same file
    frCancelled,     // the progress callback asked to stop
    frOutputExists,  // the output name is taken and replacing was not allowed (also when it was taken
                     // during the run); nothing was changed
    frOutputNotFile, // the output name holds a folder, a socket or a block device
};

// Called after each chunk with the bytes done and the total of the body; return false to cancel.
using ProgressCallback = std::function<bool(uint64_t done, uint64_t total)>;

// Wipes a cipher on every way out of a run, exceptions included.
class WipeOnExit {
public:
    explicit WipeOnExit(BlockCipher& c) : cipher(c) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { cipher.Wipe(); }

private:
    BlockCipher& cipher;
};

// The cores this process may run on (its affinity mask), at least 1.
[[nodiscard]] unsigned UsableCores();
// How many threads one run of a file procedure may keep busy; 0, the default, takes UsableCores().
// A program that runs several files at once gives each its share: with 1 a run reads, computes and
// writes on the calling thread alone. A file that fits one chunk always runs so.
void SetFileThreads(unsigned threads);
[[nodiscard]] unsigned FileThreads();

// SHA-1 of the pass phrase's bytes, then 12 bytes of 0xFF.
[[nodiscard]] KeyBlock DeriveKeyBlock(std::string_view passphrase);

// The key size a cipher is given: the 256-bit KeyBlock, or its first MaxKeySize bits for a cipher
// that takes less (Triple DES: 192 bits).
[[nodiscard]] uint32_t FileKeyBits(const BlockCipher& cipher);

// The CheckBlock for a pass phrase and cipher; leaves the cipher keyed and rewound.
[[nodiscard]] std::array<uint8_t, CheckBlockBytes> MakeCheckBlock(std::string_view passphrase, BlockCipher& cipher);

// Compares in a time that does not depend on where the first difference is.
[[nodiscard]] bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n);

// Whether the pass phrase opens a file whose CheckBlock is stored: the expected CheckBlock is made by
// encrypting again, never by decrypting the stored one. Leaves the cipher keyed and rewound.
[[nodiscard]] bool CheckBlockOpens(const StoredCheckBlock& stored, std::string_view passphrase, BlockCipher& cipher);

// A cipher keyed once under a pass phrase, with the CheckBlock that key makes. A run over many files
// under one pass phrase keys each cipher once through it instead of once per file (a key set-up
// costs as much as encrypting kilobytes). The procedures that take one start each file from its IV
// and leave it keyed; it is wiped when this goes away. The pass phrase's bytes must outlive it: a
// file of several chunks keys another instance of the cipher with them.
class KeyedCipher {
public:
    KeyedCipher(BlockCipher& cipher, std::string_view passphrase);
    KeyedCipher(const KeyedCipher&) = delete;
    KeyedCipher& operator=(const KeyedCipher&) = delete;
    ~KeyedCipher();

    // Whether a stored CheckBlock is this key's, compared in constant time.
    [[nodiscard]] bool Opens(const StoredCheckBlock& stored) const;
    [[nodiscard]] const std::array<uint8_t, CheckBlockBytes>& CheckBlock() const noexcept { return check; }
    // The cipher rewound to its IV, for the body of the next file.
    [[nodiscard]] BlockCipher& AtStart();
    [[nodiscard]] std::string_view Passphrase() const noexcept { return passphrase; }

private:
    BlockCipher& cipher;
    std::string_view passphrase;
    std::array<uint8_t, CheckBlockBytes> check{};
    std::array<uint8_t, 16> iv{}; // the longest block
};

// True when both paths exist and name one file (same text, relative and full path, a symbolic or a
// hard link).
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

// The output is written to a work file without a name beside the target and given its name only
// when the whole run succeeded and it is on disk (see OutputFile), so on every other outcome
// nothing is left behind and an existing target is unchanged. A character device or FIFO output is
// written directly. The cipher is wiped on every path. For frUnableOpen and frUnableOut errno says
// why. A new output is never more readable than its input, and an encrypted one takes the plain
// file's read and write bits (under the umask): a private file stays private through encryption
// and back.
[[nodiscard]] FileCryptResult EncryptFile(const std::string& inPath, const std::string& outPath,
                                          std::string_view passphrase, BlockCipher& cipher, const OutputRules& rules,
                                          const ProgressCallback& progress = {});
[[nodiscard]] FileCryptResult DecryptFile(const std::string& inPath, const std::string& outPath,
                                          std::string_view passphrase, BlockCipher& cipher, const OutputRules& rules,
                                          const ProgressCallback& progress = {});
// Whether an encrypted file opens with the cipher under the pass phrase, writing nothing: frDone
// when its CheckBlock matches, else frUnableOpen (errno says why), frNotEncrypted or frIncorrectPass.
// The cipher is wiped afterwards.
[[nodiscard]] FileCryptResult CheckEncryptedFile(const std::string& path, std::string_view passphrase,
                                                 BlockCipher& cipher);

// DecryptFile into outName in the folder open as folderFd; the name is never resolved outside it.
[[nodiscard]] FileCryptResult DecryptFileAt(const std::string& inPath, int folderFd, const std::string& outName,
                                            std::string_view passphrase, BlockCipher& cipher, const OutputRules& rules,
                                            const ProgressCallback& progress = {});
// DecryptFileAt of an encrypted file that starts at offset inside the open file inFd and runs to its
// end, as a self-extracting program carries its payload; nothing is copied out first.
[[nodiscard]] FileCryptResult DecryptEmbeddedAt(int inFd, const std::string& inPath, uint64_t offset, int folderFd,
                                                const std::string& outName, std::string_view passphrase,
                                                BlockCipher& cipher, const OutputRules& rules,
                                                const ProgressCallback& progress = {});
// A run whose input the caller opened and reads once: standard input, a pipe, or a self-extracting
// program positioned at its payload. The input is read from its current position to its end. The
// output is the file at outPath under the rules, or, when outFd is valid, that descriptor written
// directly (a duplicate of standard output, closed at the end); outPath then only names it in
// messages.
struct OpenedRun {
    int inFd;
    const std::string& inName;
    const std::string& outPath;
    UniqueFd outFd;
    // When outName is given, the output is that entry of the folder open as outFolder, never resolved
    // outside it; outPath then only names it in messages.
    int outFolder = -1;
    const std::string* outName = nullptr;
    // Set on success: whether the output and the folder entry naming it are on disk, so that removing
    // the input cannot lose both after a power cut. A device or FIFO written directly has nothing to
    // flush.
    bool* durable = nullptr;
};

[[nodiscard]] FileCryptResult EncryptOpened(OpenedRun run, std::string_view passphrase, BlockCipher& cipher,
                                            const OutputRules& rules, const ProgressCallback& progress = {});
// stored is the CheckBlock the caller already read from the input to find the cipher, so the input
// stands right behind it. It is tested before the output is touched: on a wrong pass phrase not a
// byte is written, not even to a descriptor.
[[nodiscard]] FileCryptResult DecryptOpened(OpenedRun run, const StoredCheckBlock& stored, std::string_view passphrase,
                                            BlockCipher& cipher, const OutputRules& rules,
                                            const ProgressCallback& progress = {});
// The procedures above with a cipher keyed beforehand, which they leave keyed.
[[nodiscard]] FileCryptResult EncryptFile(const std::string& inPath, const std::string& outPath, KeyedCipher& keyed,
                                          const OutputRules& rules, const ProgressCallback& progress = {});
[[nodiscard]] FileCryptResult DecryptFile(const std::string& inPath, const std::string& outPath, KeyedCipher& keyed,
                                          const OutputRules& rules, const ProgressCallback& progress = {});
[[nodiscard]] FileCryptResult EncryptOpened(OpenedRun run, KeyedCipher& keyed, const OutputRules& rules,
                                            const ProgressCallback& progress = {});
[[nodiscard]] FileCryptResult DecryptOpened(OpenedRun run, const StoredCheckBlock& stored, KeyedCipher& keyed,
                                            const OutputRules& rules, const ProgressCallback& progress = {});

} // namespace sealwick
