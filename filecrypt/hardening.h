// What every program of the system does first.
#pragma once

namespace sealwick {

// No core file, and no access for debuggers of the same user: a crash must not write a pass phrase
// or a key to disk. Best effort; nothing to report when the system refuses.
void DisableCoreDumps() noexcept;

} // namespace sealwick
