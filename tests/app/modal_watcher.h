// Closes the modal boxes a command opens, as a user would, and records what they showed. A test
// starts one before the click that opens a box; other modal windows go to the handler.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

namespace sealwick::test {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

class ModalWatcher : public QObject {
    Q_OBJECT
public:
    // Answers the modal windows other than message boxes, polled while they are open.
    using Handler = std::function<void(QWidget*)>;

    explicit ModalWatcher(Handler handler = {});

    std::vector<SeenBox> boxes;
    // The button that closes a question box, which has no OK.
    QMessageBox::StandardButton questionAnswer = QMessageBox::No;
    QStringList others; // object names of the other modal windows, once per showing

private slots:
    void Poll();

private:
    QTimer timer;
    Handler handler;
    QWidget* lastOther = nullptr;
};

} // namespace sealwick::test
