// The choices the window keeps from one start to the next (the dialogs' folders and the cipher,
// never a pass phrase or a file name; remember=false, --no-remember, a damaged file, where the file
// lives) and the word on the desktop when a long run ends unseen: when one is due and what it says.
#include "about.h"
#include "fake_view.h"
#include "language.h"
#include "main_logic.h"
#include "main_window.h"
#include "modal_watcher.h"
#include "run_notice.h"
#include "settings.h"
#include "test_files.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <optional>
#include <sys/stat.h>

using sealwick::Box;
using sealwick::DialogFolder;
using sealwick::MainLogic;
using sealwick::RunEnd;
using sealwick::Settings;
using sealwick::test::FakeView;
using sealwick::test::ReadFile;
using sealwick::test::WriteFile;

namespace {

// Distinctive, so that finding any of them in a kept file shows a leak.
const QString InName = QStringLiteral("Lighthouse-Ledger-4471.txt");
const QString OutName = QStringLiteral("Marmalade-Vault-9034.DPc");
const QString Passphrase = QStringLiteral("Quokka-Paradox-Saffron-5521");
constexpr int BlowfishIndex = 1; // the list's choice when nothing is kept
constexpr int SerpentIndex = 6;
constexpr int TwofishIndex = 7;

// A home of the test's own: HOME, XDG_CONFIG_HOME and the program's folder in a scratch folder, with
// a folder for the in file (a space in its name) and one for the out file.
class Home {
public:
    Home()
    {
        for (const char* folder : {"home", "config", "program", "in place", "out place"}) {
            QDir(dir.path()).mkpath(QLatin1String(folder));
        }
        qputenv("HOME", QFile::encodeName(Path("@/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("@/config")));
        qunsetenv("SEALWICK_NOTICE_AFTER_MS");
        sealwick::SetProgramFolder(Path("@/program"));
        WriteFile(InPath(), "the plain text of a file nobody should find listed");
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    ~Home() { sealwick::SetProgramFolder({}); }

    // "@" stands for the scratch folder.
    [[nodiscard]] QString Path(QString text) const { return text.replace(QLatin1Char('@'), dir.path()); }
    [[nodiscard]] QString InPath() const { return Path("@/in place/") + InName; }
    [[nodiscard]] QString OutPath() const { return Path("@/out place/") + OutName; }
    [[nodiscard]] QString ConfFile() const { return Path("@/config/sealwick/sealwick.conf"); }

    // One window's life: the in file and the out file chosen in the dialogs, Twofish picked and the
    // file encrypted.
    void Work(Settings& settings) const
    {
        FakeView view;
        MainLogic logic(view, &settings);
        view.logic = &logic;
        logic.FormCreate({});
        view.openChoice = QStringList{InPath()};
        logic.CInBrowseBtnClick();
        view.saveChoice = OutPath();
        logic.COutBrowseBtnClick();
        view.index = TwofishIndex;
        view.SetText(Box::CPassphraseBox, Passphrase);
        view.SetText(Box::confirm, Passphrase);
        view.shown.clear();
        logic.CEncryptBtnClick();
        QVERIFY(QFileInfo::exists(OutPath()));
        QFile::remove(OutPath());
    }

    // What the next start offers: the selected cipher and the folders the two dialogs open in.
    struct Start {
        int cipher;
        QString inFolder;
        QString outFolder;
    };
    [[nodiscard]] static Start Reopen(Settings& settings)
    {
        FakeView view;
        MainLogic logic(view, &settings);
        view.logic = &logic;
        logic.FormCreate({});
        logic.CInBrowseBtnClick();
        logic.COutBrowseBtnClick();
        return {view.index, view.openFolders.value(0), view.saveFolders.value(0)};
    }

    // Every file under the scratch home and configuration that holds one of the secrets' bytes.
    [[nodiscard]] QStringList Leaks() const
    {
        QStringList leaks;
        for (const QString& root : {Path("@/home"), Path("@/config"), Path("@/program")}) {
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                const QByteArray content = ReadFile(file);
                for (const QString& secret : {InName, OutName, Passphrase}) {
                    if (content.contains(secret.toUtf8()) || content.contains(secret.left(12).toUtf8())) {
                        leaks.append(file + QStringLiteral(": ") + secret);
                    }
                }
            }
        }
        return leaks;
    }

    QTemporaryDir dir;
};

QByteArray KeptChoices(const Home& home)
{
    return QStringLiteral("[Window]\nremember=true\nin_folder=\"%1\"\nout_folder=\"%2\"\ncipher=Serpent\n")
        .arg(home.Path("@/in place"), home.Path("@/out place"))
        .toUtf8();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // The folders of the two dialogs and the cipher come back at the next start; the names of the
    // files and the pass phrase are nowhere on disk.
    void keepsFoldersAndCipherOnly()
    {
        Home home;
        {
            Settings settings(Settings::DefaultFile(), true);
            QCOMPARE(settings.File(), home.ConfFile());
            home.Work(settings);
        }
        const QByteArray kept = ReadFile(home.ConfFile());
        QVERIFY2(kept.contains("cipher=Twofish"), kept.constData());
        QCOMPARE(home.Leaks(), QStringList());
        // Where the user keeps files is for the user alone.
        QCOMPARE(QFile::permissions(home.ConfFile()) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);

        Settings next(Settings::DefaultFile(), true);
        const Home::Start start = Home::Reopen(next);
        QCOMPARE(start.cipher, TwofishIndex);
        QCOMPARE(start.inFolder, home.Path("@/in place"));
        QCOMPARE(start.outFolder, home.Path("@/out place"));
    }

    // remember=false keeps nothing, --no-remember neither uses nor changes the file, and turning
    // remembering off drops what was kept.
    void keepsNothing_data()
    {
        QTest::addColumn<QByteArray>("before"); // "@" the scratch folder; "kept" an earlier run's choices
        QTest::addColumn<bool>("thisRun");
        QTest::addColumn<bool>("turnOff");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("remember=false") << QByteArray("[Window]\nremember=false\n") << true << false << true;
        QTest::newRow("remember=false in other letters")
            << QByteArray("[window]\n  Remember = Off\n") << true << false << true;
        QTest::newRow("remember=false under choices left by hand") << QByteArray("kept") << true << false << false;
        QTest::newRow("--no-remember") << QByteArray("kept") << false << false << true;
        QTest::newRow("--no-remember without a file") << QByteArray() << false << false << true;
        QTest::newRow("turned off after a run") << QByteArray() << true << true << false;
    }
    void keepsNothing()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, thisRun);
        QFETCH(bool, turnOff);
        QFETCH(bool, unchanged);
        Home home;
        if (before == "kept") {
            before = KeptChoices(home);
            if (thisRun) {
                before.replace("remember=true", "remember=false");
            }
        }
        if (!before.isEmpty()) {
            QDir().mkpath(QFileInfo(home.ConfFile()).path());
            WriteFile(home.ConfFile(), before);
        }
        {
            Settings settings(Settings::DefaultFile(), thisRun);
            home.Work(settings);
            if (turnOff) {
                settings.SetRemembering(false);
            }
            const Home::Start start = Home::Reopen(settings);
            QCOMPARE(start.cipher, BlowfishIndex);
            QCOMPARE(start.inFolder, QString());
            QCOMPARE(start.outFolder, QString());
        }
        const QByteArray after = ReadFile(home.ConfFile());
        if (unchanged) {
            QCOMPARE(after, before);
        } else {
            QVERIFY2(after.contains("remember=false"), after.constData());
            for (const char* key : {"in_folder=", "out_folder=", "cipher="}) {
                QVERIFY2(!after.contains(key), after.constData());
            }
        }
        QCOMPARE(home.Leaks(), QStringList());
        Settings next(Settings::DefaultFile(), true);
        // What a --no-remember run left alone is there for the next start.
        QCOMPARE(Home::Reopen(next).cipher, after.contains("remember=true") ? SerpentIndex : BlowfishIndex);
    }

    // A damaged file or value is passed over: the window starts as it would without one, and
    // the next choices are kept where the file can be written.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "@" the scratch folder
        QTest::addColumn<bool>("writable");
        static const char binary[] = "\x00\xff\xfe[Window\x00]\ncipher=\x01\x02";
        QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1) << true;
        QTest::newRow("no section") << QByteArray("cipher=Twofish\nin_folder=\"@/in place\"\n") << true;
        QTest::newRow("unknown values") << QByteArray("[Window]\nremember=perhaps\ncipher=Enigma\ncolour=red\n")
                                        << true;
        QTest::newRow("folders that are none")
            << QByteArray("[Window]\nin_folder=relative/place\nout_folder=\"@/no such folder\"\n") << true;
        QTest::newRow("a file as a folder")
            << QByteArray("[Window]\nin_folder=\"@/in place/") + InName.toUtf8() + "\"\n"
            << true;
        QTest::newRow("a cipher name too long") << QByteArray("[Window]\ncipher=") + QByteArray(3000, 'T') + "\n"
                                                << true;
        QTest::newRow("larger than a settings file") << QByteArray(70000, '[') << true;
        QTest::newRow("a folder at its name") << QByteArray("folder") << false;
        QTest::newRow("a FIFO at its name") << QByteArray("fifo") << false;
    }
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, writable);
        Home home;
        QDir().mkpath(QFileInfo(home.ConfFile()).path());
        if (content == "folder") {
            QDir().mkpath(home.ConfFile());
        } else if (content == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(home.ConfFile()).constData(), 0600), 0);
        } else {
            WriteFile(home.ConfFile(), content.replace('@', QFile::encodeName(home.dir.path())));
        }
        {
            Settings settings(Settings::DefaultFile(), true);
            const Home::Start start = Home::Reopen(settings);
            QCOMPARE(start.cipher, BlowfishIndex);
            QCOMPARE(start.inFolder, QString());
            QCOMPARE(start.outFolder, QString());
            home.Work(settings);
        }
        Settings next(Settings::DefaultFile(), true);
        QCOMPARE(Home::Reopen(next).cipher, writable ? TwofishIndex : BlowfishIndex);
    }

    // The file is sealwick.conf in the user's settings folder, or beside the program when one
    // lies there: a portable install keeps its settings with it.
    void whereTheFileIs_data()
    {
        QTest::addColumn<QByteArray>("xdg"); // "-" unset
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("expected"); // "@" the scratch folder
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("@/config") << false << "@/config/sealwick/sealwick.conf";
        QTest::newRow("unset") << QByteArray("-") << false << "@/home/.config/sealwick/sealwick.conf";
        QTest::newRow("empty") << QByteArray("") << false << "@/home/.config/sealwick/sealwick.conf";
        QTest::newRow("relative") << QByteArray("config") << false << "@/home/.config/sealwick/sealwick.conf";
        QTest::newRow("portable") << QByteArray("@/config") << true << "@/program/sealwick.conf";
    }
    void whereTheFileIs()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(bool, portable);
        QFETCH(QString, expected);
        Home home;
        if (xdg == "-") {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", xdg.replace('@', QFile::encodeName(home.dir.path())));
        }
        if (portable) {
            WriteFile(home.Path("@/program/sealwick.conf"), "; kept with the program\n");
        }
        {
            Settings settings(Settings::DefaultFile(), true);
            QCOMPARE(settings.File(), home.Path(expected));
            home.Work(settings);
        }
        QVERIFY(ReadFile(home.Path(expected)).contains("cipher=Twofish"));
        // Nothing went anywhere else.
        for (const char* other :
             {"@/config/sealwick/sealwick.conf", "@/home/.config/sealwick/sealwick.conf", "@/program/sealwick.conf"}) {
            if (home.Path(QLatin1String(other)) != home.Path(expected)) {
                QVERIFY2(!ReadFile(home.Path(QLatin1String(other))).contains("cipher="), other);
            }
        }
    }

    // The check box in the about box shows and turns remembering; in a --no-remember run it shows
    // that nothing is kept and cannot change it.
    void aboutBoxCheckBox_data()
    {
        QTest::addColumn<bool>("thisRun");
        QTest::newRow("remembering") << true;
        QTest::newRow("--no-remember") << false;
    }
    void aboutBoxCheckBox()
    {
        QFETCH(bool, thisRun);
        Home home;
        QDir().mkpath(QFileInfo(home.ConfFile()).path());
        WriteFile(home.ConfFile(), KeptChoices(home));
        Settings settings(Settings::DefaultFile(), thisRun);
        sealwick::MainFrm window({}, sealwick::Direction::ByName, nullptr, &settings);
        auto* box = window.About()->findChild<QCheckBox*>(QStringLiteral("RememberBox"));
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("Remember folders and cipher"));
        QCOMPARE(box->isChecked(), thisRun);
        QCOMPARE(box->isEnabled(), thisRun);
        QCOMPARE(window.AlgorithmText(), thisRun ? QStringLiteral("Serpent") : QStringLiteral("Blowfish"));
        if (!thisRun) {
            return;
        }
        box->click();
        QVERIFY(!box->isChecked());
        QCOMPARE(ReadFile(home.ConfFile()).contains("in_folder="), false);
        QVERIFY(ReadFile(home.ConfFile()).contains("remember=false"));
        box->click();
        QVERIFY(ReadFile(home.ConfFile()).contains("remember=true"));
    }

    // A window without settings (as the other tests make it) has no check box.
    void aboutBoxWithoutSettings()
    {
        Home home;
        sealwick::MainFrm window({});
        QVERIFY(window.About()->findChild<QCheckBox*>(QStringLiteral("RememberBox")) == nullptr);
    }

    // The real open and save dialogs open in the kept folders.
    void dialogsOpenInKeptFolders()
    {
        Home home;
        QDir().mkpath(QFileInfo(home.ConfFile()).path());
        WriteFile(home.ConfFile(), KeptChoices(home));
        Settings settings(Settings::DefaultFile(), true);
        sealwick::MainFrm window({}, sealwick::Direction::ByName, nullptr, &settings);
        QStringList opened;
        sealwick::test::ModalWatcher watcher([&opened](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                opened.append(dialog->directory().absolutePath());
                dialog->reject();
            }
        });
        for (const char* browse : {"CInBrowseBtn", "COutBrowseBtn"}) {
            window.findChild<QToolButton*>(QLatin1String(browse))->click();
        }
        QCOMPARE(opened, (QStringList{home.Path("@/in place"), home.Path("@/out place")}));
    }

    // Whether a run's end gets a word on the desktop, and which.
    void noticeDecision_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("encrypting");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("short") << 9 << false << true << 1 << 1 << "report.doc"
                               << ""
                               << "";
        QTest::newRow("window in front") << 600 << true << true << 1 << 1 << "report.doc"
                                         << ""
                                         << "";
        QTest::newRow("encrypted") << 10 << false << true << 1 << 1 << "report.doc"
                                   << ""
                                   << "report.doc encrypted";
        QTest::newRow("decrypted") << 11 << false << false << 1 << 1 << "report.doc"
                                   << ""
                                   << "report.doc decrypted";
        QTest::newRow("failed") << 30 << false << false << 1 << 0 << "report.doc"
                                << "Incorrect passphrase"
                                << "report.doc was not decrypted: Incorrect passphrase";
        QTest::newRow("a name like a placeholder") << 30 << false << true << 1 << 0 << "%2 of 100%.txt"
                                                   << "Unable to open the in file"
                                                   << "%2 of 100%.txt was not encrypted: Unable to open the in file";
        QTest::newRow("every file") << 30 << false << true << 3 << 3 << ""
                                    << ""
                                    << "3 files encrypted";
        QTest::newRow("some files") << 30 << false << false << 3 << 2 << ""
                                    << ""
                                    << "2 of 3 files decrypted.";
    }
    void noticeDecision()
    {
        QFETCH(int, seconds);
        QFETCH(bool, active);
        QFETCH(bool, encrypting);
        QFETCH(int, files);
        QFETCH(int, done);
        QFETCH(QString, name);
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        Home home;
        std::chrono::steady_clock::time_point now{};
        sealwick::RunNotice decision(std::chrono::seconds(10), [&now] { return now; });
        decision.Start();
        now += std::chrono::seconds(seconds);
        const std::optional<QString> text = decision.Finish(
            active, RunEnd{encrypting, static_cast<size_t>(files), static_cast<size_t>(done), name, failure});
        QCOMPARE(text.value_or(QString()), notice);
    }

    // The notice in the user's language.
    void noticeTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("several");
        QTest::newRow("de") << "de"
                            << "report.doc verschlüsselt"
                            << "3 Dateien entschlüsselt";
        QTest::newRow("fr") << "fr"
                            << "report.doc chiffré"
                            << "3 fichiers déchiffrés";
        QTest::newRow("es") << "es"
                            << "report.doc cifrado"
                            << "3 archivos descifrados";
    }
    void noticeTranslated()
    {
        QFETCH(QString, language);
        QFETCH(QString, one);
        QFETCH(QString, several);
        Home home;
        QVERIFY(QFile::copy(QStringLiteral(SEALWICK_LANG_SOURCE_DIR "/") + language + QStringLiteral(".cfg"),
                            home.Path("@/program/Language.cfg")));
        QCOMPARE(sealwick::NoticeText(RunEnd{true, 1, 1, QStringLiteral("report.doc"), {}}), one);
        QCOMPARE(sealwick::NoticeText(RunEnd{false, 3, 3, {}, {}}), several);
    }

    // The window's runs end with the word when the window is elsewhere: one file, a failed one,
    // a queue; none in front, and none for a run shorter than the threshold.
    void noticeAtRunEnd_data()
    {
        QTest::addColumn<QByteArray>("threshold"); // SEALWICK_NOTICE_AFTER_MS; "-" unset
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("run"); // encrypt, decrypt, cancel, fail, queue
        QTest::addColumn<QString>("notice");
        QTest::newRow("encrypt") << QByteArray("0") << false << "encrypt"
                                 << "plain.txt encrypted";
        QTest::newRow("decrypt") << QByteArray("0") << false << "decrypt"
                                 << "plain.txt decrypted";
        QTest::newRow("cancel") << QByteArray("0") << false << "cancel"
                                << "plain.txt was not encrypted: The operation was cancelled. No out file was "
                                   "written.";
        QTest::newRow("read error") << QByteArray("0") << false << "fail"
                                    << "plain.txt was not encrypted: cannot read: Input/output error";
        QTest::newRow("queue") << QByteArray("0") << false << "queue"
                               << "2 files encrypted";
        QTest::newRow("window in front") << QByteArray("0") << true << "encrypt"
                                         << "";
        QTest::newRow("short run") << QByteArray("-") << false << "encrypt"
                                   << "";
        QTest::newRow("threshold not a number") << QByteArray("soon") << false << "encrypt"
                                                << "";
    }
    void noticeAtRunEnd()
    {
        QFETCH(QByteArray, threshold);
        QFETCH(bool, active);
        QFETCH(QString, run);
        QFETCH(QString, notice);
        Home home;
        if (threshold != "-") {
            qputenv("SEALWICK_NOTICE_AFTER_MS", threshold);
        }
        const QString plain = home.Path("@/in place/plain.txt");
        // Several chunks, so a cancelling callback is asked before the run ends.
        WriteFile(plain, QByteArray(200000, 'p'));
        WriteFile(home.Path("@/in place/other.txt"), "other text");
        FakeView view;
        MainLogic logic(view);
        view.logic = &logic;
        logic.FormCreate(run == QLatin1String("queue") ? QStringList{plain, home.Path("@/in place/other.txt")}
                                                       : QStringList{});
        view.active = active;
        view.SetText(Box::CPassphraseBox, Passphrase);
        view.SetText(Box::confirm, Passphrase);
        if (run == QLatin1String("decrypt")) {
            view.SetText(Box::CInFileBox, plain);
            logic.CEncryptBtnClick();
            QFile::remove(plain);
            view.notices.clear();
            view.SetText(Box::CInFileBox, plain + QStringLiteral(".DPc"));
            logic.CDecryptBtnClick();
        } else if (run == QLatin1String("queue")) {
            logic.CEncryptBtnClick();
        } else {
            view.SetText(Box::CInFileBox, plain);
            view.continueRun = run != QLatin1String("cancel");
            if (run == QLatin1String("fail")) {
                view.failRunWith = "cannot read: Input/output error";
            }
            logic.RunCommand([&logic] { logic.CEncryptBtnClick(); });
        }
        QCOMPARE(view.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
