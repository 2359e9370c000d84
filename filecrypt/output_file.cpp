#include "output_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace sealwick {

// One named work file that a terminating signal has to remove. A slot is published by storing its
// folder last, so a handler never sees a half-written name.
struct WorkFileSlot {
    std::atomic<bool> taken{false};
    std::atomic<int> folder{-1};
    char name[32] = {};
};

namespace {

// The slots come in blocks chained as they are needed, one worker's file at a time for any number of
// workers. A block is never freed: a handler may be walking the chain on another thread.
struct WorkFileSlots {
    std::array<WorkFileSlot, 16> slots;
    std::atomic<WorkFileSlots*> next{nullptr};
};

WorkFileSlots firstSlots;

// Null only when no memory is left for another block.
WorkFileSlot* TakeSlot(int folder, const std::string& name) noexcept
{
    WorkFileSlots* block = &firstSlots;
    while (block != nullptr) {
        for (WorkFileSlot& slot : block->slots) {
            bool expected = false;
            if (slot.taken.compare_exchange_strong(expected, true)) {
                std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
                slot.folder.store(folder, std::memory_order_release);
                return &slot;
            }
        }
        WorkFileSlots* next = block->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            auto* grown = new (std::nothrow) WorkFileSlots;
            if (grown == nullptr) {
                return nullptr;
            }
            if (block->next.compare_exchange_strong(next, grown, std::memory_order_acq_rel)) {
                next = grown;
            } else {
                delete grown; // another thread chained one first: next is that one
            }
        }
        block = next;
    }
    return nullptr;
}

void FreeSlot(WorkFileSlot* slot) noexcept
{
    if (slot != nullptr) {
        slot->folder.store(-1, std::memory_order_release);
        slot->taken.store(false, std::memory_order_release);
    }
}

// Every signal waits while it lives: a terminating one between creating a named work file and
// publishing its name would leave the file behind.
class SignalsHeld {
public:
    SignalsHeld() noexcept
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // What a signal held meanwhile does comes only now; errno is the last call's.
    ~SignalsHeld()
    {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = error;
    }

private:
    sigset_t previous{};
};

std::atomic<LastWords> lastWordsSaid{nullptr};

// Only async-signal-safe calls.
extern "C" void OnTerminatingSignal(int signal)
{
    RemoveWorkFiles();
    if (const LastWords say = lastWordsSaid.load(std::memory_order_acquire); say != nullptr) {
        say(signal);
    }
    ::_exit(128 + signal);
}

// Straight from the kernel: setting up a std::random_device took a tenth of the time of a run over
// many small files that replaced their outputs.
std::string RandomWorkName()
{
    static std::atomic<uint32_t> counter{0};
    uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // Early in boot: the names must still differ from call to call and from process to process.
        value = static_cast<uint32_t>(::getpid()) * 2654435761U + counter.fetch_add(0x9E3779B9U);
    }
    char text[16];
    std::snprintf(text, sizeof text, ".swk%08x", value);
    return text;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read without changing it (umask() itself would, for every thread).
mode_t ReadUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

// Read once: none of these programs sets a umask of its own, and the kernel renders the whole
// status file for it, which cost as much as the rest of creating a small file.
mode_t CurrentUmask()
{
    static const mode_t mask = ReadUmask();
    return mask;
}

bool IsDirect(mode_t mode)
{
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

} // namespace

void RemoveWorkFiles() noexcept
{
    for (WorkFileSlots* block = &firstSlots; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
        for (WorkFileSlot& slot : block->slots) {
            const int folder = slot.folder.load(std::memory_order_acquire);
            if (folder >= 0) {
                ::unlinkat(folder, slot.name, 0);
            }
        }
    }
}

SignalHandlers EndOnTerminatingSignals(LastWords lastWords) noexcept
{
    lastWordsSaid.store(lastWords, std::memory_order_release);
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    // A second signal must not cut the clean-up short.
    for (const int signal : TerminatingSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    SignalHandlers previous;
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        ::sigaction(TerminatingSignals[i], nullptr, &previous.actions[i]);
        if (previous.actions[i].sa_handler != SIG_IGN) {
            ::sigaction(TerminatingSignals[i], &action, nullptr);
        }
    }
    return previous;
}

void RestoreSignalHandlers(const SignalHandlers& previous) noexcept
{
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        ::sigaction(TerminatingSignals[i], &previous.actions[i], nullptr);
    }
    lastWordsSaid.store(nullptr, std::memory_order_release);
}

OutputKind ClassifyOutput(const std::string& path, bool followLinks)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return OutputKind::okNew;
    }
    if (S_ISLNK(st.st_mode)) {
        if (!followLinks) {
            return OutputKind::okOther;
        }
        if (::stat(path.c_str(), &st) != 0) {
            return OutputKind::okDanglingLink;
        }
    }
    if (S_ISREG(st.st_mode)) {
        return OutputKind::okFile;
    }
    if (IsDirect(st.st_mode)) {
        return followLinks ? OutputKind::okDirect : OutputKind::okOther;
    }
    return followLinks || S_ISDIR(st.st_mode) ? OutputKind::okNotAFile : OutputKind::okOther;
}

// --- WorkFile ------------------------------------------------------------------------------------

WorkFile::WorkFile(int folderFd) : folder(folderFd)
{
    fd = UniqueFd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return;
    }
    const SignalsHeld held;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = RandomWorkName();
        fd = UniqueFd(::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Valid()) {
            workName = candidate;
            if (!Register()) {
                fd = UniqueFd();
                errno = ENOMEM;
            }
            break;
        }
        if (errno != EEXIST) {
            break;
        }
    }
}

WorkFile::~WorkFile()
{
    if (!workName.empty()) {
        ::unlinkat(folder, workName.c_str(), 0);
    }
    Unregister();
}

std::string WorkFile::ReopenPath() const
{
    return "/proc/self/fd/" + std::to_string(fd.Get());
}

bool WorkFile::Register() noexcept
{
    slot = TakeSlot(folder, workName);
    if (slot == nullptr) {
        // A name no signal could find is not left to chance.
        ::unlinkat(folder, workName.c_str(), 0);
        workName.clear();
    }
    return slot != nullptr;
}

void WorkFile::Unregister() noexcept
{
    FreeSlot(slot);
    slot = nullptr;
}

int WorkFile::LinkUnnamed(const std::string& to) const
{
    // Through the calling thread's own entry first (Linux 3.17 and later): /proc/self goes through
    // the process's first thread, which all workers then share for every file they name; two
    // workers spent about 8% more time in the kernel that way.
    const std::string ownThread = "/proc/thread-self/fd/" + std::to_string(fd.Get());
    if (::linkat(AT_FDCWD, ownThread.c_str(), folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno == ENOENT && ::linkat(AT_FDCWD, ReopenPath().c_str(), folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    const int viaProc = errno;
    // Without /proc, linking by descriptor needs a privilege that root has.
    if (viaProc == ENOENT && ::linkat(fd.Get(), "", folder, to.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return viaProc;
}

int WorkFile::GiveName(const std::string& name, bool replace)
{
    if (workName.empty()) {
        if (!replace) {
            return LinkUnnamed(name);
        }
        // Replacing takes a name of its own first, so the old entry goes in the one rename below.
        const SignalsHeld held;
        for (int attempt = 0;; ++attempt) {
            const std::string candidate = RandomWorkName();
            const int failed = LinkUnnamed(candidate);
            if (failed == 0) {
                workName = candidate;
                if (!Register()) {
                    return ENOMEM;
                }
                break;
            }
            if (failed != EEXIST || attempt == 15) {
                return failed;
            }
        }
    }
    if (replace) {
        if (::renameat(folder, workName.c_str(), folder, name.c_str()) != 0) {
            return errno;
        }
    } else if (::renameat2(folder, workName.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        // A file system without RENAME_NOREPLACE: link fails on a taken name just as well.
        if (::linkat(folder, workName.c_str(), folder, name.c_str(), 0) != 0) {
            return errno;
        }
        ::unlinkat(folder, workName.c_str(), 0);
    }
    Unregister();
    workName.clear();
    return 0;
}

void WorkFile::CloseNamed() noexcept
{
    ::close(fd.Release());
}

// --- OutputFile ----------------------------------------------------------------------------------

OutputFile::OutputFile(const std::string& path, const OutputRules& rules) : shownName(path)
{
    std::string resolved = path;
    struct stat st {};
    if (rules.followLinks && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Written through: the work file goes beside the file the link names and the link stays.
        // A link to nothing is replaced itself, and only when replacing is allowed.
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) != nullptr) {
            resolved = real;
        } else if (errno != ENOENT) {
            error = errno;
            return;
        }
    }
    ownFolder = UniqueFd(::open(FolderOf(resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ownFolder.Valid()) {
        error = errno;
        return;
    }
    folder = ownFolder.Get();
    name = BaseName(resolved);
    Prepare(rules);
}

OutputFile::OutputFile(int folderFd, const std::string& fileName, const OutputRules& rules, const std::string& shown)
    : shownName(shown.empty() ? fileName : shown), folder(folderFd), name(fileName)
{
    Prepare(rules);
}

OutputFile::OutputFile(UniqueFd direct, const std::string& shown)
    : shownName(shown), directFd(std::move(direct)), state(directFd.Valid() ? State::osReady : State::osCannotCreate),
      error(directFd.Valid() ? 0 : EBADF)
{}

void OutputFile::Prepare(const OutputRules& rules)
{
    replace = rules.replace;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode) ||
            (rules.followLinks && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !IsDirect(st.st_mode))) {
            state = State::osNotAFile;
            return;
        }
        if (rules.followLinks && IsDirect(st.st_mode)) {
            // It cannot be replaced: what is written goes straight in, as with "-o /dev/null".
            directFd = UniqueFd(::openat(folder, name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
            error = errno;
            state = directFd.Valid() ? State::osReady : State::osCannotCreate;
            return;
        }
        if (!rules.replace) {
            state = State::osExists;
            return;
        }
        if (S_ISREG(st.st_mode)) {
            // Replacing a file the user may not write would not have been allowed either.
            if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
                error = errno;
                return;
            }
            replacing = true;
            existing = st;
        }
    } else if (errno != ENOENT) {
        error = errno;
        return;
    }
    newMode = (rules.createMode & ~CurrentUmask()) & ((rules.readableAtMost & 0077) | 0700);

    work = std::make_unique<WorkFile>(folder);
    if (!work->Valid()) {
        error = errno;
        work.reset();
        return;
    }
    state = State::osReady;
}

OutputFile::~OutputFile() = default;

void OutputFile::ApplyFinalMode()
{
    mode_t mode = newMode;
    if (replacing) {
        // Owner and group first: changing them clears the set-user-ID and set-group-ID bits.
        if (::fchown(work->Fd(), existing.st_uid, existing.st_gid) != 0) {
            // The group alone, when the owner cannot be given back; failing that, the new file's own.
            [[maybe_unused]] const int kept = ::fchown(work->Fd(), static_cast<uid_t>(-1), existing.st_gid);
        }
        mode = existing.st_mode & 07777;
    }
    if (::fchmod(work->Fd(), mode) != 0) {
        ThrowIoError("cannot write", shownName, errno);
    }
}

bool OutputFile::Commit()
{
    if (!work) {
        directFd.Close(shownName);
        durable = true;
        return true;
    }
    if (::fsync(work->Fd()) != 0) {
        ThrowIoError("cannot write", shownName, errno);
    }
    ApplyFinalMode();
    if (const int failed = work->GiveName(name, replace); failed != 0) {
        if (failed == EEXIST && !replace) {
            return false;
        }
        ThrowIoError(replace ? "cannot replace" : "cannot create", shownName, failed);
    }
    work->CloseNamed();
    durable = ::fsync(folder) == 0;
    return true;
}

} // namespace sealwick
