/*
 * Turns a list of file names into a queue and keeps the outcome of each file while a caller does
 * the actual encrypting or decrypting. The constructor fixes the inputs and the box text; Begin
 * then builds one item per input, and later calls address items by their index in that order.
 * Waiting gives the indexes still to work on, Fail records why one dropped out, and Summary
 * reports on the whole run from the states left behind.
 */
#include "file_queue.h"

#include "file_names.h"
#include "language.h"
#include "texts.h"

#include <QFileInfo>

#include <algorithm>

namespace sealwick {

namespace {

const QString Extension =
    QString::fromLatin1(EncryptedExtension.data(), static_cast<qsizetype>(EncryptedExtension.size()));

} // namespace

bool IsEncryptedName(const QString& path)
{
    // Only the tail is converted, so characters earlier in the path that UTF-8 cannot carry do not
    // matter.
    return HasEncryptedExtension(path.right(Extension.size()).toStdString());
}

QString EncryptedName(const QString& path)
{
    return path + Extension;
}

QString WithoutExtension(const QString& path)
{
    return path.chopped(Extension.size());
}

std::optional<QString> DefaultOutName(const QString& in, bool encrypting)
{
    if (encrypting) {
        return EncryptedName(in);
    }
    // The rule looks at the file name alone; the name is cut as it is, never through UTF-8 and back.
    if (!PlainNameFor(QFileInfo(in).fileName().toStdString())) {
        return std::nullopt;
    }
    return WithoutExtension(in);
}

FileQueue::FileQueue(const QStringList& names)
{
    for (const QString& name : names) {
        const QFileInfo info(name);
        inputs.append(info.absoluteFilePath());
        if (!boxText.isEmpty()) {
            boxText += QLatin1Char(' ');
        }
        boxText += QLatin1Char('"') + info.fileName() + QLatin1Char('"');
    }
}

bool FileQueue::AllEncrypted() const
{
    // True for an empty queue as well.
    return std::all_of(inputs.begin(), inputs.end(),
                       [](const QString& in) { return DefaultOutName(in, false).has_value(); });
}

void FileQueue::Begin(bool encrypt)
{
    encrypting = encrypt;
    // Destroying the old items also wipes their pass phrases.
    items.clear();
    for (const QString& in : inputs) {
        Item item;
        item.in = in;
        item.out = DefaultOutName(in, encrypting).value_or(QString());
        items.push_back(item);
    }
}

void FileQueue::Fail(size_t index, const QString& reason)
{
    Item& item = items.at(index);
    item.state = State::qsFailed;
    item.reason = reason;
}

std::vector<size_t> FileQueue::Waiting() const
{
    std::vector<size_t> waiting;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].state == State::qsWaiting) {
            waiting.push_back(i);
        }
    }
    return waiting;
}

QString FileQueue::Caption(size_t index) const
{
    // All three values go in with one arg call, so a file name containing "%1" is not itself
    // filled in.
    return ReadLanguageText(texts::QueueProgress)
        .arg(QString::number(index + 1), QString::number(items.size()), QFileInfo(items.at(index).in).fileName());
}

size_t FileQueue::DoneCount() const
{
    return static_cast<size_t>(
        std::count_if(items.begin(), items.end(), [](const Item& item) { return item.state == State::qsDone; }));
}

QString FileQueue::Summary() const
{
    QString summary = ReadLanguageText(encrypting ? texts::QueueEncrypted : texts::QueueDecrypted)
                          .arg(QString::number(DoneCount()), QString::number(items.size()));
    // A box taller than the screen would hide its own OK button.
    size_t listed = 0;
    for (const Item& item : items) {
        // The count goes up only for files not done, and goes on past the limit: with 20 of them,
        // 15 are listed and the last line reports 5 more.
        if (item.state == State::qsDone || listed++ >= MaxListed) {
            continue;
        }
        const QString reason =
            item.state == State::qsNotStarted ? ReadLanguageText(texts::QueueNotStarted) : item.reason;
        summary += QLatin1Char('\n') + item.in + QStringLiteral(": ") + reason;
    }
    if (listed > MaxListed) {
        summary += QLatin1Char('\n') + ReadLanguageText(texts::QueueMore).arg(QString::number(listed - MaxListed));
    }
    return summary;
}

void FileQueue::WipePassphrases()
{
    for (Item& item : items) {
        // Wiped before the clear, which by itself may leave the bytes in the string's buffer.
        WipeText(item.passphrase);
        item.passphrase.clear();
    }
}

} // namespace sealwick
