// sealwick: encrypts and decrypts files under a pass phrase and builds self-extracting programs.
#include "Main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sealwick"));
    QApplication::setApplicationVersion(QStringLiteral("1.05"));

    sealwick::MainFrm MainFrm(QApplication::arguments().mid(1));
    MainFrm.show();
    return QApplication::exec();
}
