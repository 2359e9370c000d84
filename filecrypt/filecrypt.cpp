#include "filecrypt.h"

#include "bytes.h"
#include "file_io.h"
#include "sha1.h"
#include "stream.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace sealwick {

namespace {

// Wipes the cipher on every way out of a run, exceptions included.
class WipeOnExit {
public:
    explicit WipeOnExit(BlockCipher& c) : cipher(c) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { cipher.Wipe(); }

private:
    BlockCipher& cipher;
};

uint64_t FileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// An existing output must be a file we could open for writing: replacing a folder, or a file the
// user may not write, would not have been allowed either.
bool OutputReplaceable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return true;
    }
    return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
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

// Encryption is one chain from the first block to the last, so one thread computes it, chunk after
// chunk, while others read and write.
bool EncryptBody(int in, const std::string& inPath, PendingFile& out, BlockCipher& cipher, uint64_t total,
                 const ProgressCallback& progress)
{
    StreamWork work;
    work.transforms.emplace_back([&cipher](uint8_t* data, size_t size, const uint8_t*) {
        cipher.EncryptCbc(data, data, size);
    });
    work.onChunk = [&progress, total](uint64_t done) { return Report(progress, done, total); };
    return StreamFile({in, inPath, out.Fd(), out.Target()}, work);
}

// CBC decryption of a chunk needs only the ciphertext block before it, so a file of several chunks
// is decrypted on two threads, each with its own instance of the cipher keyed alike.
bool DecryptBody(int in, const std::string& inPath, PendingFile& out, BlockCipher& cipher,
                 std::string_view passphrase, uint64_t total, const ProgressCallback& progress)
{
    const size_t b = static_cast<size_t>(cipher.BlockSize() / 8);
    std::array<uint8_t, MaxChainBytes> iv{};
    cipher.ReadIv(iv.data());

    std::unique_ptr<BlockCipher> second;
    if (total > StreamChunkBytes && std::thread::hardware_concurrency() > 1) {
        second = cipher.NewInstance();
        KeySecondCipher(passphrase, *second);
    }

    StreamWork work;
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
    work.onChunk = [&progress, total](uint64_t done) { return Report(progress, done, total); };
    const bool completed = StreamFile({in, inPath, out.Fd(), out.Target()}, work);
    if (second) {
        second->Wipe();
    }
    SecureFillObject(iv, 0);
    return completed;
}

} // namespace

bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) {
        diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    }
    return diff == 0;
}

KeyBlock DeriveKeyBlock(std::string_view passphrase)
{
    KeyBlock keyBlock;
    keyBlock.fill(0xFF);
    Sha1 sha;
    sha.Initialize();
    sha.UpdateText(passphrase);
    sha.Final(keyBlock.data());
    return keyBlock;
}

uint32_t FileKeyBits(const BlockCipher& cipher)
{
    return std::min<uint32_t>(8 * KeyBlockBytes, static_cast<uint32_t>(cipher.MaxKeySize()));
}

std::array<uint8_t, CheckBlockBytes> MakeCheckBlock(std::string_view passphrase, BlockCipher& cipher)
{
    KeyBlock keyBlock = DeriveKeyBlock(passphrase);
    cipher.Initialize(keyBlock.data(), FileKeyBits(cipher), nullptr);
    std::array<uint8_t, CheckBlockBytes> check;
    // The KeyBlock encrypted under itself; the body then starts again from the IV.
    cipher.EncryptCbc(keyBlock.data(), check.data(), CheckBlockBytes);
    cipher.Rewind();
    SecureFillObject(keyBlock, 0);
    return check;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FileCryptResult EncryptFile(const std::string& inPath, const std::string& outPath, std::string_view passphrase,
                            BlockCipher& cipher, const ProgressCallback& progress)
{
    const UniqueFd in = OpenForReading(inPath);
    if (!in.Valid()) {
        return FileCryptResult::frUnableOpen;
    }
    if (SameFile(inPath, outPath)) {
        return FileCryptResult::frSameFile;
    }
    if (!OutputReplaceable(outPath)) {
        return FileCryptResult::frUnableOut;
    }
    PendingFile out(outPath);
    if (!out.Valid()) {
        return FileCryptResult::frUnableOut;
    }

    const WipeOnExit wipe(cipher);
    const auto check = MakeCheckBlock(passphrase, cipher);
    WriteFull(out.Fd(), check.data(), check.size(), outPath);
    if (!EncryptBody(in.Get(), inPath, out, cipher, FileSize(in.Get()), progress)) {
        return FileCryptResult::frCancelled;
    }
    out.Commit();
    return FileCryptResult::frDone;
}

FileCryptResult DecryptFile(const std::string& inPath, const std::string& outPath, std::string_view passphrase,
                            BlockCipher& cipher, const ProgressCallback& progress)
{
    const UniqueFd in = OpenForReading(inPath);
    if (!in.Valid()) {
        return FileCryptResult::frUnableOpen;
    }
    if (SameFile(inPath, outPath)) {
        return FileCryptResult::frSameFile;
    }

    // The pass phrase is tested before the output is touched, so a wrong one changes nothing on disk.
    std::array<uint8_t, CheckBlockBytes> stored{};
    if (ReadFull(in.Get(), stored.data(), stored.size(), inPath) < stored.size()) {
        return FileCryptResult::frNotEncrypted;
    }
    const WipeOnExit wipe(cipher);
    // The expected CheckBlock is made by encrypting again, never by decrypting the stored one.
    const auto expected = MakeCheckBlock(passphrase, cipher);
    if (!EqualInConstantTime(stored.data(), expected.data(), stored.size())) {
        return FileCryptResult::frIncorrectPass;
    }

    if (!OutputReplaceable(outPath)) {
        return FileCryptResult::frUnableOut;
    }
    PendingFile out(outPath);
    if (!out.Valid()) {
        return FileCryptResult::frUnableOut;
    }
    const uint64_t size = FileSize(in.Get());
    const uint64_t body = size > CheckBlockBytes ? size - CheckBlockBytes : 0;
    if (!DecryptBody(in.Get(), inPath, out, cipher, passphrase, body, progress)) {
        return FileCryptResult::frCancelled;
    }
    out.Commit();
    return FileCryptResult::frDone;
}

} // namespace sealwick
