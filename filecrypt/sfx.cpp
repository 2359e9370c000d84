#include "sfx.h"

#include "file_io.h"
#include "filecrypt.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sealwick {

namespace {

constexpr std::string_view PayloadExtension = ".dpa";
constexpr std::string_view ProgramExtension = ".exe";

// Both directions stream through one buffer: the payload may be far larger than memory.
constexpr size_t CopyChunkBytes = size_t{1} << 16;

const SfxStub BlowfishStubValues{"blowfish.bin", BlowfishStubLength};
const SfxStub TwofishStubValues{"twofish.bin", TwofishStubLength};

struct SplitName {
    std::string_view folder; // up to and including the last "/", or empty
    std::string_view stem;   // the file name without its extension
    std::string_view extension;
};

// The extension is the part from the last "." after the last folder separator.
SplitName Split(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {path.substr(0, nameStart), name, {}};
    }
    return {path.substr(0, nameStart), name.substr(0, dot), name.substr(dot)};
}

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

// Removes a file this run created unless the run got to keep it.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(std::string filePath) : path(std::move(filePath)) {}
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    ~RemoveUnlessKept()
    {
        if (!kept) {
            ::unlink(path.c_str());
        }
    }
    void Keep() noexcept { kept = true; }

private:
    std::string path;
    bool kept = false;
};

std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty()) {
        return std::string(name);
    }
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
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

// Checks the program's length, reads its SfxNameField and takes the PayloadName from it. On sxDone
// the read position is right behind the field, where the payload starts.
SfxExtractResult ReadPayloadName(int program, const std::string& programPath, uint64_t payloadOffset,
                                 std::string& payloadName)
{
    const uint64_t size = SizeOf(program, programPath);
    if (payloadOffset < SfxNameFieldBytes || size <= payloadOffset) {
        return SfxExtractResult::sxNoPayload;
    }
    if (size - payloadOffset < CheckBlockBytes) {
        return SfxExtractResult::sxDamaged;
    }
    SfxNameField field{};
    SeekTo(program, payloadOffset - SfxNameFieldBytes, "cannot read", programPath);
    if (ReadFull(program, field.data(), field.size(), programPath) != field.size()) {
        return SfxExtractResult::sxNoPayload;
    }
    // The field comes from a file anyone may have altered: neither the extracted nor the restored
    // name may lead out of the target folder.
    payloadName = ParsePayloadName(field);
    const size_t stemLength = payloadName.size() - std::min(payloadName.size(), PayloadExtension.size());
    const std::string_view outputName = std::string_view(payloadName).substr(0, stemLength);
    if (!IsPlainFileName(payloadName) || !IsPlainFileName(outputName)) {
        return SfxExtractResult::sxDamaged;
    }
    return SfxExtractResult::sxDone;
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

std::string PayloadNameFor(std::string_view encryptedPath)
{
    return std::string(Split(encryptedPath).stem) + std::string(PayloadExtension);
}

std::string SfxTargetName(std::string_view plainPath)
{
    const SplitName parts = Split(plainPath);
    if (parts.extension == ProgramExtension) {
        // The program must not take the plain program's own name.
        return std::string(parts.folder) + "C_" + std::string(parts.stem) + std::string(parts.extension);
    }
    return std::string(parts.folder) + std::string(parts.stem) + std::string(ProgramExtension);
}

SfxNameField MakeSfxNameField(std::string_view payloadName)
{
    SfxNameField field;
    field.fill(' ');
    std::copy_n(payloadName.begin(), std::min(payloadName.size(), field.size()), field.begin());
    return field;
}

std::string ParsePayloadName(const SfxNameField& field)
{
    const std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
    const size_t at = text.rfind(PayloadExtension);
    if (at == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(0, at + PayloadExtension.size()));
}

bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

SfxResult BuildSfx(const std::string& stubPath, uint64_t stubLength, const std::string& targetPath,
                   const std::string& encryptedPath)
{
    const std::string payloadName = PayloadNameFor(encryptedPath);
    if (payloadName.size() > SfxNameFieldBytes) {
        return SfxResult::sfxNameTooLong;
    }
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
        return SfxResult::sfxCopyFailed;
    }
    const auto stubMode = static_cast<mode_t>(stubStat.st_mode & 0777);

    // Copy: never over an existing file, and with the stub's permissions (umask aside), so the
    // program keeps the stub's run permission.
    UniqueFd copy(::open(targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, stubMode));
    if (!copy.Valid()) {
        return SfxResult::sfxCopyFailed;
    }
    RemoveUnlessKept target(targetPath);
    CopyToEnd(stub.Get(), stubPath, copy.Get(), targetPath);
    if (::fchmod(copy.Get(), stubMode) != 0) {
        ThrowIoError("cannot write", targetPath, errno);
    }
    copy.Close(targetPath);

    // The copy carries the stub's permissions; one the user may not write stays unfinished.
    UniqueFd out(::open(targetPath.c_str(), O_WRONLY | O_CLOEXEC));
    if (!out.Valid()) {
        return SfxResult::sfxTargetNotWritable;
    }
    const SfxNameField field = MakeSfxNameField(payloadName);
    SeekTo(out.Get(), stubLength, "cannot write", targetPath);
    WriteFull(out.Get(), field.data(), field.size(), targetPath);
    CopyToEnd(encrypted.Get(), encryptedPath, out.Get(), targetPath);
    out.Close(targetPath);
    target.Keep();

    // The program now carries the encrypted file; a copy that cannot be removed is harmless.
    ::unlink(encryptedPath.c_str());
    return SfxResult::sfxDone;
}

SfxExtractResult InspectSfx(const std::string& programPath, uint64_t payloadOffset)
{
    const UniqueFd program = OpenProgram(programPath);
    std::string payloadName;
    return ReadPayloadName(program.Get(), programPath, payloadOffset, payloadName);
}

SfxExtractResult ExtractSfx(const std::string& programPath, uint64_t payloadOffset, const std::string& targetFolder,
                            std::string_view passphrase, BlockCipher& cipher, const ProgressCallback& progress)
{
    if (passphrase.empty()) {
        return SfxExtractResult::sxNoPassword;
    }
    const UniqueFd program = OpenProgram(programPath);
    std::string payloadName;
    if (const auto found = ReadPayloadName(program.Get(), programPath, payloadOffset, payloadName);
        found != SfxExtractResult::sxDone) {
        return found;
    }
    const std::string outputName = payloadName.substr(0, payloadName.size() - PayloadExtension.size());

    std::string extractedPath = Join(targetFolder, payloadName) + ".XXXXXX";
    UniqueFd extracted(::mkostemp(extractedPath.data(), O_CLOEXEC));
    if (!extracted.Valid()) {
        return SfxExtractResult::sxUnableOut;
    }
    const RemoveUnlessKept removeExtracted(extractedPath);
    // The read position is right behind the field: the payload runs from there to the end.
    CopyToEnd(program.Get(), programPath, extracted.Get(), extractedPath);
    extracted.Close(extractedPath);

    switch (DecryptFile(extractedPath, Join(targetFolder, outputName), passphrase, cipher, progress)) {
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
    case FileCryptResult::frUnableOut:
    case FileCryptResult::frSameFile:
        break;
    }
    return SfxExtractResult::sxUnableOut;
}

} // namespace sealwick
