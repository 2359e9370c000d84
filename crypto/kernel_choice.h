// Which of an algorithm's kernels an object runs. The kernels of one algorithm are numbered from
// the portable one (0) up, each needing a subset of the next one's instructions, so the processor
// runs every kernel up to Owner::BestKernel(). A new object takes the best; tests and benchmarks
// force each one in turn with SelectKernel.
//
// Giving a cipher a wide kernel:
// - an enum of its kernels beside the class (enum class FooKernel : uint8_t { Portable, Avx2 }), and
//   the class derives from KernelChoice<FooKernel, Foo>;
// - a static Foo::BestKernel() that reads Cpu() (cpu_features.h) and names the widest kernel it allows;
// - the kernel in a file of its own, foo_avx2.cpp, whose functions each carry their gnu::target
//   attribute (never a per-file compiler flag, which would let the wide instructions into the inline
//   helpers that the file shares with the portable code), declared for foo.cpp in foo_kernels.h;
// - foo.cpp dispatching on the member `kernel` in the block operations, and the tests running every
//   kernel, skipping those KernelSupported() denies.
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
