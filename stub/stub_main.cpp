// The self-extracting stub: blowfish.bin, or twofish.bin when built with SEALWICK_STUB_TWOFISH.
// Its window opens where a display can be opened; elsewhere, or when it is given options, it works
// in the terminal.
#include "hardening.h"
#include "static_runtime.h"
#include "stub_build.h"
#include "stub_forms.h"
#include "stub_logic.h"

#include <cstdio>
#include <string>

namespace {

namespace stub = sealwick::stub;
using stub::ThisBuild;

std::string_view ProgramName(const char* argv0)
{
    const std::string_view path = argv0 != nullptr && argv0[0] != '\0' ? argv0 : "sfx";
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    sealwick::DisableCoreDumps();
    const std::string_view program = ProgramName(argc > 0 ? argv[0] : nullptr);
    const stub::ParsedArguments parsed = stub::ParseArguments(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%.*s: error: %s\n%.*s: hint: '%.*s --help' shows the usage\n",
                     static_cast<int>(program.size()), program.data(), parsed.error.c_str(),
                     static_cast<int>(program.size()), program.data(), static_cast<int>(program.size()),
                     program.data());
        return stub::ExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(stub::UsageText(program, ThisBuild, stub::PosixUsage).c_str(), stdout);
        return stub::ExitOk;
    }
    if (parsed.options.version) {
        std::printf("%.*s\n", static_cast<int>(ThisBuild.caption.size()), ThisBuild.caption.data());
        return stub::ExitOk;
    }

    // Without a display or without fonts the stub stays in the terminal.
    if (!parsed.options.terminal && stub::OpenWindowDisplay() != nullptr) {
        return stub::RunStubWindows(ThisBuild, program);
    }
    // The program's own file, whatever name or link it was started by.
    return stub::RunInTerminal(ThisBuild, parsed.options, program, "/proc/self/exe");
}
