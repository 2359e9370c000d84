// Which of an algorithm's kernels an object runs. Each kernel answers for itself whether this processor
// runs it: beside its kernel enumeration a cipher lists its kernels in a KernelTable, the portable one
// first and the one it would rather run last, each with what it needs of the processor (and, for a
// kernel that runs on more processors than it pays on, where it pays). A new object takes the last row
// that runs and pays; tests and benchmarks force any kernel that runs with SelectKernel. No kernel has
// to need a subset of another's instructions: a table may hold kernels that run side by side on
// different processors.
//
// Giving a cipher a wide kernel:
// - an enum of its kernels beside the class (enum class FooKernel : uint8_t { Portable, Avx2 }), its
//   KernelTable<FooKernel> (the needs read only CpuFeatures, cpu_features.h), and the class derives
//   from KernelChoice<FooKernel>;
// - the kernel in a file of its own, foo_avx2.cpp, whose functions each carry their gnu::target
//   attribute (never a per-file compiler flag, which would let the wide instructions into the inline
//   helpers that the file shares with the portable code), declared for foo.cpp in foo_kernels.h;
// - foo.cpp dispatching on the member `kernel` in the block operations; the kernel suite
//   (tests/test_kernels.cpp) runs every row of the table, skipping those this processor lacks.
// A path that pays independently of the wide kernels (Blowfish's bextr in CBC encryption) is a second
// enumeration with a table of its own, held in a KernelChoice member beside the first.
#pragma once

#include "cpu_features.h"

#include <span>
#include <string_view>

namespace sealwick {

using CpuTest = bool (*)(const CpuFeatures&) noexcept;

template <class K>
struct KernelRow {
    K kernel;
    std::string_view name; // as the tests and the benchmarks name it
    CpuTest runs;          // what it needs of the processor and the operating system
    // Where a new object takes it, among the processors that run it; null: all of them. For a kernel
    // some processors run no faster than the one before it.
    CpuTest pays = nullptr;
};

// Specialised beside each kernel enumeration: `static constexpr std::array<KernelRow<K>, N> rows`.
template <class K>
struct KernelTable;

constexpr bool Everywhere(const CpuFeatures&) noexcept
{
    return true;
}

template <class K>
class KernelChoice {
public:
    [[nodiscard]] static constexpr std::span<const KernelRow<K>> Kernels() noexcept { return KernelTable<K>::rows; }

    // The kernel a new object takes on a processor with these features.
    [[nodiscard]] static K BestKernelFor(const CpuFeatures& cpu) noexcept
    {
        K best = Kernels().front().kernel;
        for (const KernelRow<K>& row : Kernels()) {
            if (row.runs(cpu) && (row.pays == nullptr || row.pays(cpu))) {
                best = row.kernel;
            }
        }
        return best;
    }

    [[nodiscard]] static K BestKernel() noexcept { return BestKernelFor(Cpu()); }

    [[nodiscard]] static bool KernelSupported(K wanted) noexcept
    {
        for (const KernelRow<K>& row : Kernels()) {
            if (row.kernel == wanted) {
                return row.runs(Cpu());
            }
        }
        return false;
    }

    [[nodiscard]] K Kernel() const noexcept { return kernel; }

    // For tests and benchmarks: run this object on a given kernel, whether it pays here or not. False
    // (and no change) when the processor lacks it.
    bool SelectKernel(K wanted) noexcept
    {
        if (!KernelSupported(wanted)) {
            return false;
        }
        kernel = wanted;
        return true;
    }

protected:
    K kernel = BestKernel();
};

} // namespace sealwick
