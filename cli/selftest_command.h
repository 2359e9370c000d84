// sealwick-cli selftest and algorithms: what the ciphers answer for themselves, on standard output.
#pragma once

namespace sealwick::cli {

// Every algorithm's known-answer self-test, one line each; ExitFailure when one fails.
[[nodiscard]] int RunSelfTest();
// The algorithms: name, id, block and key size in bits.
[[nodiscard]] int ListAlgorithms();

} // namespace sealwick::cli
