/*
 * Polls every 10 ms for the active modal window, which works because a modal box runs its own
 * event loop, where timers still fire. Message boxes are recorded and clicked shut; other windows
 * are noted once per showing and passed to the handler.
 */
#include "modal_watcher.h"

#include <QAbstractButton>
#include <QApplication>

namespace sealwick::test {

ModalWatcher::ModalWatcher(Handler answer) : handler(std::move(answer))
{
    connect(&timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    timer.start(10);
}

void ModalWatcher::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        lastOther = nullptr;
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Recorded before the click, which closes the box.
        boxes.push_back({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        (ok != nullptr ? ok : box->button(questionAnswer))->click();
        return;
    }
    if (modal != lastOther) {
        lastOther = modal;
        others.append(modal->objectName());
    }
    if (handler) {
        handler(modal);
    }
    if (!modal->isVisible()) {
        lastOther = nullptr; // closed by the handler: its next showing counts again
    }
}

} // namespace sealwick::test
