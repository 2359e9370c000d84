// Runs one file encryption or decryption off the window's thread. The window stays blocked as it
// would during any command; when the run lasts longer than the delay, a modal progress dialog shows
// the percentage and a Cancel button, which asks the run to stop at its next chunk.
#pragma once

#include "main_logic.h"

#include <chrono>

class QWidget;

namespace sealwick {

inline constexpr std::chrono::milliseconds DefaultProgressDelay{500};

// The work's result, or its exception raised again on the calling thread.
FileCryptResult RunWithProgress(QWidget* parent, const FileWork& work,
                                std::chrono::milliseconds showAfter = DefaultProgressDelay);

} // namespace sealwick
