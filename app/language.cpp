#include "language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SEALWICK_INSTALLED_LANG_DIR
#error "SEALWICK_INSTALLED_LANG_DIR names the translations' folder, relative to the program's folder when it can"
#endif

namespace sealwick {

namespace {

// Longer values are cut to this many characters, as common INI readers do.
constexpr qsizetype MaxValueLength = 2047;
// A translation of every text is a few KiB; a larger file is not one.
constexpr qsizetype MaxFileBytes = qsizetype{64} * 1024;

QString& ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

QString WithSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

// Language.cfg is written by hand in whatever editor is at hand: UTF-8 when it decodes as such,
// otherwise the single-byte code page of older files.
QString DecodeFile(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) {
        data.remove(0, 3);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(data);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(data);
}

// The whole of a regular file of at most MaxFileBytes, else nullopt. Anyone who can put a file
// beside the program could otherwise stall the window: a FIFO blocks the open, a link to /dev/zero
// never ends. The open does not wait, and the kind is checked on what was opened, not on the name.
std::optional<QByteArray> ReadSmallRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> content;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= MaxFileBytes) {
        QByteArray bytes(MaxFileBytes + 1, Qt::Uninitialized);
        qsizetype length = 0;
        ssize_t got = 0;
        // One byte more than allowed: a file that grew after fstat is refused too.
        while (length <= MaxFileBytes &&
               (got = ::read(fd, bytes.data() + length, static_cast<size_t>(MaxFileBytes + 1 - length))) != 0) {
            if (got < 0 && errno != EINTR) {
                break;
            }
            length += got > 0 ? got : 0;
        }
        if (got == 0 && length <= MaxFileBytes) {
            bytes.truncate(length);
            content = bytes;
        }
    }
    ::close(fd);
    return content;
}

// de_DE.UTF-8@euro -> de_DE
QString WithoutCodeset(const QString& locale)
{
    return locale.left(locale.indexOf(QLatin1Char('.'))).left(locale.indexOf(QLatin1Char('@')));
}

QString StripQuotes(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

// Fills the single placeholder of kind `wanted` with `value`; see FormatWithNumber.
std::optional<QString> FillPlaceholder(const QString& format, QChar wanted, const QString& value)
{
    QString result;
    result.reserve(format.size() + value.size());
    int filled = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        if (i + 1 >= format.size()) {
            return std::nullopt; // a lone "%" at the end
        }
        const QChar kind = format.at(++i);
        if (kind == QLatin1Char('%')) {
            result += kind;
            continue;
        }
        if (kind.toLower() != wanted || ++filled > 1) {
            return std::nullopt;
        }
        result += value;
    }
    return result;
}

} // namespace

QString ProgramFolder()
{
    const QString& override = ProgramFolderOverride();
    return WithSeparator(override.isEmpty() ? QCoreApplication::applicationDirPath() : override);
}

void SetProgramFolder(const QString& folder)
{
    ProgramFolderOverride() = folder;
}

QString ReadProfileString(const QString& path, const QString& section, const QString& key, const QString& defaultText)
{
    const std::optional<QByteArray> bytes = ReadSmallRegularFile(path);
    if (!bytes) {
        return defaultText.left(MaxValueLength);
    }
    const QString content = DecodeFile(*bytes);

    bool inSection = false;
    bool sectionSeen = false;
    for (const QString& rawLine : content.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close < 0) {
                continue;
            }
            if (sectionSeen) {
                break; // only the first section of that name counts
            }
            inSection = line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return StripQuotes(line.mid(equals + 1).trimmed()).left(MaxValueLength);
        }
    }
    return defaultText.left(MaxValueLength);
}

QString LocaleName()
{
    // The POSIX order: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (value.isEmpty()) {
            continue;
        }
        const QString name = WithoutCodeset(value);
        if (name == QLatin1String("C") || name == QLatin1String("POSIX")) {
            return {};
        }
        return name;
    }
    return {};
}

QStringList LanguageNames()
{
    const QString locale = LocaleName();
    if (locale.isEmpty()) {
        return {}; // the C locale speaks the built-in English, whatever LANGUAGE asks for
    }
    QStringList names;
    const auto add = [&names](const QString& name) {
        // A name is a file name in the translations' folder, never a way out of it.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')) &&
            !names.contains(name)) {
            names.append(name);
        }
    };
    // As GNU gettext reads it: each entry of LANGUAGE with its language alone after it, then the locale.
    QStringList wanted = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    wanted.append(locale);
    for (const QString& entry : wanted) {
        const QString name = WithoutCodeset(entry);
        add(name);
        add(name.left(name.indexOf(QLatin1Char('_'))));
    }
    return names;
}

QString UserConfigFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) { // unset, empty or relative: the XDG default
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/sealwick/");
}

QString LanguageFile()
{
    const QString beside = ProgramFolder() + QStringLiteral("Language.cfg");
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    const QString user = UserConfigFolder() + QStringLiteral("Language.cfg");
    if (QFileInfo::exists(user)) {
        return user;
    }
    // Found relative to the program, as the stubs are, so any install prefix holds together.
    const QString installed = QString::fromUtf8(SEALWICK_INSTALLED_LANG_DIR);
    const QString folder = WithSeparator(QDir::isAbsolutePath(installed) ? installed : ProgramFolder() + installed);
    for (const QString& name : LanguageNames()) {
        const QString translation = folder + name + QStringLiteral(".cfg");
        if (QFileInfo::exists(translation)) {
            return translation;
        }
    }
    return {};
}

QString ReadLanguageText(const QString& section, const QString& key, const QString& defaultText)
{
    const QString file = LanguageFile();
    return file.isEmpty() ? defaultText.left(MaxValueLength) : ReadProfileString(file, section, key, defaultText);
}

QString ReadLanguageText(const texts::LanguageText& text)
{
    return ReadLanguageText(QString::fromLatin1(text.section), QString::fromLatin1(text.key),
                            QString::fromLatin1(text.defaultText));
}

std::optional<QString> FormatWithNumber(const QString& format, int value)
{
    return FillPlaceholder(format, QLatin1Char('d'), QString::number(value));
}

std::optional<QString> FormatWithText(const QString& format, const QString& value)
{
    return FillPlaceholder(format, QLatin1Char('s'), value);
}

} // namespace sealwick
