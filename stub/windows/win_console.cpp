// The system side of the terminal mode on Windows: what terminal/ does with POSIX calls, done with
// the console and file calls of Win32.
#include "win_console.h"

#include "file_io.h"
#include "passphrase.h"
#include "terminal.h"
#include "win_files.h"

#include <cerrno>
#include <cstring>
#include <io.h>

namespace sealwick {

namespace {

// A program without standard handles gets null here, so its text is dropped without an error.
// Results of the writes are ignored as well, since there is nowhere left to report them.
void WriteTo(DWORD which, std::string_view text)
{
    const HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD mode = 0;
    DWORD n = 0;
    // GetConsoleMode succeeds only on a console handle, which is how a console is told from a file
    // or a pipe.
    if (::GetConsoleMode(h, &mode)) {
        const std::wstring wide = win::Widen(text);
        ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
    } else {
        ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    }
}

// Win32 failures become errno values, so that callers can read errno as they would after POSIX
// calls. A file held open without sharing, for example, gives EACCES, and a code not listed gives
// EIO.
int ErrnoFor(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// Appends bytes to a pass phrase being read; false (errno EFBIG) once it is longer than a pass
// phrase may be.
bool Append(std::string& text, const char* data, size_t n)
{
    // Checked before anything is added, so the text never grows past the limit; a length of
    // exactly MaxPassphraseBytes is still accepted.
    if (text.size() + n > terminal::MaxPassphraseBytes) {
        errno = EFBIG;
        return false;
    }
    text.append(data, n);
    return true;
}

// Kept at namespace scope because a console control handler is given nothing but the event and
// could not reach the guard's argument.
std::string ProgramNameStore;

// Windows runs this on a thread of its own, for every kind of control event alike. ExitProcess
// does not unwind the restoring thread's stack, so the WorkFile destructor will not run and the
// work file has to be removed here first.
BOOL WINAPI OnConsoleControl(DWORD /*event*/)
{
    win::RemovePendingWorkFile();
    WriteTo(STD_ERROR_HANDLE, ProgramNameStore + ": error: interrupted\n");
    ::ExitProcess(terminal::ExitInterrupted);
    return TRUE;
}

} // namespace

// The first letter is lowered to read on after a prefix such as "error: "; "No such file" becomes
// "no such file".
std::string ErrnoText(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

std::optional<Secret> ReadPassphraseFile(const std::string& path)
{
    const win::Handle file = win::OpenForReading(path);
    if (!file.Valid()) {
        errno = ErrnoFor(::GetLastError());
        return std::nullopt;
    }
    std::string text;
    // Erased on every way out, like the text it feeds.
    struct Buffer {
        char bytes[4096];
        ~Buffer() { ::SecureZeroMemory(bytes, sizeof bytes); }
    } read;
    char* const buffer = read.bytes;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof read.bytes, &n, nullptr)) {
            errno = ErrnoFor(::GetLastError());
            // Moving the partly read text into a Secret has it erased when this block ends; the
            // plain string would leave its bytes in freed memory.
            const Secret erased(std::move(text));
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        if (!Append(text, buffer, n)) {
            const Secret erased(std::move(text));
            return std::nullopt;
        }
    }
    // One line end is dropped, as an editor adds it, and no more: "abc\r\n" gives "abc", while
    // "abc\n\n" keeps one newline. Line breaks inside the file belong to the pass phrase.
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
    return Secret(std::move(text));
}

// Reads a single line, unlike ReadPassphraseFile, which takes the whole file. Going byte by byte
// leaves whatever follows the newline unread in the descriptor. End of input ends the line too, so
// an empty input gives an empty Secret, not nullopt.
std::optional<Secret> ReadPassphraseFd(int fd)
{
    std::string text;
    char c = 0;
    for (;;) {
        const int n = ::_read(fd, &c, 1);
        if (n < 0) {
            const Secret erased(std::move(text));
            return std::nullopt;
        }
        if (n == 0 || c == '\n') {
            break;
        }
        if (!Append(text, &c, 1)) {
            const Secret erased(std::move(text));
            return std::nullopt;
        }
    }
    if (text.ends_with('\r')) {
        text.pop_back();
    }
    return Secret(std::move(text));
}

// Returns nullopt when standard input is not a console, because there is then nobody to ask. The
// prompt goes to standard error, which keeps redirected standard output free of it.
std::optional<Secret> AskPassphrase(std::string_view prompt)
{
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode)) {
        return std::nullopt;
    }
    WriteTo(STD_ERROR_HANDLE, prompt);
    ::SetConsoleMode(in, (mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Line input lets the console handle Backspace before any character arrives here. The old mode
    // is put back afterwards, or the user's shell would stay without echo.
    std::wstring typed;
    wchar_t c = 0;
    DWORD n = 0;
    while (::ReadConsoleW(in, &c, 1, &n, nullptr) && n == 1 && c != L'\r' && c != L'\n') {
        typed.push_back(c);
    }
    ::SetConsoleMode(in, mode);
    // With echo off, the user's Enter does not move the cursor, so the line is ended here.
    WriteTo(STD_ERROR_HANDLE, "\n");
    Secret secret(win::Narrow(typed));
    ::SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    return secret;
}

namespace terminal {

void Say(std::string_view program, std::string_view kind, std::string_view text)
{
    WriteTo(STD_ERROR_HANDLE, std::string(program) + ": " + std::string(kind) + EscapedText(text) + "\n");
}

TerminationGuard::TerminationGuard(std::string_view program)
{
    // Stored before the handler is registered, since the handler may run at once and reads it.
    ProgramNameStore = std::string(program);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TerminationGuard::~TerminationGuard()
{
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

std::string OwnFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut short; the current folder stands in
    // for it, as it does after a failure.
    if (n == 0 || n >= path.size()) {
        return ".\\";
    }
    path.resize(n);
    // The separator is kept: "C:\dir\a.exe" has its last one at index 6, so 7 characters,
    // "C:\dir\", remain.
    return win::Narrow(path.substr(0, path.find_last_of(L"\\/") + 1));
}

} // namespace terminal

namespace win {

bool UseParentConsole()
{
    const auto usable = [](DWORD which) {
        const HANDLE h = ::GetStdHandle(which);
        return h != nullptr && h != INVALID_HANDLE_VALUE;
    };
    // Redirected handles, or the ones Wine hands over, stay as they are.
    if (usable(STD_OUTPUT_HANDLE) || usable(STD_ERROR_HANDLE)) {
        return true;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    // Read access is needed besides write access because WriteTo probes the handle with
    // GetConsoleMode, which requires it; a write-only handle would be taken for a file.
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, out);
    // An input that was redirected stays, so a pass phrase can still be piped in while messages go
    // to the console.
    if (!usable(STD_INPUT_HANDLE)) {
        ::SetStdHandle(STD_INPUT_HANDLE, in);
    }
    return out != INVALID_HANDLE_VALUE;
}

void WriteOut(std::string_view text)
{
    WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteErr(std::string_view text)
{
    WriteTo(STD_ERROR_HANDLE, text);
}

} // namespace win

} // namespace sealwick
