#include "sfx.h"

#include "file_io.h"
#include "filecrypt.h"
#include "output_file.h"
#include "passphrase_forms.h"
#include "sfx_output.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sealwick {

namespace {

// Both directions stream through one buffer: the payload may be far larger than memory.
constexpr size_t CopyChunkBytes = size_t{1} << 16;

const SfxStub BlowfishStubValues{"blowfish.bin", BlowfishStubLength};
const SfxStub TwofishStubValues{"twofish.bin", TwofishStubLength};
const SfxStub WindowsBlowfishStubValues{"blowfish.exe.bin", WindowsBlowfishStubLength};
const SfxStub WindowsTwofishStubValues{"twofish.exe.bin", WindowsTwofishStubLength};

uint64_t SizeOf(int fd, const std::string& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ThrowIoError("cannot read", path, errno);
    }
    return static_cast<uint64_t>(st.st_size);
}

// Copies from the input's current position to its end onto the output's current position.
void CopyToEnd(int in, const std::string& inPath, int out, const std::string& outPath)
{
    std::vector<uint8_t> buffer(CopyChunkBytes);
    for (;;) {
        const size_t n = ReadFull(in, buffer.data(), buffer.size(), inPath);
        WriteFull(out, buffer.data(), n, outPath);
        if (n < buffer.size()) {
            return;
        }
    }
}

void SeekTo(int fd, uint64_t offset, const char* what, const std::string& path)
{
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowIoError(what, path, errno);
    }
}

UniqueFd OpenProgram(const std::string& programPath)
{
    errno = 0;
    UniqueFd program = OpenForReading(programPath);
    if (!program.Valid()) {
        ThrowIoError("cannot read", programPath, errno != 0 ? errno : EISDIR);
    }
    return program;
}

// Reads the payload's CheckBlock at the read position and tries the pass phrase's forms on it in the
// order the tool tries them, so the tool and the stub agree on every program. On sxDone form is the
// index of the candidate that opens it.
SfxExtractResult OpeningForm(int program, const std::string& programPath, const PassphraseCandidates& candidates,
                             BlockCipher& cipher, size_t& form)
{
    StoredCheckBlock stored{};
    if (ReadFull(program, stored.data(), stored.size(), programPath) != stored.size()) {
        return SfxExtractResult::sxDamaged;
    }
    BlockCipher* const ciphers[] = {&cipher};
    const std::optional<CipherMatch> match = FindCipher(stored, candidates, ciphers);
    if (!match) {
        return SfxExtractResult::sxIncorrectPass;
    }
    form = match->candidate;
    return SfxExtractResult::sxDone;
}

// Checks the program's length, reads its SfxNameField and takes the PayloadName from it. On sxDone
// the read position is right behind the field, where the payload starts.
SfxExtractResult ReadPayloadName(int program, const std::string& programPath, uint64_t payloadOffset,
                                 std::string& payloadName, std::string& restoredName)
{
    if (const auto sized = CheckSfxSize(SizeOf(program, programPath), payloadOffset);
        sized != SfxExtractResult::sxDone) {
        return sized;
    }
    SfxNameField field{};
    SeekTo(program, payloadOffset - SfxNameFieldBytes, "cannot read", programPath);
    if (ReadFull(program, field.data(), field.size(), programPath) != field.size()) {
        return SfxExtractResult::sxNoPayload;
    }
    return NamesFromField(field, payloadName, restoredName);
}

} // namespace

const SfxStub& BlowfishStub()
{
    return BlowfishStubValues;
}

const SfxStub& TwofishStub()
{
    return TwofishStubValues;
}

const SfxStub& SfxStubFor(bool twofish, SfxSystem system)
{
    if (system == SfxSystem::ssWindows) {
        return twofish ? WindowsTwofishStubValues : WindowsBlowfishStubValues;
    }
    return twofish ? TwofishStubValues : BlowfishStubValues;
}

SfxResult BuildSfx(const std::string& stubPath, uint64_t stubLength, const std::string& targetPath,
                   const std::string& encryptedPath, SfxSystem system)
{
    if (const SfxResult named = CheckSfxName(encryptedPath, system); named != SfxResult::sfxDone) {
        return named;
    }
    const std::string payloadName = PayloadNameFor(encryptedPath);
    // The payload is opened before anything is created, so a missing one leaves no target behind.
    errno = 0;
    const UniqueFd encrypted = OpenForReading(encryptedPath);
    if (!encrypted.Valid()) {
        errno = errno != 0 ? errno : EISDIR;
        return SfxResult::sfxUnableOpen;
    }

    // A stub of another length would put the name field where the stub does not look for it.
    const UniqueFd stub = OpenForReading(stubPath);
    struct stat stubStat {};
    if (!stub.Valid() || ::fstat(stub.Get(), &stubStat) != 0 || !S_ISREG(stubStat.st_mode) ||
        static_cast<uint64_t>(stubStat.st_size) != stubLength) {
        return SfxResult::sfxStubMissing;
    }

    // The program is built without a name and named only when complete, never over an existing
    // file. It gets the stub's permissions (umask aside) and may be run wherever it may be read:
    // a stub is only read, so an installed one need not be executable itself.
    OutputRules rules;
    const auto readable = static_cast<mode_t>(stubStat.st_mode & 0444);
    rules.createMode = static_cast<mode_t>((stubStat.st_mode & 0777) | (readable >> 2));
    OutputFile out(targetPath, rules);
    if (const std::optional<SfxResult> refused = SfxOutputRefusal(out)) {
        return *refused;
    }
    CopyToEnd(stub.Get(), stubPath, out.Fd(), targetPath);
    const SfxNameField field = MakeSfxNameField(payloadName);
    SeekTo(out.Fd(), stubLength, "cannot write", targetPath);
    WriteFull(out.Fd(), field.data(), field.size(), targetPath);
    struct stat read {};
    if (::fstat(encrypted.Get(), &read) != 0) {
        ThrowIoError("cannot read", encryptedPath, errno);
    }
    CopyToEnd(encrypted.Get(), encryptedPath, out.Fd(), targetPath);
    return FinishSfx(out, encrypted.Get(), encryptedPath, read);
}

std::optional<SfxResult> SfxOutputRefusal(const OutputFile& out)
{
    switch (out.Current()) {
    case OutputFile::State::osReady:
        return std::nullopt;
    case OutputFile::State::osExists:
        return SfxResult::sfxOutputExists;
    case OutputFile::State::osNotAFile:
        errno = EISDIR;
        return SfxResult::sfxUnableOut;
    case OutputFile::State::osCannotCreate:
        errno = out.Error();
        return SfxResult::sfxUnableOut;
    }
    return SfxResult::sfxUnableOut;
}

SfxResult FinishSfx(OutputFile& out, int encryptedFd, const std::string& encryptedPath, const struct stat& read)
{
    if (!out.Commit()) {
        return SfxResult::sfxOutputExists;
    }
    // The encrypted file goes only when the output is sure to outlive a power cut; a copy that
    // cannot be removed is harmless.
    if (!out.Durable()) {
        return SfxResult::sfxDone;
    }
    if (!UnchangedSince(encryptedFd, encryptedPath, read)) {
        return SfxResult::sfxDoneKept;
    }
    ::unlink(encryptedPath.c_str());
    return SfxResult::sfxDone;
}

SfxExtractResult InspectSfx(const std::string& programPath, uint64_t payloadOffset, SfxPayload& payload)
{
    const UniqueFd program = OpenProgram(programPath);
    std::string payloadName;
    const SfxExtractResult found =
        ReadPayloadName(program.Get(), programPath, payloadOffset, payloadName, payload.restoredName);
    if (found == SfxExtractResult::sxDone) {
        payload.plainBytes = SizeOf(program.Get(), programPath) - payloadOffset - CheckBlockBytes;
    }
    return found;
}

SfxExtractResult CheckSfxPassphrase(const std::string& programPath, uint64_t payloadOffset, std::string_view passphrase,
                                    BlockCipher& cipher)
{
    if (passphrase.empty()) {
        return SfxExtractResult::sxNoPassword;
    }
    const WipeOnExit wipe(cipher);
    const UniqueFd program = OpenProgram(programPath);
    std::string payloadName;
    std::string restoredName;
    if (const auto found = ReadPayloadName(program.Get(), programPath, payloadOffset, payloadName, restoredName);
        found != SfxExtractResult::sxDone) {
        return found;
    }
    size_t form = 0;
    return OpeningForm(program.Get(), programPath, PassphraseCandidates(passphrase), cipher, form);
}

SfxExtractResult ExtractSfx(const std::string& programPath, uint64_t payloadOffset, const std::string& targetFolder,
                            std::string_view passphrase, BlockCipher& cipher, bool replace,
                            const ProgressCallback& progress)
{
    if (passphrase.empty()) {
        return SfxExtractResult::sxNoPassword;
    }
    const UniqueFd program = OpenProgram(programPath);
    std::string payloadName;
    std::string outputName;
    if (const auto found = ReadPayloadName(program.Get(), programPath, payloadOffset, payloadName, outputName);
        found != SfxExtractResult::sxDone) {
        return found;
    }
    const PassphraseCandidates candidates(passphrase);
    size_t form = 0;
    if (const auto opened = OpeningForm(program.Get(), programPath, candidates, cipher, form);
        opened != SfxExtractResult::sxDone) {
        return opened;
    }

    // Every name below is taken inside this folder, never through a link or a special file.
    const UniqueFd folder(
        ::open(targetFolder.empty() ? "." : targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        return SfxExtractResult::sxUnableOut;
    }
    struct stat st {};
    if (!replace && ::fstatat(folder.Get(), outputName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return SfxExtractResult::sxOutputExists;
    }
    // The payload is decrypted where it lies in the program, so the folder needs room for the plain
    // file only and nothing but the restored entry is ever touched.
    OutputRules rules;
    rules.replace = replace;
    rules.followLinks = false;
    // Restored plain text is for its owner only, however the program itself may be read.
    rules.readableAtMost = 0700;
    switch (DecryptEmbeddedAt(program.Get(), programPath, payloadOffset, folder.Get(), outputName,
                              candidates.Bytes(form), cipher, rules, progress)) {
    case FileCryptResult::frDone:
        return SfxExtractResult::sxDone;
    case FileCryptResult::frUnableOpen:
        return SfxExtractResult::sxUnableOpen;
    case FileCryptResult::frIncorrectPass:
        return SfxExtractResult::sxIncorrectPass;
    case FileCryptResult::frNotEncrypted:
        return SfxExtractResult::sxDamaged;
    case FileCryptResult::frCancelled:
        return SfxExtractResult::sxCancelled;
    case FileCryptResult::frOutputExists:
        return SfxExtractResult::sxOutputExists;
    case FileCryptResult::frUnableOut:
    case FileCryptResult::frSameFile:
    case FileCryptResult::frOutputNotFile:
        break;
    }
    return SfxExtractResult::sxUnableOut;
}

} // namespace sealwick
