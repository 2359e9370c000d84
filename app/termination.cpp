#include "termination.h"

#include "output_file.h"

namespace sealwick {

void EndCleanlyOnSignals() noexcept
{
    // The window has nothing to say on its way out and never hands the signals back.
    static_cast<void>(EndOnTerminatingSignals());
}

} // namespace sealwick
