#include "messages.h"

#include "terminal.h"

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

} // namespace sealwick::cli
