// The interface texts: lookups in Language.cfg beside the program, and the substitution of the one
// placeholder that the two format texts carry.
#pragma once

#include "texts.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sealwick {

// The folder of the program's own file, ending with "/". Language.cfg and the stub programs live there.
[[nodiscard]] QString ProgramFolder();
// Makes ProgramFolder() answer another folder (the tests keep their Language.cfg and stubs apart);
// an empty text goes back to the program's own folder.
void SetProgramFolder(const QString& folder);

// The user's own settings folder, $XDG_CONFIG_HOME/sealwick/ (~/.config when unset or not absolute),
// ending with "/".
[[nodiscard]] QString UserConfigFolder();

// One value of an INI file: the first section and the first key whose names match without regard
// to letter case; the value trimmed of spaces and of one pair of surrounding quotes; at most 2047
// characters, so a Language.cfg written for other INI readers reads the same here. A missing or
// unreadable file, section or key gives defaultText.
[[nodiscard]] QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                                        const QString& defaultText);

// The language file in use: Language.cfg beside the program; else $XDG_CONFIG_HOME/sealwick/Language.cfg
// (~/.config when unset); else the first installed translation of LanguageNames(). Empty when there
// is none: the built-in English texts.
[[nodiscard]] QString LanguageFile();
// The locale's name without codeset and modifier ("de_DE"); empty for C, POSIX or none.
[[nodiscard]] QString LocaleName();
// The translations to look for, best first: each entry of the colon-separated LANGUAGE, then the
// locale, each followed by its language alone ("de_AT", "de"). Empty under the C locale, which
// ignores LANGUAGE as GNU programs do.
[[nodiscard]] QStringList LanguageNames();

// A text from LanguageFile(). The file is found and read afresh on every call, so an edit takes
// effect at the next lookup.
[[nodiscard]] QString ReadLanguageText(const QString& section, const QString& key, const QString& defaultText);
[[nodiscard]] QString ReadLanguageText(const texts::LanguageText& text);

// The format texts come from a file anyone may edit, so they never reach a printf-style formatter:
// "%d" (or "%s") is replaced here, "%%" gives "%". A text without placeholder is returned as it
// stands; any other placeholder, a second one, or one of the wrong kind gives nullopt.
[[nodiscard]] std::optional<QString> FormatWithNumber(const QString& format, int value);
[[nodiscard]] std::optional<QString> FormatWithText(const QString& format, const QString& value);

} // namespace sealwick
