#include "progress.h"

#include "language.h"
#include "texts.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace sealwick {

namespace {

constexpr int PollMilliseconds = 30;

// What the worker shares with the window's thread.
struct RunState {
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false; // under mutex
    FileCryptResult result = FileCryptResult::frDone;
    std::exception_ptr error;

    bool Finished()
    {
        const std::lock_guard lock(mutex);
        return finished;
    }
};

int Percent(uint64_t done, uint64_t total)
{
    if (total == 0) {
        return 0;
    }
    return static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
}

} // namespace

FileCryptResult RunWithProgress(QWidget* parent, const FileWork& work, std::chrono::milliseconds showAfter)
{
    RunState state;
    std::thread worker([&state, &work] {
        FileCryptResult result = FileCryptResult::frDone;
        std::exception_ptr error;
        try {
            result = work([&state](uint64_t done, uint64_t total) {
                state.done.store(done);
                state.total.store(total);
                return !state.cancel.load();
            });
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(state.mutex);
        state.result = result;
        state.error = error;
        state.finished = true;
        state.finishedChanged.notify_all();
    });

    // Most runs end within the delay: the window simply waits, as for any other command, and no
    // dialog flickers up.
    {
        std::unique_lock lock(state.mutex);
        state.finishedChanged.wait_for(lock, showAfter, [&state] { return state.finished; });
    }

    if (!state.Finished()) {
        QProgressDialog dialog(ReadLanguageText(texts::Progress), ReadLanguageText(texts::Cancel), 0, 100, parent);
        dialog.setObjectName(QStringLiteral("ProgressDlg"));
        // Language.cfg's text is shown as typed, never rendered as markup.
        auto* label = new QLabel(ReadLanguageText(texts::Progress), &dialog);
        label->setTextFormat(Qt::PlainText);
        dialog.setLabel(label);
        dialog.setWindowTitle(QString::fromLatin1(fixedtexts::WindowCaption));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setValue(Percent(state.done.load(), state.total.load()));
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&state] { state.cancel.store(true); });

        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (state.Finished()) {
                loop.quit();
                return;
            }
            if (!dialog.wasCanceled()) {
                dialog.setValue(Percent(state.done.load(), state.total.load()));
            }
        });
        poll.start(PollMilliseconds);
        dialog.show();
        loop.exec();
    }

    worker.join();
    if (state.error) {
        std::rethrow_exception(state.error);
    }
    return state.result;
}

} // namespace sealwick
