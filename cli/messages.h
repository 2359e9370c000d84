// How sealwick-cli speaks on standard error: "sealwick-cli: error: ..." and the like, with the
// names it shows in double quotes. Every command file says its messages through these.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace sealwick::cli {

inline constexpr std::string_view Program = "sealwick-cli";

void Error(const std::string& message);
void Hint(const std::string& message);
void Note(const std::string& message);

// A name as a message shows it: in double quotes, as given.
[[nodiscard]] std::string Quoted(const std::string& path);

// What an exception that ended a file or a thread says: the cause as the other messages give it.
[[nodiscard]] std::string FailureText(const std::exception& e);

} // namespace sealwick::cli
