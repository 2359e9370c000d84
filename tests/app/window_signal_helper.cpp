// A user at the real window: starts it as sealwick's main() does, fills the boxes, clicks Encrypt
// and lets the run go on until a signal ends it. argv: the in file and the out file.
#include "hardening.h"
#include "main_window.h"
#include "termination.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv)
{
    sealwick::DisableCoreDumps();
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        return 2;
    }
    sealwick::EndCleanlyOnSignals();
    sealwick::MainFrm window(QStringList{});
    window.show();
    const std::pair<const char*, QString> boxes[] = {
        {"CInFileBox", arguments.at(1)},
        {"COutFileBox", arguments.at(2)},
        // Strong enough that no question stops the run before it starts.
        {"CPassphraseBox", QStringLiteral("vX7#qLw9!pT2@zR4$kM8")},
        {"confirm", QStringLiteral("vX7#qLw9!pT2@zR4$kM8")},
    };
    for (const auto& [name, text] : boxes) {
        auto* box = window.findChild<QLineEdit*>(QLatin1String(name));
        if (box == nullptr) {
            return 2;
        }
        box->setText(text);
    }
    auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("Encrypt"));
    if (encrypt == nullptr) {
        return 2;
    }
    QTimer::singleShot(0, encrypt, &QPushButton::click);
    return QApplication::exec();
}
