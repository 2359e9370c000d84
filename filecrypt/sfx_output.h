// The first and last steps a self-extracting program and a self-decrypting page share: the output
// claimed under the builder's rules, and, once it is complete, named, made durable and only then
// the encrypted file removed.
#pragma once

#include "output_file.h"
#include "sfx.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace sealwick {

// Why the output cannot be written (errno set for sfxUnableOut), or nullopt when it is ready.
[[nodiscard]] std::optional<SfxResult> SfxOutputRefusal(const OutputFile& out);

// Names the complete output and removes the encrypted file, which was read as `read`, only when the
// output is sure to outlive a power cut and the name still holds that file unchanged.
[[nodiscard]] SfxResult FinishSfx(OutputFile& out, int encryptedFd, const std::string& encryptedPath,
                                  const struct stat& read);

} // namespace sealwick
