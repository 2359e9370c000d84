#include "stub_location.h"

#include "web_page.h"

#include <sys/stat.h>

#ifndef SEALWICK_INSTALLED_STUB_DIR
#error "SEALWICK_INSTALLED_STUB_DIR names the stubs' folder, relative to the programs' folder when it can"
#endif
#ifndef SEALWICK_INSTALLED_WEB_DIR
#error "SEALWICK_INSTALLED_WEB_DIR names the browser page's folder, relative to the programs' folder when it can"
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

std::string Locate(std::string_view programFolder, std::string_view installed, std::string_view fileName)
{
    std::string beside = Join(programFolder, fileName);
    if (IsRegularFile(beside)) {
        return beside;
    }
    // Relative to the program, so a tree installed under any prefix, or unpacked from the package
    // into another root, finds its own stubs and never those of another installation.
    std::string inData =
        installed.starts_with('/') ? Join(installed, fileName) : Join(Join(programFolder, installed), fileName);
    return IsRegularFile(inData) ? inData : beside;
}

} // namespace

std::string LocateStub(std::string_view programFolder, std::string_view fileName)
{
    return Locate(programFolder, SEALWICK_INSTALLED_STUB_DIR, fileName);
}

std::string LocateWebPage(std::string_view programFolder)
{
    return Locate(programFolder, SEALWICK_INSTALLED_WEB_DIR, WebPageFileName);
}

} // namespace sealwick
