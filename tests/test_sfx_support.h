// Running the real stubs from tests: a child process with its own environment, folder, standard
// streams caught in files and an optional descriptor 3, and a self-extracting program built from a
// real stub.
#pragma once

#include "filecrypt.h"
#include "registry.h"
#include "sfx.h"
#include "temp_dir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sealwick::test {

struct ProcessSpec {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::optional<std::string>>> env; // nullopt removes a variable
    std::string folder = ".";
    std::optional<std::string> fd3Input;  // readable as descriptor 3
    std::optional<std::string> fd3Output; // descriptor 3 writes into this file
    std::vector<int> ignoredSignals;      // started with these ignored, as nohup and background jobs start
};

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The locale given to the programs a test runs, whatever the caller's: a UTF-8 one that names no
// language. Wine maps file names and xdotool the text it types through it; under the "C" locale a
// container starts with, neither can say anything outside ASCII.
inline const Environment Utf8Locale{{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}, {"LANGUAGE", std::nullopt}};

inline ProcessSpec Command(std::vector<std::string> argv, Environment env = {})
{
    ProcessSpec launch;
    launch.argv = std::move(argv);
    launch.env = std::move(env);
    return launch;
}

struct ProcessResult {
    int status = -1; // exit status; -1 when killed or timed out
    std::string out;
    std::string err;
};

// One child, ended when it goes out of scope: asked first (an X server then removes its lock and
// socket, so the next one finds its display free), killed if it does not go.
class Process {
public:
    explicit Process(const ProcessSpec& launch)
    {
        if (launch.fd3Input) {
            WriteFile(capture / "fd3", std::vector<uint8_t>(launch.fd3Input->begin(), launch.fd3Input->end()));
        }
        pid = ::fork();
        if (pid == 0) {
            Exec(launch); // never returns
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            (void)Wait(std::chrono::seconds(5));
        }
    }

    [[nodiscard]] bool Running()
    {
        if (pid <= 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }

    // Waits for the end; kills the child after the timeout.
    ProcessResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (Running()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            exitStatus = -1;
        }
        return {exitStatus, ReadText(capture / "out"), ReadText(capture / "err")};
    }

    [[nodiscard]] std::string Err() const { return ReadText(capture / "err"); }
    [[nodiscard]] pid_t Pid() const noexcept { return pid; }

private:
    [[noreturn]] void Exec(const ProcessSpec& launch)
    {
        ::setsid(); // no controlling terminal: nothing can be asked on /dev/tty
        for (const auto& [name, value] : launch.env) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fd3 = -1;
        if (launch.fd3Input) {
            fd3 = ::open((capture / "fd3").c_str(), O_RDONLY);
        } else if (launch.fd3Output) {
            fd3 = ::open(launch.fd3Output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (in < 0 || out < 0 || err < 0 || ::chdir(launch.folder.c_str()) != 0) {
            ::_exit(120);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (fd3 >= 0) {
            ::dup2(fd3, 3);
        }
        for (const int signal : launch.ignoredSignals) {
            ::signal(signal, SIG_IGN);
        }
        std::vector<std::string> args = launch.argv;
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    TempDir capture;
    pid_t pid = -1;
    int exitStatus = -1;
};

// A window's place on the screen, as `xdotool getwindowgeometry --shell` prints it.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline WindowPlace ParseGeometry(const std::string& shellOutput)
{
    const auto value = [&shellOutput](const std::string& name) {
        const size_t at = shellOutput.find(name + "=");
        return at == std::string::npos ? 0 : std::stoi(shellOutput.substr(at + name.size() + 1));
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

inline ProcessResult RunProcess(const ProcessSpec& launch, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    Process process(launch);
    return process.Wait(timeout);
}

// How long another process may take to reach a state. Generous: a loaded two-core machine running
// the whole suite in parallel once needed over 20 seconds for what takes one when it is quiet.
constexpr std::chrono::seconds StateCeiling(120);

// Polls for a condition of another process's progress, every `pace` (a condition that starts a
// process of its own asks for a slower one); false once the ceiling has passed without it.
inline bool WaitUntil(const std::function<bool()>& reached, std::chrono::milliseconds ceiling = StateCeiling,
                      std::chrono::milliseconds pace = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(pace);
    }
    return true;
}

// The size of the work file the process holds in folder, or -1 while it holds none: a named one
// (".swk..."), or one without a name, which /proc shows as "folder/#inode (deleted)".
inline off_t WorkFileSize(pid_t pid, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        struct stat st {};
        if (target.rfind(folder + "/", 0) == 0 &&
            (target.find("/.swk") != std::string::npos || target.ends_with(" (deleted)")) &&
            ::stat(entry.path().c_str(), &st) == 0) {
            return st.st_size;
        }
    }
    return -1;
}

inline bool HoldsWorkFile(pid_t pid, const TempDir& folder)
{
    return WorkFileSize(pid, folder.Path().string()) >= 0;
}

// Stops the process (SIGSTOP) once its work file in folder holds more than bytes bytes, runs change
// while it stands still with its output unfinished and unnamed, and lets it go on. False when the
// process named its output or ended first (running() false): change did not run then.
inline bool ChangeWhileWriting(pid_t pid, const std::string& folder, off_t bytes, const std::function<bool()>& running,
                               const std::function<void()>& change)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WorkFileSize(pid, folder) <= bytes && running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGSTOP);
    const bool caught = WorkFileSize(pid, folder) > bytes;
    if (caught) {
        change();
    }
    ::kill(pid, SIGCONT);
    return caught;
}

// A built stub as the tests run it, with what tells its build apart.
struct StubUnderTest {
    const char* name;
    std::string path;
    const SfxStub* builder;
    const char* algorithm;
    const char* otherAlgorithm;
    const char* captionPattern;
};

inline void PrintTo(const StubUnderTest& stub, std::ostream* os)
{
    *os << stub.name;
}

// Encrypts contents under passphrase with algorithm and builds folder/programName from the real
// stub, as the tool's Make SFX does. Returns the program's path.
inline std::string MakeSfxProgram(const TempDir& folder, const std::string& programName, const std::string& plainName,
                                  const std::vector<uint8_t>& contents, std::string_view passphrase,
                                  std::string_view algorithm, const std::string& stubPath, uint64_t stubLength)
{
    TempDir work;
    const std::string plain = work / plainName;
    WriteFile(plain, contents);
    const auto cipher = FindAlgorithm(algorithm)->create();
    if (EncryptFile(plain, plain + ".DPc", passphrase, *cipher, OutputRules{}) != FileCryptResult::frDone) {
        throw std::runtime_error("cannot encrypt " + plain);
    }
    const std::string program = folder / programName;
    if (BuildSfx(stubPath, stubLength, program, plain + ".DPc") != SfxResult::sfxDone) {
        throw std::runtime_error("cannot build " + program);
    }
    return program;
}

// A command that runs argv[0], a path inside root, with root as the whole file system, as on a bare
// server or in a container: a private mount namespace holding root and its own /proc (the stub reads
// its own file through /proc/self/exe), nothing of this machine's libraries, fonts or settings.
inline ProcessSpec InEmptyRoot(const TempDir& root, const std::vector<std::string>& argv, Environment env = {})
{
    std::filesystem::create_directories(root.Path() / "proc");
    ProcessSpec launch = Command(
        {"unshare", "--mount", "--pid", "--fork", "--root=" + root.Path().string(), "--mount-proc"}, std::move(env));
    launch.argv.insert(launch.argv.end(), argv.begin(), argv.end());
    return launch;
}

// Whether InEmptyRoot works here: it needs root, or at least the right to make namespaces.
inline bool EmptyRootAvailable()
{
    static const bool available = [] {
        TempDir root;
        // unshare answers 127 when it got as far as looking for the program inside the root.
        return RunProcess(InEmptyRoot(root, {"/none"})).status == 127;
    }();
    return available;
}

} // namespace sealwick::test
