/*
 * Bars core dumps through two independent process settings.
 */
#include "hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace sealwick {

void DisableCoreDumps() noexcept
{
    const rlimit none{0, 0};
    static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
    // Cores piped to a handler ignore the size limit.
    static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
}

} // namespace sealwick
