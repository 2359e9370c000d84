/*
 * Wraps the Win32 file calls for the stub: text conversion, error messages, owned handles, reading
 * and writing in full, and a work file that gets its final name only at the end. Failures of the
 * read and write helpers are thrown as FileIoError, while opening a file reports through an
 * invalid Handle. A WorkFile creates its file, publishes the path for the console control handler,
 * and is then written through its handle until Commit renames it. Without a successful Commit, its
 * destructor deletes the file.
 */
#include "win_files.h"

#include "file_io.h"

#include <atomic>
#include <cwchar>
#include <random>

namespace sealwick::win {

namespace {

// The one work file a stub writes at a time, for the console control handler. The buffer is filled
// before the pointer to it is published and is never freed while published.
wchar_t pendingPath[MAX_PATH * 4];
std::atomic<const wchar_t*> pending{nullptr};

// The array holds 1040 characters, so paths of up to 1039 fit with their terminator. A longer one
// is not published, and removing it is then left to the WorkFile destructor alone.
void Publish(const std::wstring& path)
{
    if (path.size() < std::size(pendingPath)) {
        std::wmemcpy(pendingPath, path.c_str(), path.size() + 1);
        pending.store(pendingPath);
    }
}

void Unpublish()
{
    pending.store(nullptr);
}

// Eight hex digits, so that any legal final name still fits beside the work file's.
std::wstring WorkName()
{
    static std::random_device random;
    // ".swk" and eight digits take 13 places with the terminator.
    wchar_t name[16];
    std::swprintf(name, std::size(name), L".swk%08x", static_cast<unsigned>(random()));
    return name;
}

} // namespace

// The first call measures and the second fills. The explicit length means the view needs no
// terminator and none is counted: "é" is 2 bytes in and 1 wide character out. Empty text returns
// early because the call treats a length of 0 as an error.
std::wstring Widen(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

// The reverse of Widen, with the same two passes and the same early return for empty text.
std::string Narrow(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string SystemErrorText(DWORD error)
{
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // odd cast and the LocalFree. It stays null on failure, which LocalFree accepts, and the
    // number is shown instead, as in "error 5".
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string shown = n > 0 ? Narrow(std::wstring_view(text, n)) : "error " + std::to_string(error);
    ::LocalFree(text);
    // System messages end in a full stop and a line break, which would break up the message they
    // are put into: "Access is denied.\r\n" becomes "access is denied".
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == '.')) {
        shown.pop_back();
    }
    if (!shown.empty() && shown[0] >= 'A' && shown[0] <= 'Z') {
        shown[0] = static_cast<char>(shown[0] - 'A' + 'a');
    }
    return shown;
}

void ThrowSystemError(const char* what, const std::string& path, DWORD error)
{
    throw FileIoError(std::string(what) + " \"" + path + "\": " + SystemErrorText(error));
}

Handle& Handle::operator=(Handle&& other) noexcept
{
    // Without this test, moving a Handle onto itself would close the handle and then keep its dead
    // value.
    if (this != &other) {
        if (Valid()) {
            ::CloseHandle(handle);
        }
        handle = other.Release();
    }
    return *this;
}

Handle::~Handle()
{
    if (Valid()) {
        ::CloseHandle(handle);
    }
}

// The caller takes over closing the handle; this object's destructor will no longer do it.
HANDLE Handle::Release() noexcept
{
    const HANDLE h = handle;
    handle = INVALID_HANDLE_VALUE;
    return h;
}

Handle OpenForReading(const std::string& path)
{
    return Handle(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

uint64_t SizeOf(HANDLE file, const std::string& path)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        ThrowSystemError("cannot read", path, ::GetLastError());
    }
    return static_cast<uint64_t>(size.QuadPart);
}

// The offset counts from the start of the file. Going past the end is no error here; the next
// ReadUpTo then returns 0.
void SeekTo(HANDLE file, uint64_t offset, const std::string& path)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) {
        ThrowSystemError("cannot read", path, ::GetLastError());
    }
}

size_t ReadUpTo(HANDLE file, uint8_t* data, size_t count, const std::string& path)
{
    size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        // ReadFile takes a 32-bit count, so larger requests go in pieces of at most 1 GiB; a count
        // of exactly 4 GiB would otherwise be cast to 0.
        const auto ask = static_cast<DWORD>(std::min<size_t>(count - done, size_t{1} << 30));
        if (!::ReadFile(file, data + done, ask, &n, nullptr)) {
            ThrowSystemError("cannot read", path, ::GetLastError());
        }
        // A successful read of nothing is the end of the file. Callers recognise it by a result
        // smaller than count, not by an exception.
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

void WriteAll(HANDLE file, const uint8_t* data, size_t count, const std::string& path)
{
    size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        const auto give = static_cast<DWORD>(std::min<size_t>(count - done, size_t{1} << 30));
        if (!::WriteFile(file, data + done, give, &n, nullptr)) {
            ThrowSystemError("cannot write", path, ::GetLastError());
        }
        done += n;
    }
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) {
        return name;
    }
    // A drive alone gets no separator: "C:" and "a" give "C:a", relative to that drive's current
    // folder, whereas "C:\a" would mean its root.
    const wchar_t last = folder.back();
    return last == L'\\' || last == L'/' || last == L':' ? folder + name : folder + L'\\' + name;
}

bool EntryExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // The failure value has every bit set, the directory bit included, so without the first test a
    // missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The file is made in the target folder itself so that Commit's rename stays on one volume;
// MoveFileExW is not given leave to copy across volumes. Failure does not throw: callers must
// check Valid and read the reason from Error.
WorkFile::WorkFile(const std::wstring& targetFolder) : folder(targetFolder)
{
    // A random name that happens to be taken is tried again; anything else is the folder's fault.
    for (int attempt = 0; attempt < 16 && !file.Valid(); ++attempt) {
        workPath = JoinPath(folder, WorkName());
        // No sharing but deletion: nobody reads the plain text while it is written, and the console
        // control handler can still remove it.
        file = Handle(::CreateFileW(workPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        error = file.Valid() ? ERROR_SUCCESS : ::GetLastError();
        // Success leaves the loop here too, as ERROR_SUCCESS is neither of the two codes.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (file.Valid()) {
        // Published only once the file is known to be ours, so the handler cannot delete an entry
        // that merely had the same name.
        Publish(workPath);
        shownName = Narrow(workPath);
    } else {
        workPath.clear(); // someone else's entry, or nothing: never removed here
    }
}

WorkFile::~WorkFile()
{
    // A path still set means that the file exists and was not committed.
    if (!workPath.empty()) {
        Unpublish();
        // Closed before the deletion, as Windows keeps a deleted file's entry until its last
        // handle is closed.
        file = Handle();
        ::DeleteFileW(workPath.c_str());
    }
}

// Flushing comes before the rename, so that the final name never stands for data still waiting to
// be written. The handle is closed on the way, so a WorkFile can be committed only once, whatever
// the outcome.
bool WorkFile::Commit(const std::wstring& name, bool replace)
{
    if (!::FlushFileBuffers(file.Get())) {
        ThrowSystemError("cannot write", shownName, ::GetLastError());
    }
    // Released first, so that a failing CloseHandle is not repeated by the destructor.
    const HANDLE h = file.Release();
    if (!::CloseHandle(h)) {
        ThrowSystemError("cannot write", shownName, ::GetLastError());
    }
    const std::wstring finalPath = JoinPath(folder, name);
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any entry that appeared meanwhile.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(workPath.c_str(), finalPath.c_str(), flags)) {
        // Saved at once, because later calls such as those in Narrow may overwrite the thread's
        // last error.
        const DWORD failure = ::GetLastError();
        if (!replace && (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS)) {
            // The work path stays set here and on every throw, which leaves the deletion to the
            // destructor.
            return false;
        }
        ThrowSystemError("cannot write", Narrow(finalPath), failure);
    }
    Unpublish();
    // Disarms the destructor, since nothing is left under the work name.
    workPath.clear();
    return true;
}

void RemovePendingWorkFile() noexcept
{
    // The exchange takes the path away in one step, so a second call finds null and does nothing.
    // The file may still be open for writing; the constructor's FILE_SHARE_DELETE is what lets the
    // deletion succeed then.
    if (const wchar_t* path = pending.exchange(nullptr); path != nullptr) {
        ::DeleteFileW(path);
    }
}

} // namespace sealwick::win
