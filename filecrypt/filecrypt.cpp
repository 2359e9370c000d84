#include "filecrypt.h"

#include "bytes.h"
#include "file_io.h"
#include "output_file.h"
#include "registry.h"
#include "stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sealwick {

namespace {

std::atomic<unsigned> fileThreads{0};

// The bytes of a regular file from position to its end; UnknownSize for anything else (a pipe) and
// for a file that could not be looked at (null).
uint64_t SizeFrom(const struct stat* st, uint64_t position)
{
    if (st == nullptr || !S_ISREG(st->st_mode)) {
        return UnknownSize;
    }
    const auto size = static_cast<uint64_t>(st->st_size);
    return size > position ? size - position : 0;
}

uint64_t SizeFrom(int fd, uint64_t position)
{
    struct stat st {};
    return SizeFrom(::fstat(fd, &st) == 0 ? &st : nullptr, position);
}

// Sets errno as the last thing a procedure does, after the destructors that close files, so the
// caller can name the cause of frUnableOpen and frUnableOut.
class KeepErrno {
public:
    KeepErrno() = default;
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;
    ~KeepErrno() { errno = value; }
    void Set(int error) noexcept { value = error; }

private:
    int value = 0;
};

UniqueFd OpenInput(const std::string& path, KeepErrno& cause)
{
    UniqueFd in = OpenForReading(path);
    if (!in.Valid()) {
        cause.Set(errno);
    }
    return in;
}

FileCryptResult OutputFailure(const OutputFile& out, KeepErrno& cause)
{
    switch (out.Current()) {
    case OutputFile::State::osExists:
        return FileCryptResult::frOutputExists;
    case OutputFile::State::osNotAFile:
        return FileCryptResult::frOutputNotFile;
    case OutputFile::State::osReady:
    case OutputFile::State::osCannotCreate:
        break;
    }
    cause.Set(out.Error());
    return FileCryptResult::frUnableOut;
}

bool Report(const ProgressCallback& progress, uint64_t done, uint64_t total)
{
    return !progress || progress(done, std::max(total, done));
}

// Keys another instance of a file's cipher with the same KeyBlock. Each chunk loads its own
// chaining value, so the CheckBlock run that leaves the first instance keyed is not needed here.
void KeySecondCipher(std::string_view passphrase, BlockCipher& second)
{
    KeyBlock keyBlock = DeriveKeyBlock(passphrase);
    second.Initialize(keyBlock.data(), FileKeyBits(second), nullptr);
    SecureFillObject(keyBlock, 0);
}

// Helper threads pay off only for a file of several chunks and with a core to spare for them. The
// size is UnknownSize for an input that is not a regular file.
bool WithHelpers(uint64_t sizeHint)
{
    return sizeHint > StreamChunkBytes && FileThreads() > 1;
}

// Encryption is one chain from the first block to the last, so one thread computes it, chunk after
// chunk, while others read and write.
bool EncryptBody(int in, const std::string& inPath, OutputFile& out, BlockCipher& cipher, uint64_t sizeHint,
                 const ProgressCallback& progress)
{
    StreamWork work;
    work.transforms.emplace_back(
        [&cipher](uint8_t* data, size_t size, const uint8_t*) { cipher.EncryptCbc(data, data, size); });
    work.helpers = WithHelpers(sizeHint);
    work.sizeHint = sizeHint;
    const uint64_t total = sizeHint == UnknownSize ? 0 : sizeHint;
    work.onChunk = [&progress, total](uint64_t done) { return Report(progress, done, total); };
    return StreamFile({in, inPath, out.Fd(), out.Target()}, work);
}

// CBC decryption of a chunk needs only the ciphertext block before it, so a file of several chunks
// is decrypted on two threads, each with its own instance of the cipher keyed alike.
bool DecryptBody(int in, const std::string& inPath, OutputFile& out, BlockCipher& cipher, std::string_view passphrase,
                 uint64_t sizeHint, const ProgressCallback& progress)
{
    const size_t b = static_cast<size_t>(cipher.BlockSize() / 8);
    std::array<uint8_t, MaxChainBytes> iv{};
    cipher.ReadIv(iv.data());

    StreamWork work;
    work.helpers = WithHelpers(sizeHint);
    work.sizeHint = sizeHint;
    std::unique_ptr<BlockCipher> second;
    if (work.helpers) {
        second = cipher.NewInstance();
        KeySecondCipher(passphrase, *second);
    }

    for (BlockCipher* c : {&cipher, second.get()}) {
        if (c != nullptr) {
            work.transforms.emplace_back([c](uint8_t* data, size_t size, const uint8_t* chain) {
                c->LoadIv(chain);
                c->DecryptCbc(data, data, size);
            });
        }
    }
    work.chainBytes = b;
    work.firstChain = std::span<const uint8_t>(iv.data(), b);
    const uint64_t total = sizeHint == UnknownSize ? 0 : sizeHint;
    work.onChunk = [&progress, total](uint64_t done) { return Report(progress, done, total); };
    const bool completed = StreamFile({in, inPath, out.Fd(), out.Target()}, work);
    if (second) {
        second->Wipe();
    }
    SecureFillObject(iv, 0);
    return completed;
}

OutputRules WithLimit(const OutputRules& rules, const OutputRules& limit)
{
    OutputRules limited = rules;
    limited.createMode &= limit.createMode;
    limited.readableAtMost &= limit.readableAtMost;
    return limited;
}

// What a new output may be given: never more access for group and others than the input grants,
// whatever the umask, so a private file stays private through encryption and back. An encrypted
// file also takes the plain file's read and write bits (under the umask), as ccrypt keeps a file's
// mode; execute bits are not carried. A decrypted file's owner keeps reading and writing it: its
// input may be a self-extracting program installed read-only.
OutputRules LimitOfInput(const struct stat* input, bool ownerBitsToo)
{
    OutputRules limit;
    if (input != nullptr) {
        limit.readableAtMost = input->st_mode & 0777;
        if (ownerBitsToo) {
            limit.createMode = input->st_mode & 0666;
        }
    }
    return limit;
}

OutputRules LimitOfEncryptInput(int in)
{
    struct stat input {};
    return LimitOfInput(::fstat(in, &input) == 0 ? &input : nullptr, true);
}

using MakeOutput = std::function<std::unique_ptr<OutputFile>(const OutputRules& limit)>;

// Commits a complete output and tells, when asked, whether it is on disk.
FileCryptResult Committed(OutputFile& out, bool* durable)
{
    if (!out.Commit()) {
        return FileCryptResult::frOutputExists;
    }
    if (durable != nullptr) {
        *durable = out.Durable();
    }
    return FileCryptResult::frDone;
}

// Compares a stored CheckBlock with the key's; frDone when they match.
FileCryptResult TestStoredCheckBlock(const StoredCheckBlock& stored, const KeyedCipher& keyed)
{
    return keyed.Opens(stored) ? FileCryptResult::frDone : FileCryptResult::frIncorrectPass;
}

// Reads the stored CheckBlock and compares it with the key's.
FileCryptResult TestCheckBlock(int in, const std::string& inPath, const KeyedCipher& keyed)
{
    StoredCheckBlock stored{};
    if (ReadFull(in, stored.data(), stored.size(), inPath) < stored.size()) {
        return FileCryptResult::frNotEncrypted;
    }
    return TestStoredCheckBlock(stored, keyed);
}

// Decrypts the encrypted file that starts at the input's current position (or, when its CheckBlock
// was already read, right behind that) and runs to its end into the output makeOutput opens.
FileCryptResult DecryptOpen(int in, const std::string& inPath, const StoredCheckBlock* alreadyRead, KeyedCipher& keyed,
                            const ProgressCallback& progress, const MakeOutput& makeOutput, KeepErrno& cause,
                            bool* durable = nullptr)
{
    const off_t start = ::lseek(in, 0, SEEK_CUR);
    // The pass phrase is tested before the output is touched, so a wrong one changes nothing on disk.
    if (const FileCryptResult tested =
            alreadyRead != nullptr ? TestStoredCheckBlock(*alreadyRead, keyed) : TestCheckBlock(in, inPath, keyed);
        tested != FileCryptResult::frDone) {
        return tested;
    }

    struct stat inStat {};
    const bool looked = ::fstat(in, &inStat) == 0;
    const std::unique_ptr<OutputFile> out = makeOutput(LimitOfInput(looked ? &inStat : nullptr, false));
    if (out->Current() != OutputFile::State::osReady) {
        return OutputFailure(*out, cause);
    }
    const uint64_t used = static_cast<uint64_t>(std::max<off_t>(start, 0)) + (alreadyRead ? 0 : CheckBlockBytes);
    if (!DecryptBody(in, inPath, *out, keyed.AtStart(), keyed.Passphrase(), SizeFrom(looked ? &inStat : nullptr, used),
                     progress)) {
        return FileCryptResult::frCancelled;
    }
    return Committed(*out, durable);
}

// DecryptFile into the output makeOutput opens; outPath, when given, is checked against the input.
FileCryptResult DecryptInto(const std::string& inPath, const std::string* outPath, KeyedCipher& keyed,
                            const ProgressCallback& progress, const MakeOutput& makeOutput)
{
    KeepErrno cause;
    const UniqueFd in = OpenInput(inPath, cause);
    if (!in.Valid()) {
        return FileCryptResult::frUnableOpen;
    }
    if (outPath != nullptr && SameFile(inPath, *outPath)) {
        return FileCryptResult::frSameFile;
    }
    return DecryptOpen(in.Get(), inPath, nullptr, keyed, progress, makeOutput, cause);
}

// Encrypts the input from its current position to its end into an output already made.
FileCryptResult EncryptInto(int in, const std::string& inPath, OutputFile& out, KeyedCipher& keyed,
                            const ProgressCallback& progress, KeepErrno& cause, bool* durable = nullptr)
{
    if (out.Current() != OutputFile::State::osReady) {
        return OutputFailure(out, cause);
    }
    WriteFull(out.Fd(), keyed.CheckBlock().data(), keyed.CheckBlock().size(), out.Target());
    const off_t at = ::lseek(in, 0, SEEK_CUR);
    if (!EncryptBody(in, inPath, out, keyed.AtStart(), SizeFrom(in, at > 0 ? static_cast<uint64_t>(at) : 0),
                     progress)) {
        return FileCryptResult::frCancelled;
    }
    return Committed(out, durable);
}

// True when the open input is the run's output file: writing there would read what is being replaced.
bool InputIsOutput(const OpenedRun& run)
{
    struct stat si {};
    struct stat so {};
    const bool looked = run.outName != nullptr ? ::fstatat(run.outFolder, run.outName->c_str(), &so, 0) == 0
                                               : ::stat(run.outPath.c_str(), &so) == 0;
    return ::fstat(run.inFd, &si) == 0 && S_ISREG(si.st_mode) && looked && si.st_dev == so.st_dev &&
           si.st_ino == so.st_ino;
}

// The ends of an opened run that are pipes get a buffer of a whole chunk (see WidenPipe).
void WidenPipes(const OpenedRun& run)
{
    WidenPipe(run.inFd);
    if (run.outFd.Valid()) {
        WidenPipe(run.outFd.Get());
    }
}

// The output of an opened run: its own descriptor, or the file at its path.
MakeOutput OpenedOutput(OpenedRun& run, const OutputRules& rules)
{
    return [&run, &rules](const OutputRules& limit) {
        if (run.outFd.Valid()) {
            return std::make_unique<OutputFile>(std::move(run.outFd), run.outPath);
        }
        if (run.outName != nullptr) {
            return std::make_unique<OutputFile>(run.outFolder, *run.outName, WithLimit(rules, limit), run.outPath);
        }
        return std::make_unique<OutputFile>(run.outPath, WithLimit(rules, limit));
    };
}

MakeOutput OutputIn(int folderFd, const std::string& outName, const OutputRules& rules)
{
    return [folderFd, &outName, &rules](const OutputRules& limit) {
        return std::make_unique<OutputFile>(folderFd, outName, WithLimit(rules, limit));
    };
}

} // namespace

unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

void SetFileThreads(unsigned threads)
{
    fileThreads.store(threads, std::memory_order_relaxed);
}

unsigned FileThreads()
{
    const unsigned set = fileThreads.load(std::memory_order_relaxed);
    return set > 0 ? set : UsableCores();
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

KeyedCipher::KeyedCipher(BlockCipher& c, std::string_view p) : cipher(c), passphrase(p)
{
    try {
        check = MakeCheckBlock(passphrase, cipher);
    } catch (...) {
        cipher.Wipe();
        throw;
    }
    cipher.ReadIv(iv.data());
}

KeyedCipher::~KeyedCipher()
{
    cipher.Wipe();
    SecureFillObject(iv, 0);
}

bool KeyedCipher::Opens(const StoredCheckBlock& stored) const
{
    return EqualInConstantTime(stored.data(), check.data(), check.size());
}

BlockCipher& KeyedCipher::AtStart()
{
    // A run of several chunks loads each chunk's chaining value as the IV, so the key's own is
    // loaded again rather than merely rewound to.
    cipher.LoadIv(iv.data());
    return cipher;
}

FileCryptResult EncryptFile(const std::string& inPath, const std::string& outPath, KeyedCipher& keyed,
                            const OutputRules& rules, const ProgressCallback& progress)
{
    KeepErrno cause;
    const UniqueFd in = OpenInput(inPath, cause);
    if (!in.Valid()) {
        return FileCryptResult::frUnableOpen;
    }
    if (SameFile(inPath, outPath)) {
        return FileCryptResult::frSameFile;
    }
    OutputFile out(outPath, WithLimit(rules, LimitOfEncryptInput(in.Get())));
    return EncryptInto(in.Get(), inPath, out, keyed, progress, cause);
}

FileCryptResult EncryptFile(const std::string& inPath, const std::string& outPath, std::string_view passphrase,
                            BlockCipher& cipher, const OutputRules& rules, const ProgressCallback& progress)
{
    KeyedCipher keyed(cipher, passphrase);
    return EncryptFile(inPath, outPath, keyed, rules, progress);
}

FileCryptResult DecryptFile(const std::string& inPath, const std::string& outPath, KeyedCipher& keyed,
                            const OutputRules& rules, const ProgressCallback& progress)
{
    return DecryptInto(inPath, &outPath, keyed, progress, [&outPath, &rules](const OutputRules& limit) {
        return std::make_unique<OutputFile>(outPath, WithLimit(rules, limit));
    });
}

FileCryptResult DecryptFile(const std::string& inPath, const std::string& outPath, std::string_view passphrase,
                            BlockCipher& cipher, const OutputRules& rules, const ProgressCallback& progress)
{
    KeyedCipher keyed(cipher, passphrase);
    return DecryptFile(inPath, outPath, keyed, rules, progress);
}

FileCryptResult CheckEncryptedFile(const std::string& path, std::string_view passphrase, BlockCipher& cipher)
{
    KeepErrno cause;
    const KeyedCipher keyed(cipher, passphrase);
    const UniqueFd in = OpenInput(path, cause);
    if (!in.Valid()) {
        return FileCryptResult::frUnableOpen;
    }
    return TestCheckBlock(in.Get(), path, keyed);
}

FileCryptResult DecryptFileAt(const std::string& inPath, int folderFd, const std::string& outName,
                              std::string_view passphrase, BlockCipher& cipher, const OutputRules& rules,
                              const ProgressCallback& progress)
{
    KeyedCipher keyed(cipher, passphrase);
    return DecryptInto(inPath, nullptr, keyed, progress, OutputIn(folderFd, outName, rules));
}

FileCryptResult DecryptEmbeddedAt(int inFd, const std::string& inPath, uint64_t offset, int folderFd,
                                  const std::string& outName, std::string_view passphrase, BlockCipher& cipher,
                                  const OutputRules& rules, const ProgressCallback& progress)
{
    KeepErrno cause;
    KeyedCipher keyed(cipher, passphrase);
    if (::lseek(inFd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowIoError("cannot read", inPath, errno);
    }
    return DecryptOpen(inFd, inPath, nullptr, keyed, progress, OutputIn(folderFd, outName, rules), cause);
}

FileCryptResult EncryptOpened(OpenedRun run, KeyedCipher& keyed, const OutputRules& rules,
                              const ProgressCallback& progress)
{
    KeepErrno cause;
    if (!run.outFd.Valid() && InputIsOutput(run)) {
        return FileCryptResult::frSameFile;
    }
    WidenPipes(run);
    const OutputRules limit = LimitOfEncryptInput(run.inFd);
    const std::unique_ptr<OutputFile> out = OpenedOutput(run, rules)(limit);
    return EncryptInto(run.inFd, run.inName, *out, keyed, progress, cause, run.durable);
}

FileCryptResult EncryptOpened(OpenedRun run, std::string_view passphrase, BlockCipher& cipher, const OutputRules& rules,
                              const ProgressCallback& progress)
{
    KeyedCipher keyed(cipher, passphrase);
    return EncryptOpened(std::move(run), keyed, rules, progress);
}

FileCryptResult DecryptOpened(OpenedRun run, const StoredCheckBlock& stored, KeyedCipher& keyed,
                              const OutputRules& rules, const ProgressCallback& progress)
{
    KeepErrno cause;
    if (!run.outFd.Valid() && InputIsOutput(run)) {
        return FileCryptResult::frSameFile;
    }
    WidenPipes(run);
    return DecryptOpen(run.inFd, run.inName, &stored, keyed, progress, OpenedOutput(run, rules), cause, run.durable);
}

FileCryptResult DecryptOpened(OpenedRun run, const StoredCheckBlock& stored, std::string_view passphrase,
                              BlockCipher& cipher, const OutputRules& rules, const ProgressCallback& progress)
{
    KeyedCipher keyed(cipher, passphrase);
    return DecryptOpened(std::move(run), stored, keyed, rules, progress);
}

} // namespace sealwick
