// sealwick: encrypts and decrypts files under a pass phrase and builds self-extracting programs.
#include "main_window.h"
#include "version.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sealwick"));
    QApplication::setApplicationVersion(QString::fromLatin1(sealwick::Version));

    sealwick::MainFrm MainFrm(QApplication::arguments().mid(1));
    MainFrm.show();
    return QApplication::exec();
}
