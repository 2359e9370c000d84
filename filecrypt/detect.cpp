/*
 * Finds the cipher and the form of the pass phrase that open a stored CheckBlock. CipherKeys
 * serves runs over many files, keeping each cipher and candidate pair once it is keyed.
 * MatchingAlgorithm makes its own ciphers for one file and tries the pass phrase only as given,
 * while CheckEncryptedFileForms keeps the caller's cipher and varies the form.
 */
#include "detect.h"

#include "bytes.h"
#include "file_io.h"
#include "registry.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace sealwick {

CheckBlockRead ReadCheckBlock(const std::string& path, StoredCheckBlock& stored)
{
    const UniqueFd in = OpenForReading(path);
    if (!in.Valid()) {
        return CheckBlockRead::cbUnableOpen;
    }
    if (ReadFull(in.Get(), stored.data(), stored.size(), path) < stored.size()) {
        return CheckBlockRead::cbNotEncrypted;
    }
    return CheckBlockRead::cbOk;
}

CipherKeys::CipherKeys(const AlgorithmEntry* only, std::string_view passphrase) : candidates(passphrase)
{
    if (only != nullptr) {
        entries.push_back(only);
    } else {
        for (const AlgorithmEntry& entry : Algorithms()) {
            entries.push_back(&entry);
        }
    }
    // The slots start empty; Keyed sets up a key only when its pair is first asked for.
    pairs.resize(entries.size() * candidates.Size());
}

CipherKeys::~CipherKeys() = default;

KeyedCipher& CipherKeys::Keyed(size_t entry, size_t candidate)
{
    // With 3 entries and 2 candidates, entry 1 under candidate 1 is slot 1 * 3 + 1 = 4 of 6.
    Slot& slot = pairs.at(candidate * entries.size() + entry);
    if (!slot.keyed) {
        slot.cipher = entries[entry]->create();
        slot.keyed = std::make_unique<KeyedCipher>(*slot.cipher, candidates.Bytes(candidate));
    }
    return *slot.keyed;
}

std::optional<CipherMatch> CipherKeys::Find(const StoredCheckBlock& stored)
{
    // Candidates are the outer loop, so all ciphers are tried under the first form before any is
    // keyed under the second.
    for (size_t p = 0; p < candidates.Size(); ++p) {
        for (size_t c = 0; c < entries.size(); ++c) {
            if (Keyed(c, p).Opens(stored)) {
                return CipherMatch{c, p};
            }
        }
    }
    return std::nullopt;
}

FileCryptResult CheckEncryptedFileForms(const std::string& path, std::string_view passphrase, BlockCipher& cipher)
{
    const PassphraseCandidates candidates(passphrase);
    FileCryptResult result = FileCryptResult::frIncorrectPass;
    for (const PassphraseCandidates::Candidate& candidate : candidates.All()) {
        result = CheckEncryptedFile(path, candidate.bytes, cipher);
        // Only a wrong pass phrase leads to the next form; any other result, success or failure,
        // is final.
        if (result != FileCryptResult::frIncorrectPass) {
            break;
        }
    }
    return result;
}

std::string_view MatchingAlgorithm(const std::string& path, std::string_view passphrase)
{
    StoredCheckBlock stored{};
    if (ReadCheckBlock(path, stored) != CheckBlockRead::cbOk) {
        return {};
    }
    // Owns the ciphers while the plain pointers are in use. Both lists follow the order of
    // Algorithms(), which lets the match's cipher index find the name below.
    std::vector<std::unique_ptr<BlockCipher>> owned;
    std::vector<BlockCipher*> ciphers;
    for (const AlgorithmEntry& entry : Algorithms()) {
        owned.push_back(entry.create());
        ciphers.push_back(owned.back().get());
    }
    const std::string_view given[] = {passphrase};
    const std::optional<CipherMatch> match = FindCipher(stored, given, ciphers);
    return match ? Algorithms()[match->cipher].name : std::string_view();
}

} // namespace sealwick
