// Every text a self-extracting program shows in its window and its boxes, in one table. They are fixed: the program
// travels alone to its recipient and reads no language file, so these are the only ones it has.
// The window's caption is the build's own (StubBuild::caption), the addresses and the credit come
// from the build (stub_build.h).
#pragma once

#include <string>
#include <string_view>

namespace sealwick::stub::texts {

// The main window.
inline constexpr const char* DecryptPath = "Decrypt path";
inline constexpr const char* PasswordLabel = "Password:";
inline constexpr const char* Browse = "...";
inline constexpr const char* Decrypt = "Decrypt";
inline constexpr const char* About = "About";
inline constexpr const char* Close = "Close";
inline constexpr const char* Cancel = "Cancel";
// The status row after a Cancel; the window stays for another try.
inline constexpr const char* Cancelled = "Cancelled; nothing was written";

// The about window's title; its Close button is Close above.
inline constexpr const char* AboutTitle = "About";

// The message boxes: their title, and the question before a file of the restored name is replaced
// ("{}" the name) with its two answers.
inline constexpr const char* MessageTitle = "Information";
inline constexpr const char* ReplaceQuestion = "\"{}\" exists already. Replace it?";
inline constexpr const char* No = "No";
inline constexpr const char* Yes = "Yes";

// What a restore ends with, in a box of the window or on the terminal (ResultText).
inline constexpr const char* Done = "file decrypt";
inline constexpr const char* NoPassword = "No password";
inline constexpr const char* NoPayload = "This program carries no encrypted file";
inline constexpr const char* Damaged = "This self-extracting program is damaged";
inline constexpr const char* UnableOpen = "Unable to the in file";
inline constexpr const char* UnableOut = "Unable to the out file";
inline constexpr const char* IncorrectPass = "incorrect passphrase";
inline constexpr const char* Interrupted = "interrupted; nothing was written";
inline constexpr const char* OutputExists = "The restored file exists already";

// A text of the table with "{}" replaced by value.
[[nodiscard]] inline std::string Filled(std::string_view text, std::string_view value)
{
    const size_t at = text.find("{}");
    std::string filled(text.substr(0, at));
    if (at != std::string_view::npos) {
        filled.append(value).append(text.substr(at + 2));
    }
    return filled;
}

} // namespace sealwick::stub::texts
