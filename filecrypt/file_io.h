// Small POSIX file helpers shared by the file procedures and the self-extracting builder: a file
// descriptor that closes itself, whole reads and writes, and an output file that only replaces its
// target when committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace sealwick {

// Unexpected input/output failures in mid-run (a read or write error, a full disk). By the time it
// is thrown the partial output has been removed and an existing target is untouched.
class FileIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) noexcept : fd(descriptor) {}
    UniqueFd(UniqueFd&& other) noexcept : fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    [[nodiscard]] int Get() const noexcept { return fd; }
    [[nodiscard]] bool Valid() const noexcept { return fd >= 0; }
    int Release() noexcept;
    // Closes and reports a failing close (a write error that only shows up now).
    void Close(const std::string& path);

private:
    int fd = -1;
};

// Opens an existing file for reading; invalid when it cannot be opened or is a folder (errno says which).
// st, when given, receives what the opened file is.
[[nodiscard]] UniqueFd OpenForReading(const std::string& path, struct stat* st = nullptr);

// Gives a pipe a 1 MiB buffer when it has a smaller one; anything else is left as it is. With the default 64 KiB the
// two ends of a stream wake each other sixteen times as often, and a run through a pipe lost a tenth of its speed and
// varied twice as much from run to run.
void WidenPipe(int fd) noexcept;

// Whether the name still leads to the open file fd as it was when read was taken: same size, times,
// device and inode. A file saved over its name or edited in place since is not the file read.
[[nodiscard]] bool UnchangedSince(int fd, const std::string& path, const struct stat& read);

// Reads until count bytes or the end of the file; returns the number read. Throws FileIoError.
size_t ReadFull(int fd, uint8_t* data, size_t count, const std::string& path);
// The same at offset, without moving the file's position. Throws FileIoError.
size_t ReadFullAt(int fd, uint64_t offset, uint8_t* data, size_t count, const std::string& path);
// Writes all count bytes. Throws FileIoError.
void WriteFull(int fd, const uint8_t* data, size_t count, const std::string& path);

// The text of an errno value in message case: "no space left on device".
[[nodiscard]] std::string ErrnoText(int error);
// "cannot read "x": no space left on device" shaped messages.
[[nodiscard]] std::string IoErrorText(const char* what, const std::string& path, int error);
// Throws FileIoError with IoErrorText.
[[noreturn]] void ThrowIoError(const char* what, const std::string& path, int error);

// The folder part of a path, "." for a bare name.
[[nodiscard]] std::string FolderOf(const std::string& path);

} // namespace sealwick
