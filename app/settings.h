// The choices the window keeps from one start to the next: the last folder of each file dialog and
// the last cipher chosen for encryption, in one small INI file. Never a pass phrase, never a file
// name: people who encrypt files often want no list of them kept.
#pragma once

#include <QString>

#include <cstdint>

namespace sealwick {

// The window's file dialogs, each with a folder of its own.
enum class DialogFolder : uint8_t { InFile, OutFile };

class Settings {
public:
    // file: where the choices are kept. Without forThisRun (the --no-remember start) the file is
    // neither read nor written.
    Settings(QString file, bool forThisRun);

    // sealwick.conf beside the program when there is one (a portable install keeps its settings
    // with it), else $XDG_CONFIG_HOME/sealwick/sealwick.conf (~/.config when unset).
    [[nodiscard]] static QString DefaultFile();

    [[nodiscard]] const QString& File() const { return file; }
    // Whether choices are kept: the file's remember setting (on unless it says otherwise), and not
    // a --no-remember start.
    [[nodiscard]] bool Remembering() const { return forThisRun && values.remember; }
    // Whether the user can turn remembering on or off in this run.
    [[nodiscard]] bool Adjustable() const { return forThisRun; }
    // Off drops every kept choice from the file at once, and keeps only the setting itself.
    void SetRemembering(bool on);

    // The kept folder, when it is still a folder; empty otherwise or when nothing is kept.
    [[nodiscard]] QString Folder(DialogFolder dialog) const;
    // Keeps the folder of the file chosen in that dialog; the file's own name is not kept.
    void KeepFolderOf(DialogFolder dialog, const QString& chosenFile);
    // The kept cipher's name; empty when none is.
    [[nodiscard]] QString Cipher() const;
    void KeepCipher(const QString& name);

private:
    struct Values {
        bool remember = true;
        QString inFolder;
        QString outFolder;
        QString cipher;
        bool operator==(const Values&) const = default;
    };
    // Takes the changed values, and writes them when they differ from the file's.
    void Store(const Values& changed);
    // Writes the values as the file's whole content, replacing it in one step.
    void Write() const;

    QString file;
    bool forThisRun;
    Values values;
};

} // namespace sealwick
