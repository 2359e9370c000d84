// Language.cfg lookups and the substitution of the format texts' placeholder.
#include "language.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using sealwick::FormatWithNumber;
using sealwick::FormatWithText;
using sealwick::ReadLanguageText;
using sealwick::ReadProfileString;

namespace {

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        sealwick::SetProgramFolder(dir.path());
    }
    void cleanup()
    {
        QFile::remove(dir.filePath(QStringLiteral("Language.cfg")));
        sealwick::SetProgramFolder({});
    }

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
        QTest::newRow("double quotes stripped") << QByteArray("[Program]\nIn_File=\"  quoted  \"\n") << p << k
                                                << "  quoted  ";
        QTest::newRow("single quotes stripped") << QByteArray("[Program]\nIn_File='x'\n") << p << k << "x";
        QTest::newRow("unmatched quotes kept") << QByteArray("[Program]\nIn_File=\"x'\n") << p << k << "\"x'";
        QTest::newRow("a lone quote kept") << QByteArray("[Program]\nIn_File=\"\n") << p << k << "\"";
        QTest::newRow("first key wins") << QByteArray("[Program]\nIn_File=1\nIN_FILE=2\n") << p << k << "1";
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
        QTest::newRow("single-byte code page") << QByteArray("[Program]\nIn_File=\xE9t\xE9\n") << p << k
                                               << QString::fromUtf8("\xC3\xA9t\xC3\xA9");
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
        WriteFile(path, content);
        QCOMPARE(ReadProfileString(path, section, key, QStringLiteral("DEF")), expected);
    }

    void missingFileGivesDefault()
    {
        QCOMPARE(ReadLanguageText(sealwick::texts::InFile), QStringLiteral("&In_File"));
        QCOMPARE(ReadLanguageText(sealwick::texts::SfxDone), QStringLiteral("File encrypted sucessfully"));
    }

    void everyLookupReadsTheFileAgain()
    {
        const QString path = dir.filePath(QStringLiteral("Language.cfg"));
        WriteFile(path, "[Message]\nfile_decrypt=first\n");
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("first"));
        WriteFile(path, "[Message]\nFile_decrypt=second\n");
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("second"));
        QFile::remove(path);
        QCOMPARE(ReadLanguageText(sealwick::texts::FileDecrypt), QStringLiteral("File decrypted"));
    }

    void formatWithNumber_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto ok = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const std::optional<QString> refused;
        QTest::newRow("default") << "%d Bit Key size" << ok("448 Bit Key size");
        QTest::newRow("placeholder inside") << "Key: %d bits" << ok("Key: 448 bits");
        QTest::newRow("capital letter") << "%D Bit" << ok("448 Bit");
        QTest::newRow("no placeholder shown as it stands") << "Key size" << ok("Key size");
        QTest::newRow("percent sign") << "100%% of %d" << ok("100% of 448");
        QTest::newRow("string where a number is given") << "%s Bit" << refused;
        QTest::newRow("two placeholders") << "%d and %d" << refused;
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
        QTest::newRow("the value is not read as a format") << "[%s]"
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

private:
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
