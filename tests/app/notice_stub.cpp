// A stand-in for the desktop's notification service, for a private session bus: it owns
// org.freedesktop.Notifications, prints "ready" and then one line per Notify call on its standard
// output (the fields tab-separated), and ends when its standard input closes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

// Q_CLASSINFO gives the exported slots the interface name that callers address; without it QtDBus
// would derive one from the class name.
class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        // Nine columns in a fixed order. Actions are joined by commas, and of the hints only
        // desktop-entry is printed, empty when absent.
        const QStringList fields{QStringLiteral("Notify"),
                                 app,
                                 QString::number(replaces),
                                 icon,
                                 summary,
                                 body,
                                 actions.join(QLatin1Char(',')),
                                 hints.value(QStringLiteral("desktop-entry")).toString(),
                                 QString::number(timeout)};
        std::fputs(fields.join(QLatin1Char('\t')).toUtf8().append('\n').constData(), stdout);
        // A piped standard output is buffered in blocks, so without the flush a reader would wait
        // for the line.
        std::fflush(stdout);
        // Ids start at 1, and a new one is given even when replaces names an earlier notice.
        return ++shown;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    uint shown = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Notifications service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object comes before the name, so whoever sees the name owned finds the object already
    // there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notice_stub: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            // At end of input the descriptor stays readable, so the notifier would keep firing.
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    // Printed after both registrations succeeded: a reader that has this line can send Notify.
    std::printf("ready\t%s\n", qgetenv("DBUS_SESSION_BUS_ADDRESS").constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "notice_stub.moc"
