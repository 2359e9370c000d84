// The choices the window keeps from one start to the next: the dialogs' folders and the cipher,
// never a pass phrase or a file name; remember=false, --no-remember, a damaged file, where the file
// lives.
#include "about.h"
#include "fake_view.h"
#include "language.h"
#include "main_logic.h"
#include "main_window.h"
#include "modal_watcher.h"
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

#include <sys/stat.h>

using sealwick::Box;
using sealwick::DialogFolder;
using sealwick::MainLogic;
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
        sealwick::MainFrm window({}, nullptr, &settings);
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
        sealwick::MainFrm window({}, nullptr, &settings);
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
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
