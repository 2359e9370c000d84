// Finding which cipher and which bytes of a pass phrase open an encrypted file. The format records
// no algorithm and hashes the pass phrase's bytes as they were on the machine that encrypted, so a
// file is opened by trying: every listed cipher, and the pass phrase in the encodings older
// Windows systems used. Each try is one key set-up and one 32-byte encryption.
#pragma once

#include "block_cipher.h"
#include "filecrypt.h"
#include "passphrase_forms.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sealwick {

enum class CheckBlockRead : uint8_t {
    cbOk,
    cbUnableOpen,   // the file cannot be opened
    cbNotEncrypted, // shorter than a CheckBlock
};

// The first 32 bytes of an encrypted file; throws FileIoError when reading fails midway.
[[nodiscard]] CheckBlockRead ReadCheckBlock(const std::string& path, StoredCheckBlock& stored);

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

// CheckEncryptedFile under each form of the pass phrase in PassphraseCandidates' order, as decrypt,
// check and the stubs try them: frDone when one opens the file.
[[nodiscard]] FileCryptResult CheckEncryptedFileForms(const std::string& path, std::string_view passphrase,
                                                      BlockCipher& cipher);

// The name of the registered algorithm the file opens with under the pass phrase's bytes as given;
// empty for none. The file is read once.
[[nodiscard]] std::string_view MatchingAlgorithm(const std::string& path, std::string_view passphrase);

} // namespace sealwick
