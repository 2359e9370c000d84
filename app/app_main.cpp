// sealwick: encrypts and decrypts files under a pass phrase and builds self-extracting programs.
#include "hardening.h"
#include "main_window.h"
#include "settings.h"
#include "termination.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

constexpr int UsageError = 2;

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
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The file to encrypt or decrypt; several files make a queue."),
                                 QStringLiteral("[FILE...]"));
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
    // --help and --version answer without a window, so they work where no display is: a terminal
    // over ssh, a package check. Qt's own options (-platform, -style) are left for the window.
    {
        QCoreApplication core(argc, argv);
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

    QApplication application(argc, argv);
    Name();
    QCommandLineParser parser;
    Describe(parser);
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "sealwick: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return UsageError;
    }

    // Qt's own words (the OK of a message box, the file dialogs) follow the locale when Qt's
    // translations are installed; the tool's texts come from Language.cfg.
    QTranslator qtWords;
    if (qtWords.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtWords);
    }

    sealwick::EndCleanlyOnSignals();
    sealwick::Settings settings(sealwick::Settings::DefaultFile(), !parser.isSet(QStringLiteral("no-remember")));
    sealwick::MainFrm MainFrm(parser.positionalArguments(), nullptr, &settings);
    MainFrm.show();
    return QApplication::exec();
}
