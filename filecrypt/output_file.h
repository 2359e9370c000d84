// Where the file procedures, the builder and the stub put what they write.
//
// A run writes into a work file that has no name (O_TMPFILE) in the output's folder, readable by
// its owner only, and gives it its name only when it is complete and flushed: nothing is visible
// after an interrupted run, a SIGKILL or a power cut. Where the file system refuses O_TMPFILE a
// short-named hidden file takes its place, which a terminating signal removes (RemoveWorkFiles,
// EndOnTerminatingSignals).
#pragma once

#include "file_io.h"

#include <csignal>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace sealwick {

// What stands at an output name.
enum class OutputKind : uint8_t {
    okNew,          // nothing: a new file is created
    okFile,         // a regular file (through its links, when links are followed)
    okDirect,       // a character device or a FIFO (through its links): written directly, never replaced
    okDanglingLink, // a symbolic link to nothing: replaced, link and all, only when replacing is allowed
    okOther,        // an entry that is not followed: a link, a device, a FIFO (see OutputRules::followLinks)
    okNotAFile,     // a folder, a socket, a block device: never written
};

struct OutputRules {
    // An existing entry at the name may be replaced. Without it even an entry that appears while
    // the run goes on is never overwritten.
    bool replace = false;
    // Links are written through to the file they name, whose folder then holds the work file, and
    // character devices and FIFOs are written directly. Without it the name is taken as it is: an
    // existing link or special file is an entry that only replacing may remove.
    bool followLinks = true;
    // A new file gets createMode under the umask, and never more permissions for group and others
    // than readableAtMost grants. The file procedures narrow readableAtMost to their input's mode (an
    // output is not more readable than the file it came from), and encryption createMode to the
    // plain file's read and write bits. A replaced file keeps its mode and, where permitted, its
    // owner and group.
    mode_t createMode = 0666;
    mode_t readableAtMost = 0777;
};

// What is at path, links followed or not.
[[nodiscard]] OutputKind ClassifyOutput(const std::string& path, bool followLinks);

struct WorkFileSlot;

// A file without a name in a folder, readable by its owner only: made with O_TMPFILE, or with a
// short hidden name (".swk" and 8 hex digits, so that any legal final name still fits beside it)
// where the file system refuses that. Removed when it goes away unless Release()d.
class WorkFile {
public:
    explicit WorkFile(int folderFd);
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile();

    [[nodiscard]] bool Valid() const noexcept { return fd.Valid(); }
    [[nodiscard]] int Fd() const noexcept { return fd.Get(); }
    // A path that opens the same file again, named or not.
    [[nodiscard]] std::string ReopenPath() const;
    // Gives the file the name in its folder: fails with EEXIST when the name is taken and replace is
    // false; otherwise the name's old entry is replaced in one step. Returns 0 or an errno value.
    [[nodiscard]] int GiveName(const std::string& name, bool replace);
    // Closes the file without reporting (it was flushed before it got its name).
    void CloseNamed() noexcept;

private:
    int LinkUnnamed(const std::string& to) const;
    [[nodiscard]] bool Register() noexcept;
    void Unregister() noexcept;

    int folder;
    UniqueFd fd;
    std::string workName;         // empty while the file has no name
    WorkFileSlot* slot = nullptr; // where a terminating signal finds workName
};

class OutputFile {
public:
    enum class State : uint8_t {
        osReady,        // Fd() may be written
        osExists,       // the name is taken and replacing was not allowed
        osNotAFile,     // the name holds something that is never written (a folder, a socket)
        osCannotCreate, // the work file cannot be made; Error() says why
    };

    // The output at a path.
    OutputFile(const std::string& path, const OutputRules& rules);
    // The output named name in the folder open as folderFd (which must stay open); the name is never
    // resolved outside that folder. Messages show it as shown, when given.
    OutputFile(int folderFd, const std::string& name, const OutputRules& rules, const std::string& shown = {});
    // A descriptor the caller opened (a duplicate of standard output), written directly and closed by
    // Commit; shownName only names it in messages.
    OutputFile(UniqueFd direct, const std::string& shownName);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without a commit the work file goes away and the name keeps what it had.
    ~OutputFile();

    [[nodiscard]] State Current() const noexcept { return state; }
    [[nodiscard]] int Error() const noexcept { return error; }
    [[nodiscard]] int Fd() const noexcept { return work ? work->Fd() : directFd.Get(); }
    // The name messages show.
    [[nodiscard]] const std::string& Target() const noexcept { return shownName; }

    // Flushes the work file, gives it its final permissions and its name, and flushes the folder.
    // False when the name was taken meanwhile and replacing was not allowed (nothing changed then).
    // Throws FileIoError when a step fails; the name then keeps what it had.
    [[nodiscard]] bool Commit();
    // After a commit: whether the folder was flushed too, so that deleting what the output replaces
    // (an input, an encrypted file) cannot lose both after a power cut.
    [[nodiscard]] bool Durable() const noexcept { return durable; }

private:
    void Prepare(const OutputRules& rules);
    void ApplyFinalMode();

    std::string shownName;
    UniqueFd ownFolder;             // the folder opened for a path
    int folder = -1;                // ownFolder's or the caller's
    std::string name;               // the final name inside folder
    std::unique_ptr<WorkFile> work; // none for a direct output
    UniqueFd directFd;
    State state = State::osCannotCreate;
    int error = 0;
    bool replace = false;
    bool replacing = false; // a regular file is at the name and is to keep its mode and owner
    struct stat existing {};
    mode_t newMode = 0600;
    bool durable = false;
};

// Removes the named work files of every pending output. Only async-signal-safe calls: a handler of
// a terminating signal calls it before the program ends.
void RemoveWorkFiles() noexcept;

#if !defined(_WIN32) // the Windows stub ends through a console control handler instead (win_console)
// The signals whose default ends a program, and so a run: a closed terminal or ssh session, Ctrl-C,
// kill, a reader that went away, a file size limit, and the user's signals.
inline constexpr int TerminatingSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM};

// What the terminating signals did before EndOnTerminatingSignals, in TerminatingSignals' order.
struct SignalHandlers {
    struct sigaction actions[std::size(TerminatingSignals)]{};
};

// Called by the handler of a terminating signal once the work files are gone, just before the
// program ends: a terminal program's last line, say. Only async-signal-safe calls.
using LastWords = void (*)(int signal) noexcept;

// From now on a terminating signal, on whichever thread it meets (the file work's included, so a
// run blocked on a slow input ends too), removes the named work files (RemoveWorkFiles), calls
// lastWords when there are any and ends the program with 128 + the signal's number. A signal that
// is ignored now (SIGHUP under nohup, SIGINT in a background job) was meant to pass the program by:
// it stays ignored. Returns what it replaced. A prompt that turns the terminal's echo off sets
// handlers of its own for its time and puts these back before it passes on a signal it held.
SignalHandlers EndOnTerminatingSignals(LastWords lastWords = nullptr) noexcept;
// Puts back what EndOnTerminatingSignals replaced; its lastWords are not said any more.
void RestoreSignalHandlers(const SignalHandlers& previous) noexcept;
#endif

} // namespace sealwick
