// The stub is linked fully statically so that it starts on any x86-64 Linux, with or without X
// libraries. Two things FLTK assumes of a normal desktop program have to be met here instead.
#include "static_runtime.h"

#include <FL/x.H>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

// FLTK loads libXrandr and, for the folder chooser, GTK with dlopen. In a static program that pulls a
// second, shared C library into the process, and GTK's chooser then crashes. Nothing is ever loaded:
// FLTK falls back to its own chooser and to what the linked-in X libraries offer.
extern "C" void* dlopen(const char* /*file*/, int /*mode*/)
{
    return nullptr;
}

namespace sealwick::stub {
namespace {

// Asks fontconfig, which reads the machine's own configuration, for the font Xft would open. A server
// or a container without fonts answers with nothing, and FLTK would print "Unable to find fonts" and
// exit at the first label it draws.
bool HasAnyFont()
{
    if (FcInit() == FcFalse) {
        return false;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans"));
    if (pattern == nullptr) {
        return false;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return false;
    }
    FcChar8* file = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    FcPatternDestroy(match);
    return found;
}

} // namespace

Display* OpenWindowDisplay()
{
    // FLTK ends the program when it cannot open a display itself, so it is opened here first.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    if (!HasAnyFont()) {
        XCloseDisplay(display);
        return nullptr;
    }
    fl_open_display(display);
    return display;
}

} // namespace sealwick::stub
