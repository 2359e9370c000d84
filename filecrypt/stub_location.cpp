#include "stub_location.h"

#include <sys/stat.h>

#ifndef SEALWICK_INSTALLED_STUB_DIR
#error "SEALWICK_INSTALLED_STUB_DIR names the stubs' folder, relative to the programs' folder when it can"
#endif

namespace sealwick {

namespace {

std::string Join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path += name;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string LocateStub(std::string_view programFolder, std::string_view fileName)
{
    std::string beside = Join(programFolder, fileName);
    if (IsRegularFile(beside)) {
        return beside;
    }
    // Relative to the program, so a tree installed under any prefix, or unpacked from the package
    // into another root, finds its own stubs and never those of another installation.
    constexpr std::string_view installed = SEALWICK_INSTALLED_STUB_DIR;
    std::string inData =
        installed.starts_with('/') ? Join(installed, fileName) : Join(Join(programFolder, installed), fileName);
    return IsRegularFile(inData) ? inData : beside;
}

} // namespace sealwick
