// sealwick: encrypts and decrypts files under a pass phrase and builds self-extracting programs.
#include "hardening.h"
#include "main_window.h"
#include "settings.h"
#include "termination.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr int UsageError = 2;

// What a file manager's "Encrypt with SEALWICK" and "Decrypt with SEALWICK" entries open the files for.
const QCommandLineOption EncryptOption(
    QStringLiteral("encrypt"),
    QStringLiteral("Open the files for encryption, even those ending in .DPc: each output is proposed with .DPc "
                   "appended, and Enter encrypts. Put -- before the files (sealwick --encrypt -- FILE...): "
                   "every name after it is a file, even one starting with -."));
const QCommandLineOption DecryptOption(
    QStringLiteral("decrypt"),
    QStringLiteral("Open the files for decryption: each output is proposed without .DPc (a self-extracting "
                   "program restores the name it carries), and Enter decrypts. Without files, either option "
                   "asks for them in the open dialog first."));

void Describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Encrypts and decrypts a file under a pass phrase in a window. A plain FILE is proposed for\n"
                       "encryption, an encrypted one (.DPc) for decryption; the output is proposed beside it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("no-remember"),
        QStringLiteral("Use and keep no remembered folders or cipher in this run (sealwick.conf is left as it is).")));
    parser.addOption(EncryptOption);
    parser.addOption(DecryptOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The file to encrypt or decrypt; several files make a queue."),
                                 QStringLiteral("[FILE...]"));
}

// nullopt when both are given.
std::optional<sealwick::Direction> ChosenDirection(const QCommandLineParser& parser)
{
    const bool encrypt = parser.isSet(EncryptOption);
    const bool decrypt = parser.isSet(DecryptOption);
    if (encrypt && decrypt) {
        return std::nullopt;
    }
    if (encrypt || decrypt) {
        return encrypt ? sealwick::Direction::Encrypt : sealwick::Direction::Decrypt;
    }
    return sealwick::Direction::ByName;
}

// For tests that start the program as a file manager or a launcher does: with SEALWICK_TEST_STATE
// naming a file, the window writes what it holds there (MainFrm::Describe) and the desktop entry
// it names to the compositor once it is on the screen, and closes.
class StateReport : public QObject {
public:
    StateReport(sealwick::MainFrm& shown, QString file) : window(shown), path(std::move(file)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !reported && window.windowHandle()->isExposed()) {
            reported = true;
            // After the events already queued, so the state is the one the user would see.
            QTimer::singleShot(0, &window, [this] {
                QSaveFile state(path);
                if (state.open(QIODevice::WriteOnly)) {
                    state.write(window.Describe().toUtf8());
                    state.write("desktop-file " + QGuiApplication::desktopFileName().toUtf8() + '\n');
                    (void)state.commit();
                }
                window.close();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    sealwick::MainFrm& window;
    QString path;
    bool reported = false;
};

// Qt takes its own options (-style NAME, -reverse) out of the command line wherever they stand,
// even after "--", so the names after it are kept from Qt: Qt and the parser see the command line
// up to "--", and the names after it are files whatever they look like.
struct CommandLine {
    int qtArgc;
    QStringList files;
};

CommandLine SplitAtEndOfOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            CommandLine line{i, {}};
            for (int file = i + 1; file < argc; ++file) {
                line.files.append(QFile::decodeName(argv[file]));
            }
            return line;
        }
    }
    return {argc, {}};
}

void Name()
{
    QCoreApplication::setApplicationName(QStringLiteral("sealwick"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(sealwick::Version));
}

} // namespace

int main(int argc, char** argv)
{
    sealwick::DisableCoreDumps();
    CommandLine line = SplitAtEndOfOptions(argc, argv);
    // --help and --version answer without a window, so they work where no display is: a terminal
    // over ssh, a package check. Qt's own options (-platform, -style) are left for the window.
    {
        QCoreApplication core(line.qtArgc, argv);
        Name();
        QCommandLineParser parser;
        Describe(parser);
        (void)parser.parse(QCoreApplication::arguments());
        if (parser.isSet(QStringLiteral("version"))) {
            parser.showVersion(); // exits
        }
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
            parser.showHelp(0); // exits
        }
    }

    QApplication application(line.qtArgc, argv);
    Name();
    QCommandLineParser parser;
    Describe(parser);
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "sealwick: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return UsageError;
    }
    const std::optional<sealwick::Direction> direction = ChosenDirection(parser);
    if (!direction) {
        std::fprintf(stderr, "sealwick: --encrypt and --decrypt exclude each other\n%s", qPrintable(parser.helpText()));
        return UsageError;
    }
    // The desktop entry's name, by which a Wayland compositor finds the window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.sealwick"));

    // Qt's own words (the OK of a message box, the file dialogs) follow the locale when Qt's
    // translations are installed; the tool's texts come from Language.cfg.
    QTranslator qtWords;
    if (qtWords.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtWords);
    }

    sealwick::EndCleanlyOnSignals();
    sealwick::Settings settings(sealwick::Settings::DefaultFile(), !parser.isSet(QStringLiteral("no-remember")));
    sealwick::MainFrm MainFrm(parser.positionalArguments() + line.files, *direction, nullptr, &settings);
    std::optional<StateReport> report;
    if (const QString path = qEnvironmentVariable("SEALWICK_TEST_STATE"); !path.isEmpty()) {
        report.emplace(MainFrm, path);
        MainFrm.winId(); // makes the native window to watch before it is shown
        MainFrm.windowHandle()->installEventFilter(&*report);
    }
    MainFrm.show();
    // Over the window, not before it: a dialog without its window looks like another program's.
    QTimer::singleShot(0, &MainFrm, [&MainFrm] { MainFrm.ChooseStartFiles(); });
    return QApplication::exec();
}
