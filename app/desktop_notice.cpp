// The D-Bus side of RunNotice: one call, no answer awaited, so a desktop without a notification
// service costs nothing.
#include "run_notice.h"

#include "texts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace sealwick {

bool SendDesktopNotice(const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop entry lets the notification carry the tool's name and icon.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.example.sealwick")}};
    // Most notification services read the body as markup, and the text carries file names: escaped,
    // "<b>.doc" or "a&b.doc" shows as it is named instead of as bold text or a body the service drops.
    call << QStringLiteral("sealwick") << 0U << QStringLiteral("org.example.sealwick")
         << QString::fromLatin1(fixedtexts::WindowCaption) << text.toHtmlEscaped() << QStringList() << hints << -1;
    return bus.send(call);
}

} // namespace sealwick
