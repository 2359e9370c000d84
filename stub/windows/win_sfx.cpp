// The Decrypt command of the Windows stub, behind the same declarations as on Linux (sfx.h), so that
// the stub logic and the window call it alike. The payload is decrypted where it lies in the
// program's own file, into a work file that gets the restored name only when complete.
#include "bytes.h"
#include "filecrypt.h"
#include "passphrase_forms.h"
#include "sfx.h"
#include "stream.h"
#include "stub_logic.h"
#include "win_files.h"

#include <algorithm>
#include <vector>

namespace sealwick {

namespace {

using win::Handle;

// Reads the name field of the open program; on sxDone the read position is where the payload starts.
SfxExtractResult ReadNames(HANDLE program, const std::string& programPath, uint64_t payloadOffset,
                           std::string& payloadName, std::string& restoredName)
{
    if (const auto sized = CheckSfxSize(win::SizeOf(program, programPath), payloadOffset);
        sized != SfxExtractResult::sxDone) {
        return sized;
    }
    SfxNameField field{};
    win::SeekTo(program, payloadOffset - SfxNameFieldBytes, programPath);
    if (win::ReadUpTo(program, field.data(), field.size(), programPath) != field.size()) {
        return SfxExtractResult::sxNoPayload;
    }
    if (const auto named = NamesFromField(field, payloadName, restoredName); named != SfxExtractResult::sxDone) {
        return named;
    }
    // The field comes from a file anyone may have made: no name Windows takes for a device.
    return IsWindowsFileName(payloadName) && IsWindowsFileName(restoredName) ? SfxExtractResult::sxDone
                                                                             : SfxExtractResult::sxDamaged;
}

Handle OpenProgram(const std::string& programPath)
{
    Handle program = win::OpenForReading(programPath);
    if (!program.Valid()) {
        win::ThrowSystemError("cannot read", programPath, ::GetLastError());
    }
    return program;
}

// The body in one chain, chunk after chunk: a stub restores one file, and the plain way is enough.
bool DecryptBody(HANDLE program, const std::string& programPath, win::WorkFile& out, BlockCipher& cipher,
                 uint64_t total, const ProgressCallback& progress)
{
    std::vector<uint8_t> chunk(StreamChunkBytes);
    uint64_t done = 0;
    bool completed = true;
    for (;;) {
        const size_t n = win::ReadUpTo(program, chunk.data(), chunk.size(), programPath);
        cipher.DecryptCbc(chunk.data(), chunk.data(), n);
        win::WriteAll(out.Get(), chunk.data(), n, out.ShownName());
        done += n;
        if (progress && !progress(done, std::max(total, done))) {
            completed = false;
            break;
        }
        if (n < chunk.size()) {
            break;
        }
    }
    SecureFill(chunk.data(), 0, chunk.size());
    return completed;
}

// Reads the program's names and tests the pass phrase against its CheckBlock; on sxDone the read
// position is where the body starts.
SfxExtractResult OpenPayload(HANDLE program, const std::string& programPath, uint64_t payloadOffset,
                             std::string_view passphrase, BlockCipher& cipher, std::string& restoredName)
{
    if (passphrase.empty()) {
        return SfxExtractResult::sxNoPassword;
    }
    std::string payloadName;
    if (const auto found = ReadNames(program, programPath, payloadOffset, payloadName, restoredName);
        found != SfxExtractResult::sxDone) {
        return found;
    }
    StoredCheckBlock stored{};
    if (win::ReadUpTo(program, stored.data(), stored.size(), programPath) < stored.size()) {
        return SfxExtractResult::sxDamaged;
    }
    // The pass phrase's forms in the order the tool tries them, so the tool and the stub agree on
    // every program; the cipher is left keyed under the one that opens the payload.
    const PassphraseCandidates candidates(passphrase);
    BlockCipher* const ciphers[] = {&cipher};
    const std::optional<CipherMatch> match = FindCipher(stored, candidates, ciphers);
    return match && CheckBlockOpens(stored, candidates.Bytes(match->candidate), cipher)
               ? SfxExtractResult::sxDone
               : SfxExtractResult::sxIncorrectPass;
}

} // namespace

SfxExtractResult InspectSfx(const std::string& programPath, uint64_t payloadOffset, SfxPayload& payload)
{
    const Handle program = OpenProgram(programPath);
    std::string payloadName;
    const SfxExtractResult found =
        ReadNames(program.Get(), programPath, payloadOffset, payloadName, payload.restoredName);
    if (found == SfxExtractResult::sxDone) {
        payload.plainBytes = win::SizeOf(program.Get(), programPath) - payloadOffset - CheckBlockBytes;
    }
    return found;
}

SfxExtractResult CheckSfxPassphrase(const std::string& programPath, uint64_t payloadOffset, std::string_view passphrase,
                                    BlockCipher& cipher)
{
    const WipeOnExit wipe(cipher);
    const Handle program = OpenProgram(programPath);
    std::string restoredName;
    return OpenPayload(program.Get(), programPath, payloadOffset, passphrase, cipher, restoredName);
}

SfxExtractResult ExtractSfx(const std::string& programPath, uint64_t payloadOffset, const std::string& targetFolder,
                            std::string_view passphrase, BlockCipher& cipher, bool replace,
                            const ProgressCallback& progress)
{
    const WipeOnExit wipe(cipher);
    const Handle program = OpenProgram(programPath);
    std::string restoredName;
    // The pass phrase is tested before anything is created, so a wrong one leaves the folder as it was.
    if (const auto opened = OpenPayload(program.Get(), programPath, payloadOffset, passphrase, cipher, restoredName);
        opened != SfxExtractResult::sxDone) {
        return opened;
    }

    const std::wstring folder = win::Widen(targetFolder.empty() ? "." : targetFolder);
    if (!win::IsFolder(folder)) {
        return SfxExtractResult::sxUnableOut;
    }
    const std::wstring name = win::Widen(restoredName);
    if (!replace && win::EntryExists(win::JoinPath(folder, name))) {
        return SfxExtractResult::sxOutputExists;
    }
    win::WorkFile out(folder);
    if (!out.Valid()) {
        return SfxExtractResult::sxUnableOut;
    }
    const uint64_t body = win::SizeOf(program.Get(), programPath) - payloadOffset - CheckBlockBytes;
    if (!DecryptBody(program.Get(), programPath, out, cipher, body, progress)) {
        return SfxExtractResult::sxCancelled;
    }
    return out.Commit(name, replace) ? SfxExtractResult::sxDone : SfxExtractResult::sxOutputExists;
}

} // namespace sealwick

namespace sealwick::stub {

// GetFileAttributes reads a link or junction itself, never its target.
bool RestoredNameTaken(const std::string& folder, const std::string& name)
{
    return win::EntryExists(win::JoinPath(win::Widen(folder), win::Widen(name)));
}

} // namespace sealwick::stub
