// An LD_PRELOAD library for the fault-injection tests: it fails the n-th call of one kind that
// touches the output side with a chosen errno, the way a full disk or a dying one would.
//
//   SWK_FAIL_CALL   open | write | fsync | link | close | thread
//                   (link: link, linkat, rename, renameat, renameat2; thread: pthread_create, EAGAIN)
//   SWK_FAIL_N      which call of that kind fails, from 1
//   SWK_FAIL_ERRNO  EIO or ENOSPC
//   SWK_NO_TMPFILE  when set, open with O_TMPFILE fails with EOPNOTSUPP, as on file systems without it
//
// Output side: opens that may create or write, writes and closes of writable regular files (not the
// standard streams), every fsync and every link or rename.
//
// It also plays a user or another program acting in the middle of a run:
//   SWK_DENY_NAME   every open, openat or opendir of an entry of this name fails with EACCES, as a
//                   folder without permissions does for anyone but root
//   SWK_AT          when: link (the first link or rename: an output taking its name), linked (right
//                   after the first link or linkat that made a name) or open:NAME (an open or
//                   openat of an entry named NAME); the SWK_AT_N-th one, default 1
//   SWK_DO          what, once, right before that call (after it for linked): save:FILE (a new
//                   version renamed over FILE, as editors save), append:FILE (FILE changed in place),
//                   swap:FOLDER:TARGET (FOLDER moved aside to FOLDER.old and a symbolic link to TARGET
//                   put in its place) or raise:N (signal number N sent to the calling thread)
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum Kind { kOpen, kWrite, kFsync, kLink, kClose, kThread, kNone };

Kind Chosen()
{
    static const Kind chosen = [] {
        const char* call = std::getenv("SWK_FAIL_CALL");
        if (call == nullptr) {
            return kNone;
        }
        const char* names[] = {"open", "write", "fsync", "link", "close", "thread"};
        for (int i = 0; i < 6; ++i) {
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

// The last part of a path.
const char* LastPart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool Denied(const char* path)
{
    const char* denied = std::getenv("SWK_DENY_NAME");
    if (denied == nullptr || path == nullptr || std::strcmp(LastPart(path), denied) != 0) {
        return false;
    }
    errno = EACCES;
    return true;
}

// Straight to the kernel: the wrapped calls below must not see what the shim does itself.
void Save(const std::string& file, const char* text, bool inPlace)
{
    const std::string next = inPlace ? file : file + ".new";
    const int flags = inPlace ? O_WRONLY | O_APPEND : O_WRONLY | O_CREAT | O_TRUNC;
    const long fd = ::syscall(SYS_openat, AT_FDCWD, next.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    ::syscall(SYS_write, fd, text, std::strlen(text));
    ::syscall(SYS_close, fd);
    if (!inPlace) {
        ::syscall(SYS_renameat, AT_FDCWD, next.c_str(), AT_FDCWD, file.c_str());
    }
}

void Act()
{
    const char* what = std::getenv("SWK_DO");
    if (what == nullptr) {
        return;
    }
    const std::string action = what;
    const size_t colon = action.find(':');
    const std::string verb = action.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    if (verb == "save" || verb == "append") {
        Save(rest, verb == "save" ? "a new version\n" : "and more\n", verb == "append");
    } else if (verb == "swap") {
        const std::string folder = rest.substr(0, rest.find(':'));
        const std::string target = rest.substr(rest.find(':') + 1);
        ::syscall(SYS_renameat, AT_FDCWD, folder.c_str(), AT_FDCWD, (folder + ".old").c_str());
        ::syscall(SYS_symlinkat, target.c_str(), AT_FDCWD, folder.c_str());
    } else if (verb == "raise") {
        ::raise(std::atoi(rest.c_str()));
    }
}

std::atomic<long> moments{0};
std::atomic<bool> acted{false};

// Acts once, when the moment named by SWK_AT comes: kind "link", or "open" of an entry named so.
void At(const char* kind, const char* path = nullptr)
{
    const char* when = std::getenv("SWK_AT");
    if (when == nullptr || acted.load()) {
        return;
    }
    const std::string moment = when;
    const bool opening = std::strcmp(kind, "open") == 0;
    if (opening ? moment != "open:" + std::string(path != nullptr ? LastPart(path) : "") : moment != kind) {
        return;
    }
    const char* n = std::getenv("SWK_AT_N");
    if (++moments == (n != nullptr ? std::atol(n) : 1) && !acted.exchange(true)) {
        Act();
    }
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
    At("open", path);
    if (Denied(path) || (Creates(flags) && Fail(kOpen))) {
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

// A program built with _FORTIFY_SOURCE calls these instead where the flags are not known when it is
// compiled (and they take no mode).
int __open_2(const char* path, int flags)
{
    return OpenAt("openat", AT_FDCWD, path, flags, 0);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    return OpenAt("openat", dirfd, path, flags, 0);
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
    At("link");
    if (Fail(kLink) || real(from, to) != 0) {
        return -1;
    }
    At("linked");
    return 0;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    At("link");
    if (Fail(kLink) || real(fromDir, from, toDir, to, flags) != 0) {
        return -1;
    }
    At("linked");
    return 0;
}

int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    At("link");
    return Fail(kLink) ? -1 : real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    At("link");
    return Fail(kLink) ? -1 : real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    At("link");
    return Fail(kLink) ? -1 : real(fromDir, from, toDir, to, flags);
}

DIR* opendir(const char* path)
{
    static const auto real = Next<DIR* (*)(const char*)>("opendir");
    return Denied(path) ? nullptr : real(path);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    static const auto real =
        Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    return Fail(kThread) ? EAGAIN : real(thread, attributes, start, argument);
}

} // extern "C"
