// A terminating signal while the window's run is in progress leaves nothing in the out file's
// folder, and one the window was started with ignored leaves the run alone. The work file is given
// a name (as where the file system refuses unnamed files), so that a run cut short without clean-up
// would leave it behind; the input is a FIFO the test feeds, so the run is surely in progress when
// the signal comes.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long the helper may take to reach each state: generous, for a loaded two-core machine.
constexpr int StateCeilingMs = 60000;

} // namespace

class TestWindowSignals : public QObject {
    Q_OBJECT

private slots:
    void signalLeavesNothing_data()
    {
        QTest::addColumn<int>("signal");
        // A signal the window is started with ignored, as nohup starts it, and sent first: it must
        // pass the window by, so that only the second one ends it. 0 for none.
        QTest::addColumn<int>("ignored");
        QTest::newRow("SIGTERM") << SIGTERM << 0;
        QTest::newRow("SIGHUP") << SIGHUP << 0;
        QTest::newRow("SIGINT") << SIGINT << 0;
        QTest::newRow("SIGHUP ignored, then SIGTERM") << SIGTERM << SIGHUP;
        QTest::newRow("SIGINT ignored, then SIGTERM") << SIGTERM << SIGINT;
    }
    void signalLeavesNothing()
    {
        QFETCH(int, signal);
        QFETCH(int, ignored);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(QStringLiteral("in.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);

        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SEALWICK_FAULT_SHIM));
        environment.insert(QStringLiteral("SWK_NO_TMPFILE"), QStringLiteral("1"));
        window.setProcessEnvironment(environment);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (ignored != 0) {
            // An ignored disposition survives exec, which is how nohup hands it on.
            window.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
        }
        window.start(QStringLiteral(WINDOW_SIGNAL_HELPER), {in, dir.filePath(QStringLiteral("out.DPc"))});
        QVERIFY(window.waitForStarted(StateCeilingMs));

        // The window opens the FIFO when its run starts; until then there is no reader.
        int feed = -1;
        for (QDeadlineTimer deadline(StateCeilingMs); feed < 0 && !deadline.hasExpired(); QThread::msleep(20)) {
            feed = ::open(QFile::encodeName(in).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        QVERIFY2(feed >= 0, "the window never opened its input");
        const QByteArray chunk(4096, 'p');
        QCOMPARE(::write(feed, chunk.constData(), static_cast<size_t>(chunk.size())), chunk.size());

        const auto workFiles = [&dir] {
            return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        bool named = false;
        for (QDeadlineTimer deadline(StateCeilingMs); !named && !deadline.hasExpired(); QThread::msleep(20)) {
            named = workFiles().size() > 1;
        }
        QVERIFY2(named, "no work file appeared");

        if (ignored != 0) {
            // Were it handled, it would end the window first: a lower-numbered pending signal is
            // delivered before SIGTERM.
            QCOMPARE(::kill(static_cast<pid_t>(window.processId()), ignored), 0);
        }
        QCOMPARE(::kill(static_cast<pid_t>(window.processId()), signal), 0);
        const bool ended = window.waitForFinished(StateCeilingMs);
        ::close(feed);
        if (!ended) {
            window.kill();
            window.waitForFinished(StateCeilingMs);
        }
        QVERIFY(ended);
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.exitCode(), 128 + signal);
        QCOMPARE(workFiles(), QStringList{QStringLiteral("in.fifo")});
    }
};

QTEST_GUILESS_MAIN(TestWindowSignals)
#include "test_window_signals.moc"
