// The forms a pass phrase may have been hashed in, and which form and cipher open a CheckBlock. The
// format hashes the pass phrase's bytes as they were on the machine that encrypted, so a file is
// opened by trying the encodings older Windows systems used too. Nothing here touches a file, so
// the stub of every system compiles this as it is, and the tool, its builder and the stubs try the
// same forms in the same order.
#pragma once

#include "block_cipher.h"
#include "filecrypt.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sealwick {

// Which bytes a candidate is.
enum class PassphraseForm : uint8_t {
    pfAsGiven,     // the bytes typed or read, unchanged (UTF-8 when typed here)
    pfWindows1252, // the same characters in Windows-1252
    pfLatin1,      // the same characters in ISO-8859-1
};

// The byte strings a pass phrase may have been hashed as, in the order they are tried: the bytes as
// given, then, when they are valid UTF-8 with characters outside ASCII, their Windows-1252 and
// their ISO-8859-1 bytes (each only when every character has a byte there, and only when it differs
// from the forms before it). The copies are erased when the object goes away.
class PassphraseCandidates {
public:
    explicit PassphraseCandidates(std::string_view given);
    PassphraseCandidates(const PassphraseCandidates&) = delete;
    PassphraseCandidates& operator=(const PassphraseCandidates&) = delete;
    ~PassphraseCandidates();

    struct Candidate {
        PassphraseForm form;
        std::string bytes;
    };
    [[nodiscard]] std::span<const Candidate> All() const noexcept { return candidates; }
    [[nodiscard]] size_t Size() const noexcept { return candidates.size(); }
    [[nodiscard]] std::string_view Bytes(size_t index) const noexcept { return candidates[index].bytes; }
    [[nodiscard]] PassphraseForm Form(size_t index) const noexcept { return candidates[index].form; }

private:
    std::vector<Candidate> candidates;
};

// "Windows-1252" or "ISO-8859-1" for the converted forms, empty for the bytes as given.
[[nodiscard]] std::string_view FormName(PassphraseForm form);

struct CipherMatch {
    size_t cipher;    // index into the ciphers given
    size_t candidate; // index into the candidates
};

// The first cipher, in the order given, and the first candidate whose CheckBlock equals the stored
// one; the candidates are the outer loop, so the bytes as given win over any conversion. Each
// cipher tried is wiped again. nullopt when none opens the file.
[[nodiscard]] std::optional<CipherMatch> FindCipher(const StoredCheckBlock& stored,
                                                    const PassphraseCandidates& candidates,
                                                    std::span<BlockCipher* const> ciphers);
// The same over pass-phrase byte strings of the caller's.
[[nodiscard]] std::optional<CipherMatch> FindCipher(const StoredCheckBlock& stored,
                                                    std::span<const std::string_view> passphrases,
                                                    std::span<BlockCipher* const> ciphers);

} // namespace sealwick
