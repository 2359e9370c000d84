// How the window ends on a terminating signal.
#pragma once

namespace sealwick {

// From now on SIGHUP (the session closed), SIGTERM (kill, a logout), SIGINT and the other signals
// whose default is to end the program remove the named work files of a run in progress (an unnamed
// one vanishes by itself) and end the program with 128 + the signal's number, so that a run cut short
// leaves no partial output. The window has nothing else to save. A signal the program was started
// with ignored (SIGHUP under nohup) stays ignored.
void EndCleanlyOnSignals() noexcept;

} // namespace sealwick
