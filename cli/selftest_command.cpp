/*
 * Runs the self-tests or prints the table of ciphers, both in the order of the registry's
 * Algorithms(); SHA-1 is tested ahead of that loop.
 */
#include "selftest_command.h"

#include "registry.h"
#include "sha1.h"
#include "terminal.h"

#include <cstdio>
#include <string_view>

namespace sealwick::cli {

using namespace sealwick::terminal;

int RunSelfTest()
{
    bool all = true;
    const auto report = [&all](std::string_view name, bool ok) {
        // A string_view need not end in a null byte, so its length is passed as the precision.
        std::printf("%-10.*s %s\n", static_cast<int>(name.size()), name.data(), ok ? "ok" : "FAILED");
        // The result is already in ok, so one failure does not keep the later tests from running.
        all = all && ok;
    };
    report(Sha1::ClassAlgorithm, Sha1::RunSelfTest());
    for (const AlgorithmEntry& entry : Algorithms()) {
        report(entry.name, entry.runSelfTest());
    }
    return all ? ExitOk : ExitFailure;
}

int ListAlgorithms()
{
    std::printf("%-10s %4s %6s %8s\n", "name", "id", "block", "max key");
    for (const AlgorithmEntry& entry : Algorithms()) {
        std::printf("%-10.*s %4d %6d %8d\n", static_cast<int>(entry.name.size()), entry.name.data(), entry.id,
                    entry.blockSize, entry.maxKeySize);
    }
    return ExitOk;
}

} // namespace sealwick::cli
