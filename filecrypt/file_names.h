// The names of encrypted files, one rule for the window, its file queue and the command line: the
// ".DPc" extension, matched in any letter case (a file manager or a user hands over what the disk
// holds, "NOTE.TXT.dpc" as well), added to encrypt and taken off to decrypt. Names only: nothing
// here touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sealwick {

// The extension an encrypted file is given, in the letter case it is written.
inline constexpr std::string_view EncryptedExtension = ".DPc";

// Whether a name ends in EncryptedExtension, in any letter case.
[[nodiscard]] bool HasEncryptedExtension(std::string_view name);

// The name an encrypted file gets: the plain name followed by EncryptedExtension, whatever it holds
// already ("a.DPc" gives "a.DPc.DPc").
[[nodiscard]] std::string EncryptedNameFor(std::string_view plainPath);

// The path without the extension when it has one ("/d/.DPc" gives "/d/"); nullopt otherwise. What
// the window proposes for the user to take or change.
[[nodiscard]] std::optional<std::string> StripEncryptedExtension(std::string_view path);

// The name a decrypted file gets when none is given: StripEncryptedExtension, but only when a file
// name is left in the path's last part: nullopt for "d/.DPc", "d/..DPc" and "d/...DPc" too, which
// would name no file or a folder.
[[nodiscard]] std::optional<std::string> PlainNameFor(std::string_view encryptedPath);

} // namespace sealwick
