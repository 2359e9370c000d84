#include "file_io.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealwick {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

int UniqueFd::Release() noexcept
{
    const int released = fd;
    fd = -1;
    return released;
}

void UniqueFd::Close(const std::string& path)
{
    const int closing = Release();
    if (closing >= 0 && ::close(closing) != 0 && errno != EINTR) {
        ThrowIoError("cannot write", path, errno);
    }
}

std::string ErrnoText(int error)
{
    std::string cause = std::strerror(error);
    if (!cause.empty()) {
        cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
    }
    return cause;
}

std::string IoErrorText(const char* what, const std::string& path, int error)
{
    return std::string(what) + " \"" + path + "\": " + ErrnoText(error);
}

void ThrowIoError(const char* what, const std::string& path, int error)
{
    throw FileIoError(IoErrorText(what, path, error));
}

UniqueFd OpenForReading(const std::string& path, struct stat* looked)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat own {};
    struct stat& st = looked != nullptr ? *looked : own;
    if (fd.Valid() && (::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        fd = UniqueFd();
        errno = error;
    }
    return fd;
}

void WidenPipe(int fd) noexcept
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        return;
    }
    // A whole chunk of a run, and the most a user may set without privileges unless raised.
    constexpr int limit = 1 << 20;
    const int current = ::fcntl(fd, F_GETPIPE_SZ);
    if (current > 0 && current < limit) {
        // Refused past the system's limit or the user's share of pipe memory: it then stays as it is.
        (void)::fcntl(fd, F_SETPIPE_SZ, limit);
    }
}

size_t ReadFull(int fd, uint8_t* data, size_t count, const std::string& path)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowIoError("cannot read", path, errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void WriteFull(int fd, const uint8_t* data, size_t count, const std::string& path)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowIoError("cannot write", path, errno);
        }
        done += static_cast<size_t>(n);
    }
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// Whether the name still leads to the open file as it was when its reading began: an editor that
// saves by renaming a new version over the name, or an edit in place, leaves a file that the
// program does not carry and that must not be removed with the old one.
bool UnchangedSince(int fd, const std::string& path, const struct stat& read)
{
    struct stat now {};
    struct stat named {};
    return ::fstat(fd, &now) == 0 && now.st_size == read.st_size && SameTime(now.st_mtim, read.st_mtim) &&
           SameTime(now.st_ctim, read.st_ctim) && ::lstat(path.c_str(), &named) == 0 && named.st_dev == now.st_dev &&
           named.st_ino == now.st_ino;
}

size_t ReadFullAt(int fd, uint64_t offset, uint8_t* data, size_t count, const std::string& path)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ThrowIoError("cannot read", path, errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace sealwick
