// The Windows stub's file layer. Paths are UTF-8 inside the program, as on every other system, and
// UTF-16 at the wide-character Win32 calls, so names outside ASCII survive.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sealwick::win {

[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view wide);

// The system's text for an error code, in message case.
[[nodiscard]] std::string SystemErrorText(DWORD error);
// Throws FileIoError with "cannot read "x": text" shaped messages.
[[noreturn]] void ThrowSystemError(const char* what, const std::string& path, DWORD error);

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) noexcept : handle(h) {}
    Handle(Handle&& other) noexcept : handle(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();

    [[nodiscard]] HANDLE Get() const noexcept { return handle; }
    [[nodiscard]] bool Valid() const noexcept { return handle != INVALID_HANDLE_VALUE; }
    HANDLE Release() noexcept;

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// An existing file opened for reading; others may go on reading, writing and deleting it. Invalid
// when it cannot be opened (GetLastError says why).
[[nodiscard]] Handle OpenForReading(const std::string& path);
[[nodiscard]] uint64_t SizeOf(HANDLE file, const std::string& path);
void SeekTo(HANDLE file, uint64_t offset, const std::string& path);
// Reads until count bytes or the end of the file; returns the number read.
size_t ReadUpTo(HANDLE file, uint8_t* data, size_t count, const std::string& path);
void WriteAll(HANDLE file, const uint8_t* data, size_t count, const std::string& path);

// The path of name inside folder.
[[nodiscard]] std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// Whether something (a file, a folder, a link) stands at the path.
[[nodiscard]] bool EntryExists(const std::wstring& path);
[[nodiscard]] bool IsFolder(const std::wstring& path);

// What a restore writes: a file under a hidden random name in the target folder that no other
// program may open while it is written, named only when it is complete and flushed, and removed on
// every other way out. A Ctrl-C at the console removes it too (RemovePendingWorkFile).
class WorkFile {
public:
    explicit WorkFile(const std::wstring& folder);
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile();

    [[nodiscard]] bool Valid() const noexcept { return file.Valid(); }
    [[nodiscard]] DWORD Error() const noexcept { return error; }
    [[nodiscard]] HANDLE Get() const noexcept { return file.Get(); }
    [[nodiscard]] const std::string& ShownName() const noexcept { return shownName; }

    // Flushes the file and gives it the name in its folder, never over an existing entry unless
    // replace is given. False when the name was taken and replacing was not allowed (the work file
    // is gone then and the name keeps what it had). Throws FileIoError when a step fails.
    [[nodiscard]] bool Commit(const std::wstring& name, bool replace);

private:
    std::wstring folder;
    std::wstring workPath;
    std::string shownName;
    Handle file;
    DWORD error = ERROR_SUCCESS;
};

// Deletes the work file of a restore in progress; for a console control handler, which runs on a
// thread of its own while the restore goes on.
void RemovePendingWorkFile() noexcept;

} // namespace sealwick::win
