/*
 * Puts the kind of message before its text for terminal::Say, and turns exceptions into text for
 * such messages.
 */
#include "messages.h"

#include "file_io.h"
#include "terminal.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace sealwick::cli {

void Error(const std::string& message)
{
    terminal::Say(Program, "error: ", message);
}

void Hint(const std::string& message)
{
    terminal::Say(Program, "hint: ", message);
}

void Note(const std::string& message)
{
    terminal::Say(Program, "note: ", message);
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

std::string FailureText(const std::exception& e)
{
    // Only in these two categories is the value an errno number; a code of another category falls
    // through to what(), since ErrnoText would describe an unrelated error.
    if (const auto* system = dynamic_cast<const std::system_error*>(&e);
        system != nullptr &&
        (system->code().category() == std::generic_category() || system->code().category() == std::system_category())) {
        return ErrnoText(system->code().value());
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return ErrnoText(ENOMEM);
    }
    return e.what();
}

} // namespace sealwick::cli
