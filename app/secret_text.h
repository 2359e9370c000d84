// The window's own copies of a pass phrase, overwritten when they are done with.
//
// Only the buffers named here are erased. Qt keeps copies of its own that this cannot reach: the
// edit boxes' text and undo history, the input method's, a reallocated buffer's old block that was
// freed without being cleared. A QString or QByteArray whose buffer is shared with another object
// (the text a box handed out, for one) is not overwritten, since that would change the other
// object's text: it is only released.
#pragma once

#include "bytes.h" // SecureFill

#include <QByteArray>
#include <QString>

#include <string>

namespace sealwick {

inline void WipeText(QString& text)
{
    if (text.isDetached() && !text.isEmpty()) {
        SecureFill(text.data(), 0, static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

inline void WipeText(QByteArray& bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty()) {
        SecureFill(bytes.data(), 0, static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

inline void WipeText(std::string& bytes)
{
    SecureFill(bytes.data(), 0, bytes.size());
    bytes.clear();
}

// A pass phrase's UTF-8 bytes, as encryption hashes them, erased when this goes away; the
// conversion's own buffer is erased at once.
class SecretUtf8 {
public:
    explicit SecretUtf8(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        bytes.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        WipeText(utf8);
    }
    SecretUtf8(const SecretUtf8&) = delete;
    SecretUtf8& operator=(const SecretUtf8&) = delete;
    ~SecretUtf8() { WipeText(bytes); }

    [[nodiscard]] const std::string& Get() const noexcept { return bytes; }

private:
    std::string bytes;
};

} // namespace sealwick
