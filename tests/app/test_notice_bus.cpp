// The desktop notification over D-Bus, against a stand-in notification service on a private session
// bus of the test's own: the call's fields as a notification service receives them, and the window
// that sends one when a run ends while it is not in front, and none while it is.
#include "main_window.h"
#include "modal_watcher.h"
#include "run_notice.h"
#include "test_files.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// How long the bus, the service or a call may take to reach the state a test waits for.
constexpr int StateCeilingMs = 60000;

// The next line of a process's output, split at its tabs; nullopt when none comes.
std::optional<QStringList> ReadLine(QProcess& process)
{
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(StateCeilingMs)) {
            return std::nullopt;
        }
    }
    return QString::fromUtf8(process.readLine()).chopped(1).split(QLatin1Char('\t'));
}

void Stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(StateCeilingMs)) {
        process.kill();
        process.waitForFinished(StateCeilingMs);
    }
}

// A session bus of the test's own with the stand-in service on it. Both are started, and reaped,
// here: dbus-run-session would leave its bus to whoever adopts it.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--print-address=1")});
        const std::optional<QStringList> listening = ReadLine(daemon);
        if (!listening || listening->front().isEmpty()) {
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), listening->front());
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral(NOTICE_STUB), {});
        const std::optional<QStringList> ready = ReadLine(service);
        if (ready && ready->size() == 2 && ready->front() == QLatin1String("ready")) {
            address = ready->at(1);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus()
    {
        // The service ends when its input closes; the bus when it is told to.
        service.closeWriteChannel();
        Stop(service);
        daemon.terminate();
        Stop(daemon);
    }

    // The service's next line: a Notify call it received.
    std::optional<QStringList> NextLine() { return ReadLine(service); }

    QString address; // empty when the bus or the service did not start

private:
    QProcess daemon;
    QProcess service;
};

const QString Pass = QStringLiteral("vX7#qLw9!pT2@zR4$kM8");

} // namespace

class TestNoticeBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            QSKIP("dbus-daemon is not installed (package dbus)");
        }
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(!bus->address.isEmpty(), "the private bus or the notification service did not start");
        // Read when the connection is first made, which is after this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address.toUtf8());
    }
    void cleanupTestCase() { bus.reset(); }

    void notifyCall_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::newRow("several files") << "3 files encrypted"
                                       << "3 files encrypted";
        QTest::newRow("one file") << "report.doc decrypted"
                                  << "report.doc decrypted";
        QTest::newRow("translated") << "Bericht.doc verschlüsselt"
                                    << "Bericht.doc verschlüsselt";
        QTest::newRow("some files") << "2 of 3 files decrypted."
                                    << "2 of 3 files decrypted.";
        QTest::newRow("markup in a name") << "<b>R&D\".doc decrypted"
                                          << "&lt;b&gt;R&amp;D&quot;.doc decrypted";
    }
    void notifyCall()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        QVERIFY(sealwick::SendDesktopNotice(text));
        const std::optional<QStringList> call = bus->NextLine();
        QVERIFY(call);
        QCOMPARE(*call, (QStringList{"Notify", "sealwick", "0", "org.example.sealwick", "SEALWICK", body, "",
                                     "org.example.sealwick", "-1"}));
    }

    // A run through the window: the word when no window of the tool is in front, none when one is.
    // Behind the run a marker goes out, so that the next line shows whether the run sent anything.
    void windowRunEnd_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<QString>("expected");
        QTest::newRow("elsewhere") << false << "plain.txt encrypted";
        QTest::newRow("in front") << true << "marker";
    }
    void windowRunEnd()
    {
        QFETCH(bool, inFront);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain.txt"));
        sealwick::test::WriteFile(plain, "plain text");
        qputenv("SEALWICK_NOTICE_AFTER_MS", "0");
        sealwick::MainFrm window({plain});
        qunsetenv("SEALWICK_NOTICE_AFTER_MS");
        if (inFront) {
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window, StateCeilingMs));
        }
        window.findChild<QLineEdit*>(QStringLiteral("CPassphraseBox"))->setText(Pass);
        window.findChild<QLineEdit*>(QStringLiteral("confirm"))->setText(Pass);
        {
            sealwick::test::ModalWatcher watcher;
            window.findChild<QPushButton*>(QStringLiteral("Encrypt"))->click();
            QCOMPARE(watcher.boxes.size(), size_t{1});
        }
        QVERIFY(QFile::exists(plain + QStringLiteral(".DPc")));
        QVERIFY(sealwick::SendDesktopNotice(QStringLiteral("marker")));
        const std::optional<QStringList> call = bus->NextLine();
        QVERIFY(call && call->size() > 5);
        QCOMPARE(call->at(5), expected);
        if (!inFront) {
            QCOMPARE(bus->NextLine().value_or(QStringList()).value(5), QStringLiteral("marker"));
        }
    }

private:
    std::unique_ptr<PrivateBus> bus;
};

QTEST_MAIN(TestNoticeBus)
#include "test_notice_bus.moc"
