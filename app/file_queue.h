// Several files handed over at once (dropped, picked together in the open dialog or named on the
// command line) and worked on under one pass phrase: each output beside its input under the name a
// single file would get, each file's outcome kept for the summary at the end.
#pragma once

#include "filecrypt.h"
#include "secret_text.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sealwick {

// The encrypted files' name rules (file_names.h) on the window's texts, which are cut and joined as
// they are: a name the disk gave need not survive a round trip through UTF-8.
[[nodiscard]] bool IsEncryptedName(const QString& path);
[[nodiscard]] QString EncryptedName(const QString& path);
// The name without its extension; only for an encrypted name.
[[nodiscard]] QString WithoutExtension(const QString& path);

// The out name a file gets when none is given: ".DPc" added to encrypt, taken off (in any letter
// case) to decrypt; nullopt when a name to decrypt does not end in it or leaves no file name
// (PlainNameFor).
[[nodiscard]] std::optional<QString> DefaultOutName(const QString& in, bool encrypting);

class FileQueue {
public:
    enum class State : uint8_t {
        qsWaiting,    // passed the checks so far, not yet worked on
        qsDone,       // its out file is written
        qsFailed,     // see reason; nothing was written for it
        qsNotStarted, // a Cancel ended the run before its turn
    };

    struct Item {
        QString in;
        QString out; // empty when no out name follows from the in name
        State state = State::qsWaiting;
        QString reason;
        // The list index of the cipher and the pass-phrase bytes to use: for decryption those that
        // open this file, which may differ from file to file.
        int cipher = -1;
        std::string passphrase;
        OutputRules rules;
        // Set for a self-extracting program: the file it carries starts at payloadOffset, with the
        // CheckBlock that opened it, so the run reads on behind that CheckBlock.
        struct Program {
            uint64_t payloadOffset = 0;
            StoredCheckBlock stored{};
        };
        std::optional<Program> program;

        Item() = default;
        Item(const Item&) = default;
        Item& operator=(const Item&) = default;
        ~Item() { WipeText(passphrase); }
    };

    // inputs: the names as handed over, made absolute here.
    explicit FileQueue(const QStringList& inputs);

    [[nodiscard]] const QStringList& Inputs() const { return inputs; }
    // What the in-file box shows: each file's name without its folder, in double quotes.
    [[nodiscard]] const QString& BoxText() const { return boxText; }
    // Every file is named as an encrypted one, so Enter decrypts them.
    [[nodiscard]] bool AllEncrypted() const;

    // A fresh run over every file, each with its default out name.
    void Begin(bool encrypting);
    [[nodiscard]] bool Encrypting() const { return encrypting; }
    [[nodiscard]] std::vector<Item>& Items() { return items; }
    void Fail(size_t index, const QString& reason);
    void Done(size_t index) { items.at(index).state = State::qsDone; }
    void NotStarted(size_t index) { items.at(index).state = State::qsNotStarted; }
    [[nodiscard]] size_t DoneCount() const;
    // The files that passed the checks, in the queue's order.
    [[nodiscard]] std::vector<size_t> Waiting() const;
    // The progress caption while the file at index runs: its place in the whole queue and its name.
    [[nodiscard]] QString Caption(size_t index) const;
    // How many files were done, then each one that was not, with the reason, one to a line; beyond
    // MaxListed of those, how many more.
    [[nodiscard]] QString Summary() const;
    // Once the run is over the pass phrase is kept nowhere.
    void WipePassphrases();

    static constexpr size_t MaxListed = 15;

private:
    QStringList inputs;
    QString boxText;
    bool encrypting = true;
    std::vector<Item> items;
};

} // namespace sealwick
