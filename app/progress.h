// Runs one file encryption or decryption, or the files of a queue one after the other, off the
// window's thread. The window stays blocked as it would during any command; when the run lasts
// longer than the delay, a modal progress dialog shows the percentage and a Cancel button, which
// asks the run to stop at its next chunk.
#pragma once

#include "main_view.h"

#include <chrono>

class QWidget;

namespace sealwick {

inline constexpr std::chrono::milliseconds DefaultProgressDelay{500};

// The work's result, or its exception raised again on the calling thread.
FileCryptResult RunWithProgress(QWidget* parent, const FileWork& work,
                                std::chrono::milliseconds showAfter = DefaultProgressDelay);

// The steps in turn under one dialog, captioned with captions[i] while step i runs; after a Cancel
// no further step starts. Returns how many steps were started; an exception a step raises ends the
// run and is raised again here.
size_t RunStepsWithProgress(QWidget* parent, const QStringList& captions, const QueueStep& step,
                            std::chrono::milliseconds showAfter = DefaultProgressDelay);

} // namespace sealwick
