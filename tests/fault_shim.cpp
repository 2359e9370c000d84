// An LD_PRELOAD library for the fault-injection tests: it fails the n-th call of one kind that
// touches the output side with a chosen errno, the way a full disk or a dying one would.
//
//   SWK_FAIL_CALL   open | write | fsync | link | close   (link: link, linkat, rename, renameat, renameat2)
//   SWK_FAIL_N      which call of that kind fails, from 1
//   SWK_FAIL_ERRNO  EIO or ENOSPC
//   SWK_NO_TMPFILE  when set, open with O_TMPFILE fails with EOPNOTSUPP, as on file systems without it
//
// Output side: opens that may create or write, writes and closes of writable regular files (not the
// standard streams), every fsync and every link or rename.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Kind { kOpen, kWrite, kFsync, kLink, kClose, kNone };

Kind Chosen()
{
    static const Kind chosen = [] {
        const char* call = std::getenv("SWK_FAIL_CALL");
        if (call == nullptr) {
            return kNone;
        }
        const char* names[] = {"open", "write", "fsync", "link", "close"};
        for (int i = 0; i < 5; ++i) {
            if (std::strcmp(call, names[i]) == 0) {
                return static_cast<Kind>(i);
            }
        }
        return kNone;
    }();
    return chosen;
}

std::atomic<long> calls{0};

// True (with errno set) when this call is the one to fail.
bool Fail(Kind kind)
{
    if (kind != Chosen()) {
        return false;
    }
    const char* n = std::getenv("SWK_FAIL_N");
    if (n == nullptr || ++calls != std::atol(n)) {
        return false;
    }
    const char* error = std::getenv("SWK_FAIL_ERRNO");
    errno = error != nullptr && std::strcmp(error, "ENOSPC") == 0 ? ENOSPC : EIO;
    return true;
}

bool WritableFile(int fd)
{
    if (fd <= STDERR_FILENO) {
        return false;
    }
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool Creates(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int OpenAt(const char* name, int dirfd, const char* path, int flags, mode_t mode)
{
    using OpenAtFn = int (*)(int, const char*, int, ...);
    static const OpenAtFn real = Next<OpenAtFn>(name);
    if (Creates(flags) && Fail(kOpen)) {
        return -1;
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("SWK_NO_TMPFILE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(dirfd, path, flags, mode);
}

mode_t ModeArgument(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return OpenAt("openat", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return OpenAt("openat", dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t count)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (WritableFile(fd) && Fail(kWrite)) {
        return -1;
    }
    return real(fd, data, count);
}

int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    return Fail(kFsync) ? -1 : real(fd);
}

int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    return Fail(kFsync) ? -1 : real(fd);
}

int close(int fd)
{
    static const auto real = Next<int (*)(int)>("close");
    if (WritableFile(fd) && Fail(kClose)) {
        real(fd); // a failing close still releases the descriptor
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int link(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("link");
    return Fail(kLink) ? -1 : real(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Fail(kLink) ? -1 : real(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return Fail(kLink) ? -1 : real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return Fail(kLink) ? -1 : real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return Fail(kLink) ? -1 : real(fromDir, from, toDir, to, flags);
}

} // extern "C"
