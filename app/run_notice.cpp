/*
 * Decides whether a finished run earns a desktop notice, and words it. Start marks the beginning;
 * Finish measures from that mark and asks NoticeText for the wording only when one is due.
 */
#include "run_notice.h"

#include "language.h"
#include "texts.h"

#include <utility>

namespace sealwick {

namespace {

constexpr std::chrono::milliseconds DefaultThreshold{10000};

} // namespace

QString NoticeText(const RunEnd& end)
{
    if (end.files == 1) {
        if (end.done == 1) {
            return ReadLanguageText(end.encrypting ? texts::NoticeEncrypted : texts::NoticeDecrypted).arg(end.name);
        }
        // Both values go into one arg call, so a "%2" inside a file name is not taken for a
        // placeholder.
        return ReadLanguageText(end.encrypting ? texts::NoticeNotEncrypted : texts::NoticeNotDecrypted)
            .arg(end.name, end.failure);
    }
    if (end.done == end.files) {
        return ReadLanguageText(end.encrypting ? texts::NoticeFilesEncrypted : texts::NoticeFilesDecrypted)
            .arg(QString::number(end.done));
    }
    return ReadLanguageText(end.encrypting ? texts::QueueEncrypted : texts::QueueDecrypted)
        .arg(QString::number(end.done), QString::number(end.files));
}

std::chrono::milliseconds NoticeThreshold()
{
    bool valid = false;
    const int milliseconds = qEnvironmentVariableIntValue("SEALWICK_NOTICE_AFTER_MS", &valid);
    // Unset, unreadable or negative values fall back to the default; 0 is accepted and makes every
    // run long enough.
    return valid && milliseconds >= 0 ? std::chrono::milliseconds(milliseconds) : DefaultThreshold;
}

// The clock member is declared before started, so it is ready when called here.
RunNotice::RunNotice(std::chrono::milliseconds length, Clock now)
    : threshold(length), clock(std::move(now)), started(clock())
{}

void RunNotice::Start()
{
    started = clock();
}

std::optional<QString> RunNotice::Finish(bool windowActive, const RunEnd& end) const
{
    if (windowActive || clock() - started < threshold) {
        return std::nullopt;
    }
    return NoticeText(end);
}

} // namespace sealwick
