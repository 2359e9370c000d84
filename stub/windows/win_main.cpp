// The Windows self-extracting stub: blowfish.exe.bin, or twofish.exe.bin when built with
// SEALWICK_STUB_TWOFISH. A window program: without options it opens its window; with the terminal
// mode's options it works in the console it was started from, as the Linux stub does in a terminal.
#include "stub_build.h"
#include "stub_logic.h"
#include "win_console.h"
#include "win_files.h"
#include "win_forms.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace stub = sealwick::stub;
namespace win = sealwick::win;
using stub::ThisBuild;

// The program's own file, found by the system whatever name it was started by.
std::string OwnProgram()
{
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n < path.size() ? n : 0);
    return win::Narrow(path);
}

std::string ProgramName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/)
{
    int argc = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (wide == nullptr) {
        return stub::ExitFailure;
    }
    // The arguments as UTF-8, as the stub logic takes them on every system.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(win::Narrow(wide[i]));
    }
    ::LocalFree(wide);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);

    const std::string ownProgram = OwnProgram();
    const std::string program = ProgramName(ownProgram.empty() ? "sfx.exe" : ownProgram);
    const stub::ParsedArguments parsed = stub::ParseArguments(argc, argv.data());
    const bool console =
        !parsed.error.empty() || parsed.options.help || parsed.options.version || parsed.options.terminal;
    if (console) {
        win::UseParentConsole();
    }
    if (!parsed.error.empty()) {
        win::WriteErr(program + ": error: " + parsed.error + "\n" + program + ": hint: '" + program +
                      " --help' shows the usage\n");
        return stub::ExitUsage;
    }
    if (parsed.options.help) {
        win::WriteOut(stub::UsageText(program, ThisBuild, stub::WindowsUsage));
        return stub::ExitOk;
    }
    if (parsed.options.version) {
        win::WriteOut(std::string(ThisBuild.caption) + "\n");
        return stub::ExitOk;
    }
    if (console) {
        return stub::RunInTerminal(ThisBuild, parsed.options, program, ownProgram);
    }
    return stub::RunWin32Windows(ThisBuild, ownProgram);
}
