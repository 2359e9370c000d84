#include "progress.h"

#include "language.h"
#include "texts.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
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
    std::atomic<size_t> step{0};
    std::atomic<size_t> started{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false; // under mutex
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
    // A Cancel that comes before the work has begun leaves it undone, and says so.
    FileCryptResult result = FileCryptResult::frCancelled;
    RunStepsWithProgress(
        parent, {ReadLanguageText(texts::Progress)},
        [&result, &work](size_t, const ProgressCallback& progress) { result = work(progress); }, showAfter);
    return result;
}

size_t RunStepsWithProgress(QWidget* parent, const QStringList& captions, const QueueStep& step,
                            std::chrono::milliseconds showAfter)
{
    RunState state;
    const auto steps = static_cast<size_t>(captions.size());
    std::thread worker([&state, &step, steps] {
        std::exception_ptr error;
        try {
            for (size_t i = 0; i < steps && !state.cancel.load(); ++i) {
                state.done.store(0);
                state.total.store(0);
                state.step.store(i);
                state.started.store(i + 1);
                step(i, [&state](uint64_t done, uint64_t total) {
                    state.done.store(done);
                    state.total.store(total);
                    return !state.cancel.load();
                });
            }
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(state.mutex);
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
        size_t shownStep = state.step.load();
        QProgressDialog dialog(captions.value(static_cast<qsizetype>(shownStep)), ReadLanguageText(texts::Cancel), 0,
                               100, parent);
        dialog.setObjectName(QStringLiteral("ProgressDlg"));
        // Language.cfg's text and file names are shown as typed, never rendered as markup.
        auto* label = new QLabel(&dialog);
        label->setTextFormat(Qt::PlainText);
        dialog.setLabel(label);
        // Left to Qt, the bar has no name: it is named after the file at work, as the label is. Not
        // through a buddy, which would read an "&" in a file name as an accelerator.
        auto* bar = dialog.findChild<QProgressBar*>();
        const auto showCaption = [&dialog, bar](const QString& caption) {
            dialog.setLabelText(caption);
            if (bar != nullptr) {
                bar->setAccessibleName(caption);
            }
        };
        showCaption(captions.value(static_cast<qsizetype>(shownStep)));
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
            if (dialog.wasCanceled()) {
                return;
            }
            if (const size_t now = state.step.load(); now != shownStep) {
                shownStep = now;
                showCaption(captions.value(static_cast<qsizetype>(now)));
            }
            dialog.setValue(Percent(state.done.load(), state.total.load()));
        });
        poll.start(PollMilliseconds);
        dialog.show();
        loop.exec();
    }

    worker.join();
    if (state.error) {
        std::rethrow_exception(state.error);
    }
    return state.started.load();
}

} // namespace sealwick
