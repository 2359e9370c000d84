// Language.cfg lookups and the substitution of the format texts' placeholder.
#include "language.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using sealwick::FormatWithNumber;
using sealwick::FormatWithText;
using sealwick::ReadLanguageText;
using sealwick::ReadProfileString;
using sealwick::test::WriteFile;

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and, for those with data, before each row; dir itself is
    // created once and shared by them all.
    void init()
    {
        QVERIFY(dir.isValid());
        sealwick::SetProgramFolder(dir.path());
    }
    void cleanup()
    {
        // QFile::remove deletes a file, FIFO or link but no folder, which is why
        // unusableFileGivesDefault removes its folder itself.
        QFile::remove(dir.filePath(QStringLiteral("Language.cfg")));
        sealwick::SetProgramFolder({});
    }

    // Each row writes content and looks up section and key with the default DEF. A row expecting
    // DEF asserts that nothing was found, while an empty expected text asserts that an empty value
    // was found.
    void profileRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString p = QStringLiteral("Program");
        const QString k = QStringLiteral("In_File");
        QTest::newRow("plain") << QByteArray("[Program]\nIn_File=&Eingabe\n") << p << k << "&Eingabe";
        QTest::newRow("names in other letter case") << QByteArray("[PROGRAM]\nin_file=x\n") << p << k << "x";
        QTest::newRow("spaces around everything")
            << QByteArray("  [ Program ]  \n  In_File  =   spaced value   \n") << p << k << "spaced value";
        QTest::newRow("double quotes stripped")
            << QByteArray("[Program]\nIn_File=\"  quoted  \"\n") << p << k << "  quoted  ";
        QTest::newRow("single quotes stripped") << QByteArray("[Program]\nIn_File='x'\n") << p << k << "x";
        QTest::newRow("unmatched quotes kept") << QByteArray("[Program]\nIn_File=\"x'\n") << p << k << "\"x'";
        // One character cannot be both the opening and the closing quote, so the value stays a
        // single quote.
        QTest::newRow("a lone quote kept") << QByteArray("[Program]\nIn_File=\"\n") << p << k << "\"";
        QTest::newRow("first key wins") << QByteArray("[Program]\nIn_File=1\nIN_FILE=2\n") << p << k << "1";
        // In_File stands in a second [Program] section, and the search has to end with the first,
        // which holds just A.
        QTest::newRow("only the first section of a name counts")
            << QByteArray("[Program]\nA=1\n[Message]\nIn_File=m\n[Program]\nIn_File=late\n") << p << k << "DEF";
        QTest::newRow("key of another section") << QByteArray("[Message]\nIn_File=x\n") << p << k << "DEF";
        QTest::newRow("key before any section") << QByteArray("In_File=top\n[Program]\n") << p << k << "DEF";
        QTest::newRow("no such section") << QByteArray("[Other]\nIn_File=x\n") << p << k << "DEF";
        QTest::newRow("empty value is a value") << QByteArray("[Program]\nIn_File=\n") << p << k << "";
        QTest::newRow("CRLF lines") << QByteArray("[Program]\r\nIn_File=v\r\n") << p << k << "v";
        QTest::newRow("equals sign inside the value") << QByteArray("[Program]\nIn_File=a=b\n") << p << k << "a=b";
        QTest::newRow("commented key is another key") << QByteArray("[Program]\n;In_File=x\n") << p << k << "DEF";
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[Program]\nIn_File=\xC3\xA9t\xC3\xA9\n") << p << k
                                        << QString::fromUtf8("\xC3\xA9t\xC3\xA9");
        // The byte E9 followed by t is not valid UTF-8, so the text has to be read as a
        // single-byte code page, where E9 is é. The expected text is the same as in the row above.
        QTest::newRow("single-byte code page")
            << QByteArray("[Program]\nIn_File=\xE9t\xE9\n") << p << k << QString::fromUtf8("\xC3\xA9t\xC3\xA9");
        QTest::newRow("cut after 2047 characters")
            << QByteArray("[Program]\nIn_File=") + QByteArray(3000, 'x') << p << k << QString(2047, QLatin1Char('x'));
    }
    void profileRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = dir.filePath(QStringLiteral("rules.ini"));
        // The file is truncated on each write, so no row sees the content of the one before, and
        // cleanup need not remove it.
        WriteFile(path, content);
        QCOMPARE(ReadProfileString(path, section, key, QStringLiteral("DEF")), expected);
    }

    void missingFileGivesDefault()
    {
        // No Language.cfg has been written here, so the lookups have to end at the built-in texts,
        // the & of the accelerator included.
        QCOMPARE(ReadLanguageText(sealwick::texts::InFile), QStringLiteral("&In_File"));
        QCOMPARE(ReadLanguageText(sealwick::texts::SfxDone), QStringLiteral("File encrypted sucessfully"));
    }

    // Only a regular file of at most 64 KiB is read; anything else gives the defaults at once, so
    // that a FIFO or a link to an endless device beside the program cannot stall the window.
    void unusableFileGivesDefault_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO without a writer") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("larger than 64 KiB") << "large";
    }
    void unusableFileGivesDefault()
    {
        QFETCH(QString, kind);
        const QString path = dir.filePath(QStringLiteral("Language.cfg"));
        // Only the last row writes this entry: had the file been accepted, "read" would come back
        // in place of the built-in text.
        const QByteArray entry = "[Message]\nfile_decrypt=read\n";
        if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading normally blocks until a writer opens it, and none does
            // here: a lookup that opened it plainly would hang this test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Language.cfg")));
        } else {
            // Padding brings the file to 65537 bytes, one more than the limit: the entry takes 28,
            // the spaces 65509.
            WriteFile(path, entry + QByteArray(64 * 1024 + 1 - entry.size(), ' '));
        }
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("File decrypted"));
        // Removes the folder row's entry, which cleanup cannot; for the other rows the path is no
        // folder and the call fails without effect.
        QDir(dir.path()).rmdir(QStringLiteral("Language.cfg"));
    }
    void fileOfExactlyTheLimitIsRead()
    {
        const QByteArray entry = "[Message]\nfile_decrypt=read\n";
        // 28 bytes of entry and 65508 spaces make 65536, the largest size still read. Together
        // with the row for a larger file this pins the limit to the byte.
        WriteFile(dir.filePath(QStringLiteral("Language.cfg")), entry + QByteArray(64 * 1024 - entry.size(), ' '));
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("read"));
    }

    void everyLookupReadsTheFileAgain()
    {
        const QString path = dir.filePath(QStringLiteral("Language.cfg"));
        WriteFile(path, "[Message]\nfile_decrypt=first\n");
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("first"));
        // Rewriting the file between two lookups shows that no earlier content is kept; the
        // capital F also checks that the key's letter case is ignored.
        WriteFile(path, "[Message]\nFile_decrypt=second\n");
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("second"));
        QFile::remove(path);
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("File decrypted"));
    }

    void formatWithNumber_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<std::optional<QString>>("expected");
        // ok wraps the text expected for the number 448; refused stays empty and stands for a
        // format that yields no text at all.
        const auto ok = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const std::optional<QString> refused;
        QTest::newRow("default") << "%d Bit Key size" << ok("448 Bit Key size");
        QTest::newRow("placeholder inside") << "Key: %d bits" << ok("Key: 448 bits");
        QTest::newRow("capital letter") << "%D Bit" << ok("448 Bit");
        QTest::newRow("no placeholder shown as it stands") << "Key size" << ok("Key size");
        // %% becomes one percent sign and does not count as a placeholder: "100%% of %d" gives
        // "100% of 448".
        QTest::newRow("percent sign") << "100%% of %d" << ok("100% of 448");
        QTest::newRow("string where a number is given") << "%s Bit" << refused;
        QTest::newRow("two placeholders") << "%d and %d" << refused;
        // Only a bare %d or %D is taken: with a width such as the 5 the whole format is refused.
        QTest::newRow("width") << "%5d" << refused;
        QTest::newRow("lone percent at the end") << "%d %" << refused;
        QTest::newRow("pointer") << "%p" << refused;
        QTest::newRow("write count") << "%n %d" << refused;
    }
    void formatWithNumber()
    {
        QFETCH(QString, format);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(FormatWithNumber(format, 448), expected);
    }

    void formatWithText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> refused;
        QTest::newRow("default") << "In this version only for %s"
                                 << "Blowfish/Twofish"
                                 << std::optional<QString>(QStringLiteral("In this version only for Blowfish/Twofish"));
        // Placeholders in the value must come through untouched: [%s] with %d%s%% gives [%d%s%%],
        // which holds only if the value is put in and not scanned again.
        QTest::newRow("the value is not read as a format")
            << "[%s]"
            << "%d%s%%" << std::optional<QString>(QStringLiteral("[%d%s%%]"));
        QTest::newRow("number where a string is given") << "only %d"
                                                        << "x" << refused;
        QTest::newRow("two placeholders") << "%s %s"
                                          << "x" << refused;
    }
    void formatWithText()
    {
        QFETCH(QString, format);
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(FormatWithText(format, value), expected);
    }

    // Where the texts come from: beside the program, the user's folder, the installed translation
    // of the locale, in this order. The tree is an installed one: bin/ and the translations' folder.
    void searchOrder_data()
    {
        QTest::addColumn<QStringList>("present");      // "beside", "user", or a translation's file name
        QTest::addColumn<QByteArray>("xdgConfigHome"); // "@" the scratch folder, "-" unset
        QTest::addColumn<QByteArray>("language");      // LANGUAGE
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("expected"); // the text found: the name of the file it came from
        const auto row = [](const char* name, const QStringList& present, const char* xdg, const char* language,
                            const char* lcAll, const char* lang, const char* expected) {
            // The expected text is a file name because searchOrder writes each file's own name
            // into it as the value of In_File.
            QTest::newRow(name) << present << QByteArray(xdg) << QByteArray(language) << QByteArray(lcAll)
                                << QByteArray(lang) << QString::fromLatin1(expected);
        };
        const QStringList all{"beside", "user", "de.cfg", "fr.cfg"};
        row("beside the program first", all, "@/config", "fr", "", "de_DE.UTF-8", "beside");
        row("then the user's folder", {"user", "de.cfg"}, "@/config", "", "", "de_DE.UTF-8", "user");
        row("~/.config when XDG_CONFIG_HOME is unset", {"user", "de.cfg"}, "-", "", "", "de_DE.UTF-8", "user");
        row("a relative XDG_CONFIG_HOME is ignored", {"user", "de.cfg"}, "config", "", "", "de_DE.UTF-8", "user");
        row("then the locale's translation", {"de.cfg", "fr.cfg"}, "@/config", "", "", "de_DE.UTF-8", "de.cfg");
        row("LC_ALL before LANG", {"de.cfg", "fr.cfg"}, "@/config", "", "fr_FR.UTF-8", "de_DE.UTF-8", "fr.cfg");
        // The codeset and the @ part play no role in the file name: de_AT.UTF-8@euro leads to
        // de_AT.cfg, which comes before de.cfg.
        row("the country's own file first", {"de.cfg", "de_AT.cfg"}, "@/config", "", "", "de_AT.UTF-8@euro",
            "de_AT.cfg");
        row("no file for the locale", {"de.cfg"}, "@/config", "", "", "sv_SE.UTF-8", "built-in");
        row("the C locale", {"de.cfg"}, "@/config", "", "", "C.UTF-8", "built-in");
        row("nothing at all", {}, "@/config", "", "", "de_DE.UTF-8", "built-in");
        row("an English locale", {"de.cfg", "en.cfg"}, "@/config", "", "", "en_GB.UTF-8", "en.cfg");
        row("LANGUAGE before LC_ALL", {"de.cfg", "es.cfg", "fr.cfg"}, "@/config", "es", "fr_FR.UTF-8", "de_DE.UTF-8",
            "es.cfg");
        row("LANGUAGE's first shipped file wins", {"de.cfg", "es.cfg", "fr.cfg"}, "@/config", "sv:fr:es", "",
            "de_DE.UTF-8", "fr.cfg");
        // es_MX has no file of its own, so its language's es.cfg is tried before moving on to
        // fr_CA, even though fr_CA.cfg matches that entry exactly.
        row("LANGUAGE's entry before the next one's country", {"es.cfg", "fr_CA.cfg", "fr.cfg"}, "@/config",
            "es_MX.UTF-8:fr_CA", "", "de_DE.UTF-8", "es.cfg");
        row("LANGUAGE without a shipped file", {"de.cfg", "fr.cfg"}, "@/config", "sv:pt_BR", "", "de_DE.UTF-8",
            "de.cfg");
        // Empty entries name no file, so the search goes on to LANG as if LANGUAGE were unset.
        row("LANGUAGE of empty entries", {"de.cfg", "fr.cfg"}, "@/config", "::", "", "de_DE.UTF-8", "de.cfg");
        // Used unchecked as file names, such entries could point outside the translations' folder.
        // All three have to be passed over, so that LANG's de.cfg is found.
        row("LANGUAGE leading out of the folder", {"de.cfg", "fr.cfg"}, "@/config", "../lang/fr:.:/fr", "",
            "de_DE.UTF-8", "de.cfg");
        // The C locale switches LANGUAGE off, although fr.cfg is there. The next two rows check
        // the same for POSIX in LC_ALL and for no locale at all.
        row("LANGUAGE under the C locale", {"de.cfg", "fr.cfg"}, "@/config", "fr", "", "C.UTF-8", "built-in");
        row("LANGUAGE under LC_ALL=POSIX", {"de.cfg", "fr.cfg"}, "@/config", "fr", "POSIX", "de_DE.UTF-8", "built-in");
        row("LANGUAGE without any locale", {"de.cfg", "fr.cfg"}, "@/config", "fr", "", "", "built-in");
    }
    void searchOrder()
    {
        QFETCH(QStringList, present);
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lang);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QTemporaryDir home;
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString translations = QDir::cleanPath(bin + QStringLiteral("/" SEALWICK_INSTALLED_LANG_DIR));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(translations));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("config/sealwick"))));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config/sealwick"))));
        // Both the unset and the relative XDG_CONFIG_HOME lead to .config below HOME; only
        // @/config leads below root.
        const QString user = xdgConfigHome == "@/config" ? root.filePath(QStringLiteral("config/sealwick"))
                                                         : home.filePath(QStringLiteral(".config/sealwick"));
        for (const QString& name : present) {
            const QString path = name == QLatin1String("beside") ? bin + QStringLiteral("/Language.cfg")
                                 : name == QLatin1String("user") ? user + QStringLiteral("/Language.cfg")
                                                                 : translations + QLatin1Char('/') + name;
            WriteFile(path, "[Program]\nIn_File=" + name.toUtf8() + "\n");
        }
        sealwick::SetProgramFolder(bin);
        // HOME is pointed at a scratch folder for the lookup, so the real user's settings cannot
        // decide the result.
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        if (xdgConfigHome == "-") {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            // The @ becomes the root folder, whose path is known only while the row runs; the
            // value "config" has no @ and stays relative.
            qputenv("XDG_CONFIG_HOME", xdgConfigHome.replace('@', QFile::encodeName(root.path())));
        }
        qputenv("LANGUAGE", language);
        qputenv("LC_ALL", lcAll);
        qputenv("LANG", lang);
        // Looked up here but compared last: a failing QCOMPARE returns from the function at once
        // and would leave this row's environment to the tests after it.
        const QString found = ReadLanguageText(sealwick::texts::InFile);
        qputenv("HOME", savedHome);
        qunsetenv("LANGUAGE");
        qunsetenv("LC_ALL");
        qputenv("LANG", "C");
        // This folder is never created, so later lookups find no user file there, whatever the
        // machine running the tests holds.
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("none")).toUtf8());
        QCOMPARE(found, expected == QLatin1String("built-in") ? QStringLiteral("&In_File") : expected);
    }

    // The shipped language files: UTF-8, every text of the table given and no key it does not know,
    // the placeholders of the built-in text kept, and one accelerator letter per control.
    void shippedTranslations_data()
    {
        QTest::addColumn<QString>("file");
        const QDir shipped(QStringLiteral(SEALWICK_LANG_SOURCE_DIR));
        const QStringList files = shipped.entryList({QStringLiteral("*.cfg")}, QDir::Files, QDir::Name);
        // Guards against a wrong source folder, where an empty list would leave the test without
        // rows.
        QVERIFY(files.contains(QStringLiteral("en.cfg")) && files.contains(QStringLiteral("de.cfg")));
        for (const QString& name : files) {
            QTest::newRow(qPrintable(name)) << shipped.filePath(name);
        }
    }
    void shippedTranslations()
    {
        QFETCH(QString, file);
        QFile input(file);
        QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(file));
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString content = utf8(input.readAll());
        QVERIFY(!utf8.hasError());
        // English may keep a built-in text as it is; another language only a word it shares with English.
        const bool english = QFileInfo(file).baseName() == QLatin1String("en");
        const QSet<QString> sharedWords{QStringLiteral("Information"), QStringLiteral("Version %1"),
                                        QStringLiteral("OK")};

        const QRegularExpression placeholder(QStringLiteral("%[0-9a-zA-Z]"));
        // %% is taken out first, or "100%%d" would seem to hold %d. Sorting makes the comparison
        // ignore the order, since a translation may need another one; kinds and number still have
        // to match.
        const auto placeholders = [&placeholder](const QString& text) {
            QStringList found;
            for (const QRegularExpressionMatch& match :
                 placeholder.globalMatch(QString(text).remove(QStringLiteral("%%")))) {
                found.append(match.captured());
            }
            found.sort();
            return found;
        };
        QStringList accelerators;
        const QString missing = QStringLiteral("\x01missing");
        QSet<QString> known;
        for (const sealwick::texts::LanguageText* text : sealwick::texts::All) {
            // Section and key are joined in lower case, In_File of [Program] becoming
            // program/in_file, because lookups ignore letter case.
            known.insert(QString::fromLatin1(text->section).toLower() + QLatin1Char('/') +
                         QString::fromLatin1(text->key).toLower());
            const QString builtIn = QString::fromLatin1(text->defaultText);
            const QString translated =
                ReadProfileString(file, QString::fromLatin1(text->section), QString::fromLatin1(text->key), missing);
            QVERIFY2(translated != missing, text->key);
            // A text equal to the built-in one is taken as untranslated, unless the file is en.cfg
            // or the text is on the shared list.
            QVERIFY2(english || translated != builtIn || sharedWords.contains(builtIn), text->key);
            QVERIFY2(placeholders(translated) == placeholders(builtIn), text->key);
            const qsizetype amp = translated.indexOf(QLatin1Char('&'));
            // The & marks the accelerator and must be there exactly when the built-in text has
            // one. For &In_File the letter collected below is i.
            QCOMPARE(amp >= 0, builtIn.contains(QLatin1Char('&')));
            if (amp >= 0) {
                accelerators.append(translated.mid(amp + 1, 1).toLower());
            }
        }
        // A set drops duplicates, so if two controls share a letter it is smaller than the list
        // and the test fails.
        const QStringList unique(QSet<QString>(accelerators.begin(), accelerators.end()).values());
        QCOMPARE(unique.size(), accelerators.size());

        // A key the table does not know is a misspelt one: its text would never be shown.
        QString section;
        QStringList unknown;
        for (const QString& rawLine : content.split(QLatin1Char('\n'))) {
            const QString line = rawLine.trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // For [Program] the closing bracket is at index 8, so 7 characters from index 1
                // give Program.
                section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed().toLower();
            } else if (const qsizetype equals = line.indexOf(QLatin1Char('='));
                       equals > 0 && !line.startsWith(QLatin1Char(';'))) {
                // A line that starts with = has no key and is left out by equals > 0. The key ends
                // at the first =, so a value may hold more of them.
                const QString key = section + QLatin1Char('/') + line.left(equals).trimmed().toLower();
                if (!known.contains(key)) {
                    unknown.append(key);
                }
            }
        }
        // Unknown keys are collected first, so one failed run names them all.
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    }

private:
    QTemporaryDir dir;
};

// Starts a QCoreApplication instead of a GUI one, so these tests need no display.
QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
