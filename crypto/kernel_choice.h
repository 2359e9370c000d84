// Which of an algorithm's kernels an object runs. The kernels of one algorithm are numbered from
// the portable one (0) up, each needing a subset of the next one's instructions, so the processor
// runs every kernel up to Owner::BestKernel(). A new object takes the best.
#pragma once

#include <type_traits>

namespace sealwick {

template <class K, class Owner>
class KernelChoice {
public:
    [[nodiscard]] static bool KernelSupported(K wanted) noexcept
    {
        return static_cast<std::underlying_type_t<K>>(wanted) <=
               static_cast<std::underlying_type_t<K>>(Owner::BestKernel());
    }

    [[nodiscard]] K Kernel() const noexcept { return kernel; }

    // For tests and benchmarks: run this object on a given kernel. False (and no change) when the
    // processor lacks it.
    bool SelectKernel(K wanted) noexcept
    {
        if (!KernelSupported(wanted)) {
            return false;
        }
        kernel = wanted;
        return true;
    }

protected:
    K kernel = Owner::BestKernel();
};

} // namespace sealwick
