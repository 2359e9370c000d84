// The page's engine: the functions its worker calls, over the ciphers and the file format's
// system-free code. The page reads the file itself, in slices, and hands this the bytes it asks for:
// the CheckBlock, the name fields behind each known stub length, then the body chunk by chunk, so a
// file of any size passes through a buffer of one chunk.
//
// One run at a time (the worker runs one): sw_passphrase, then sw_open_encrypted or
// sw_open_program (decryption) or sw_start_encryption, then sw_process for each chunk, then sw_end,
// which wipes the pass phrase, its converted forms and the key schedule.
#include "sealwick_web.h"

#include "bytes.h"
#include "carried.h"
#include "file_names.h"
#include "filecrypt.h"
#include "passphrase_forms.h"
#include "registry.h"
#include "sfx.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sealwick::web {

namespace {

// The pass phrase's bytes as typed (UTF-8) lie in one place for the engine's life, wiped after
// each run, rather than in heap blocks that are freed and reused.
constexpr size_t MaxPassphraseBytes = 64 * 1024;
std::array<uint8_t, MaxPassphraseBytes> passphraseBytes{};

struct Run {
    size_t passphraseLength = 0;
    std::unique_ptr<PassphraseCandidates> candidates;
    std::unique_ptr<BlockCipher> cipher;
    PassphraseForm form = PassphraseForm::pfAsGiven;
    std::string carriedName;
};

Run run;
std::string answer; // the text the last call that returns one gave, until the next

std::string_view Passphrase()
{
    return {reinterpret_cast<const char*>(passphraseBytes.data()), run.passphraseLength};
}

const PassphraseCandidates& Candidates()
{
    if (!run.candidates) {
        run.candidates = std::make_unique<PassphraseCandidates>(Passphrase());
    }
    return *run.candidates;
}

// Keys the run's cipher under bytes, as making their CheckBlock does; the body starts at the IV. An
// encryption writes that CheckBlock first (to checkOut); a decryption has matched it already.
void KeyCipher(const AlgorithmEntry& entry, std::string_view bytes, uint8_t* checkOut = nullptr)
{
    run.cipher = entry.create();
    auto check = MakeCheckBlock(bytes, *run.cipher);
    if (checkOut != nullptr) {
        std::memcpy(checkOut, check.data(), check.size());
    }
    SecureFillObject(check, 0);
}

StoredCheckBlock Stored(const uint8_t* bytes)
{
    StoredCheckBlock stored;
    std::memcpy(stored.data(), bytes, stored.size());
    return stored;
}

const char* Answer(std::string text)
{
    answer = std::move(text);
    return answer.c_str();
}

} // namespace

} // namespace sealwick::web

using namespace sealwick;
using namespace sealwick::web;

extern "C" {

// The algorithms in the tool's list order.
EMSCRIPTEN_KEEPALIVE int sw_algorithm_count()
{
    return static_cast<int>(Algorithms().size());
}

EMSCRIPTEN_KEEPALIVE const char* sw_algorithm_name(int index)
{
    return Answer(std::string(Algorithms()[static_cast<size_t>(index)].name));
}

// The known program layouts: where each one's name field starts. The page reads the name field and
// the CheckBlock behind it (sw_program_window_bytes) at each offset its file is long enough for.
EMSCRIPTEN_KEEPALIVE int sw_layout_count()
{
    return static_cast<int>(KnownSfxLayouts().size());
}

EMSCRIPTEN_KEEPALIVE double sw_layout_offset(int index)
{
    return static_cast<double>(KnownSfxLayouts()[static_cast<size_t>(index)].stubLength);
}

EMSCRIPTEN_KEEPALIVE int sw_program_window_bytes()
{
    return static_cast<int>(SfxNameFieldBytes + CheckBlockBytes);
}

// Wipes the pass phrase, its converted forms and the key; the next run starts from sw_passphrase.
EMSCRIPTEN_KEEPALIVE void sw_end()
{
    if (run.cipher) {
        run.cipher->Wipe();
    }
    SecureFill(passphraseBytes.data(), 0, run.passphraseLength);
    run = Run{};
}

// A fresh run: where the page copies the pass phrase's length bytes; null when it is longer than
// any the engine takes. Whatever an earlier run left is wiped first.
EMSCRIPTEN_KEEPALIVE uint8_t* sw_passphrase(size_t length)
{
    sw_end();
    if (length > MaxPassphraseBytes) {
        return nullptr;
    }
    run.passphraseLength = length;
    return passphraseBytes.data();
}

// An encrypted file's first 32 bytes: the index of the first algorithm, in list order, whose
// CheckBlock they are under the first form of the pass phrase that has one (the bytes as typed
// first), as the tool tries them; -1 when none. The cipher is then keyed for the body.
EMSCRIPTEN_KEEPALIVE int sw_open_encrypted(const uint8_t* head)
{
    std::vector<std::unique_ptr<BlockCipher>> owned;
    std::vector<BlockCipher*> ciphers;
    for (const AlgorithmEntry& entry : Algorithms()) {
        owned.push_back(entry.create());
        ciphers.push_back(owned.back().get());
    }
    const std::optional<CipherMatch> match = FindCipher(Stored(head), Candidates(), ciphers);
    if (!match) {
        return -1;
    }
    run.form = Candidates().Form(match->candidate);
    KeyCipher(Algorithms()[match->cipher], Candidates().Bytes(match->candidate));
    return static_cast<int>(match->cipher);
}

// The name field and the CheckBlock behind it, read at sw_layout_offset(layout) of a program.
EMSCRIPTEN_KEEPALIVE int sw_open_program(int layoutIndex, const uint8_t* window)
{
    const SfxLayout& layout = KnownSfxLayouts()[static_cast<size_t>(layoutIndex)];
    SfxNameField field;
    std::memcpy(field.data(), window, field.size());
    std::optional<std::string> name = CarriedNameInField(field);
    if (!name) {
        return paNoProgram;
    }
    run.carriedName = std::move(*name);
    const StoredCheckBlock stored = Stored(window + SfxNameFieldBytes);
    const std::optional<size_t> candidate = CarriedPayloadOpens(layout, stored, Candidates());
    if (!candidate) {
        return paNotOpened;
    }
    if (!IsCarriedFileName(run.carriedName)) {
        return paNameRefused;
    }
    run.form = Candidates().Form(*candidate);
    KeyCipher(*FindAlgorithm(layout.algorithm), Candidates().Bytes(*candidate));
    return paOpened;
}

// The name the program carries, from the last sw_open_program that found one.
EMSCRIPTEN_KEEPALIVE const char* sw_carried_name()
{
    return Answer(run.carriedName);
}

// Which form of the pass phrase opened the file: "" (as typed), "Windows-1252" or "ISO-8859-1".
EMSCRIPTEN_KEEPALIVE const char* sw_form_name()
{
    return Answer(std::string(FormName(run.form)));
}

// Keys the algorithm under the pass phrase as typed and writes the file's CheckBlock to out, which
// the page writes first; the body follows through sw_process.
EMSCRIPTEN_KEEPALIVE int sw_start_encryption(int algorithm, uint8_t* out)
{
    if (algorithm < 0 || static_cast<size_t>(algorithm) >= Algorithms().size()) {
        return -1;
    }
    KeyCipher(Algorithms()[static_cast<size_t>(algorithm)], Passphrase(), out);
    return 0;
}

// One chunk of the body, in place: every chunk but the last a whole number of blocks, so that the
// chain runs on from one call to the next as in one pass. -1 for a misplaced tail.
EMSCRIPTEN_KEEPALIVE int sw_process(uint8_t* data, size_t length, int decrypt, int last)
{
    if (!run.cipher || (last == 0 && length % static_cast<size_t>(run.cipher->BlockSize() / 8) != 0)) {
        return -1;
    }
    if (decrypt != 0) {
        run.cipher->DecryptCbc(data, data, length);
    } else {
        run.cipher->EncryptCbc(data, data, length);
    }
    return 0;
}

// The names the tool gives: NAME.DPc for an encrypted file; the name without .DPc for a decrypted
// one, "" when that leaves no name.
EMSCRIPTEN_KEEPALIVE const char* sw_encrypted_name(const char* plain)
{
    return Answer(EncryptedNameFor(plain));
}

EMSCRIPTEN_KEEPALIVE const char* sw_plain_name(const char* encrypted)
{
    return Answer(PlainNameFor(encrypted).value_or(std::string()));
}

} // extern "C"
