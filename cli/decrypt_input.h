// sealwick-cli's side of opening a file whose cipher it is not told: the choice of cipher and
// pass-phrase bytes that decrypt and check use.
#pragma once

#include "detect.h"
#include "file_io.h"
#include "passphrase.h"
#include "registry.h"
#include "terminal.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sealwick::cli {

inline constexpr std::string_view AutoAlgorithm = "auto";

// The algorithm option's value means: try them all.
[[nodiscard]] bool IsAuto(std::string_view algorithm);

// "-" as an input or output: standard input or standard output.
inline constexpr std::string_view StandardStream = "-";

// A file's name as messages show it, quoted; "standard input" or "standard output" for "-".
[[nodiscard]] std::string Shown(const std::string& path, bool output = false);

// The input of a decryption, opened once, with its CheckBlock read and the cipher and pass-phrase
// bytes that open it. A self-extracting program stands at the file it carries.
struct Opening {
    UniqueFd owned; // the opened file; standard input is not owned
    int fd = -1;
    bool regular = false; // a regular file, which may be read again at another offset
    StoredCheckBlock stored{};
    KeyedCipher* keyed = nullptr;          // the cipher and pass-phrase bytes that open it, owned by the CipherKeys
    const AlgorithmEntry* entry = nullptr; // its algorithm
    PassphraseForm form{};                 // and the form of the pass phrase
    std::string carriedName;               // the name a program carries; empty for an encrypted file
};

// For decrypt: opens the input (standard input for "-") and reads its CheckBlock, so a pipe needs
// no cipher named; then tries the run's ciphers with each form of the pass phrase, and for a regular
// file that none opens, the payload of a self-extracting program. Says on standard error which it found when that was
// not the one named or the bytes given, or a program's payload. When the input cannot be opened, is too short, or
// nothing matches, the error is said, exitCode set and nullopt returned; nothing is written.
enum class OpenFor : uint8_t {
    ofDecrypt, // says which cipher opened it (unless quiet), and that a refusal wrote nothing
    ofCheck,   // says nothing but why it was refused
};
// opened, when valid, is the input already open (st: what it is), which is then not opened by its name again.
[[nodiscard]] std::optional<Opening> OpenForDecryption(const std::string& input, CipherKeys& keys, bool quiet,
                                                       int& exitCode, OpenFor purpose = OpenFor::ofDecrypt,
                                                       UniqueFd opened = UniqueFd(), const struct stat* st = nullptr);

// Whether the pass phrase's source is standard input, which the data takes when the input is "-".
[[nodiscard]] bool PassphraseFromStandardInput(const terminal::PassphraseSource& source);

// The name a self-extracting program carries, read without the pass phrase (the first layout that
// holds one); empty for any other input.
[[nodiscard]] std::string CarriedNameOf(const std::string& input);

// "" for the pass phrase's bytes as given, " as its Windows-1252 bytes" for a converted form.
[[nodiscard]] std::string FormNote(PassphraseForm form);

} // namespace sealwick::cli
