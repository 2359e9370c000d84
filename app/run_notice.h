// The word the desktop gets when a long run ends while the user looks elsewhere: whether one is due
// (the run's length, the window in front or not) and what it says. Window-free; the D-Bus call that
// shows it is SendDesktopNotice.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace sealwick {

// How a run ended, as the notice tells it.
struct RunEnd {
    bool encrypting = true;
    size_t files = 1; // in the run: 1 for the file of the boxes, more for a queue
    size_t done = 0;
    QString name;    // one file: the plain file's name, without its folder
    QString failure; // one file that was not done: why
};

// What the notice says: "report.doc decrypted", "3 files encrypted", "2 of 3 files encrypted.", or
// the one file's failure.
[[nodiscard]] QString NoticeText(const RunEnd& end);

// Runs shorter than this end without a word: the user is still looking. SEALWICK_NOTICE_AFTER_MS,
// for tests, sets another length.
[[nodiscard]] std::chrono::milliseconds NoticeThreshold();

class RunNotice {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RunNotice(
        std::chrono::milliseconds threshold = NoticeThreshold(),
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    void Start();
    // The notice for the run that ends now; nullopt for a short run or while the window is in front.
    [[nodiscard]] std::optional<QString> Finish(bool windowActive, const RunEnd& end) const;

private:
    std::chrono::milliseconds threshold;
    Clock clock;
    std::chrono::steady_clock::time_point started;
};

// Shows text in a desktop notification (org.freedesktop.Notifications on the session bus) without
// waiting for an answer; false when no session bus is reached.
bool SendDesktopNotice(const QString& text);

} // namespace sealwick
