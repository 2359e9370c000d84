#include "settings.h"

#include "language.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace sealwick {

namespace {

const QString Section = QStringLiteral("Window");
const QString RememberKey = QStringLiteral("remember");
const QString InFolderKey = QStringLiteral("in_folder");
const QString OutFolderKey = QStringLiteral("out_folder");
const QString CipherKey = QStringLiteral("cipher");
// A cipher's name is a short word; anything longer was not written here.
constexpr qsizetype MaxCipherName = 64;
// ReadProfileString cuts longer values; a folder that long could not be read back whole.
constexpr qsizetype MaxFolderName = 2000;

// A value that would not read back as written: a line break ends the line, and a control
// character has no place in what the file keeps.
bool Storable(const QString& value)
{
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// Forgiving: a value that does not say yes or no leaves remembering on.
bool ReadSwitch(const QString& text)
{
    for (const char* off : {"false", "no", "off", "0"}) {
        if (text.compare(QLatin1String(off), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return true;
}

QString ReadFolder(const QString& file, const QString& key)
{
    const QString folder = ReadProfileString(file, Section, key, {});
    return QDir::isAbsolutePath(folder) && Storable(folder) ? QDir::cleanPath(folder) : QString();
}

QString ReadCipher(const QString& file)
{
    const QString name = ReadProfileString(file, Section, CipherKey, {});
    return name.size() <= MaxCipherName && Storable(name) ? name : QString();
}

} // namespace

Settings::Settings(QString settingsFile, bool thisRun) : file(std::move(settingsFile)), forThisRun(thisRun)
{
    if (!forThisRun) {
        return;
    }
    values.remember = ReadSwitch(ReadProfileString(file, Section, RememberKey, {}));
    if (!values.remember) {
        // Choices left in a file that says remember=false are kept no longer.
        if (!ReadProfileString(file, Section, InFolderKey, {}).isEmpty() ||
            !ReadProfileString(file, Section, OutFolderKey, {}).isEmpty() ||
            !ReadProfileString(file, Section, CipherKey, {}).isEmpty()) {
            Write();
        }
        return;
    }
    values.inFolder = ReadFolder(file, InFolderKey);
    values.outFolder = ReadFolder(file, OutFolderKey);
    values.cipher = ReadCipher(file);
}

QString Settings::DefaultFile()
{
    const QString portable = ProgramFolder() + QStringLiteral("sealwick.conf");
    if (QFileInfo::exists(portable)) {
        return portable;
    }
    return UserConfigFolder() + QStringLiteral("sealwick.conf");
}

void Settings::SetRemembering(bool on)
{
    if (forThisRun && on != values.remember) {
        Store(on ? Values{} : Values{false, {}, {}, {}});
    }
}

QString Settings::Folder(DialogFolder dialog) const
{
    if (!Remembering()) {
        return {};
    }
    const QString& folder = dialog == DialogFolder::InFile ? values.inFolder : values.outFolder;
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void Settings::KeepFolderOf(DialogFolder dialog, const QString& chosenFile)
{
    if (!Remembering() || chosenFile.isEmpty()) {
        return;
    }
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (folder.size() > MaxFolderName || !Storable(folder)) {
        return;
    }
    Values changed = values;
    (dialog == DialogFolder::InFile ? changed.inFolder : changed.outFolder) = folder;
    Store(changed);
}

QString Settings::Cipher() const
{
    return Remembering() ? values.cipher : QString();
}

void Settings::KeepCipher(const QString& name)
{
    if (!Remembering() || name.size() > MaxCipherName || !Storable(name)) {
        return;
    }
    Values changed = values;
    changed.cipher = name;
    Store(changed);
}

void Settings::Store(const Values& changed)
{
    const bool unchanged = changed == values;
    values = changed;
    if (!unchanged || !QFileInfo::exists(file)) {
        Write();
    }
}

void Settings::Write() const
{
    QString text = QStringLiteral(
        "; SEALWICK's remembered choices: the last folder of each file dialog and the last cipher chosen\n"
        "; for encryption, never a pass phrase or a file name. remember=false keeps nothing.\n");
    text += QLatin1Char('[') + Section + QStringLiteral("]\n");
    text += RememberKey + (values.remember ? QStringLiteral("=true\n") : QStringLiteral("=false\n"));
    // In quotes, so a folder's leading or trailing spaces survive the reading, which trims them.
    const std::pair<const QString&, const QString&> entries[] = {{InFolderKey, values.inFolder},
                                                                 {OutFolderKey, values.outFolder}};
    for (const auto& [key, folder] : entries) {
        if (!folder.isEmpty()) {
            text += key + QStringLiteral("=\"") + folder + QStringLiteral("\"\n");
        }
    }
    if (!values.cipher.isEmpty()) {
        text += CipherKey + QLatin1Char('=') + values.cipher + QLatin1Char('\n');
    }
    // A file that cannot be written (a read-only stick) costs only the remembering. Something else
    // at the name (a FIFO would block the writing) is left alone.
    if (const QFileInfo existing(file); existing.exists() && !existing.isFile()) {
        return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        // Folder names tell where someone keeps the files they encrypt: for the owner's eyes only.
        (void)out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(text.toUtf8());
        (void)out.commit();
    }
}

} // namespace sealwick
