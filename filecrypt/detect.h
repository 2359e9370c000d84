// Finding which cipher and which bytes of a pass phrase open an encrypted file. The format records
// no algorithm and hashes the pass phrase's bytes as they were on the machine that encrypted, so a
// file is opened by trying: every listed cipher, and the pass phrase in the encodings older
// Windows systems used. Each try is one key set-up and one 32-byte encryption.
#pragma once

#include "block_cipher.h"
#include "filecrypt.h"

#include <array>
#include <cstddef>
#include <memory>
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

enum class CheckBlockRead : uint8_t {
    cbOk,
    cbUnableOpen,   // the file cannot be opened
    cbNotEncrypted, // shorter than a CheckBlock
};

// The first 32 bytes of an encrypted file; throws FileIoError when reading fails midway.
[[nodiscard]] CheckBlockRead ReadCheckBlock(const std::string& path, StoredCheckBlock& stored);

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

struct AlgorithmEntry;

// The ciphers a run tries, each keyed under each form of its pass phrase the first time that pair is
// tried and kept for the files after: a run over many files keys every pair once instead of once
// per file. One thread's alone, since a keyed cipher carries a file's chaining state.
class CipherKeys {
public:
    // only: the one algorithm to try; null: every registered one, in the registry's order.
    CipherKeys(const AlgorithmEntry* only, std::string_view passphrase);
    CipherKeys(const CipherKeys&) = delete;
    CipherKeys& operator=(const CipherKeys&) = delete;
    ~CipherKeys();

    [[nodiscard]] std::span<const AlgorithmEntry* const> Entries() const noexcept { return entries; }
    [[nodiscard]] const PassphraseCandidates& Candidates() const noexcept { return candidates; }
    // The cipher of Entries()[entry] keyed under candidate candidate.
    [[nodiscard]] KeyedCipher& Keyed(size_t entry, size_t candidate);
    // The first pair whose CheckBlock is the stored one, in FindCipher's order.
    [[nodiscard]] std::optional<CipherMatch> Find(const StoredCheckBlock& stored);

private:
    struct Slot {
        std::unique_ptr<BlockCipher> cipher;
        std::unique_ptr<KeyedCipher> keyed; // declared after the cipher it wipes, so it goes first
    };
    std::vector<const AlgorithmEntry*> entries;
    PassphraseCandidates candidates;
    std::vector<Slot> pairs; // candidate-major; after the candidates whose bytes the keys refer to
};

// The name of the registered algorithm the file opens with under the pass phrase's bytes as given;
// empty for none. The file is read once.
[[nodiscard]] std::string_view MatchingAlgorithm(const std::string& path, std::string_view passphrase);

} // namespace sealwick
