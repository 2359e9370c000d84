// A self-extracting program laid out as the builder writes it, with zero bytes standing in for the
// stub: all a reader that does not run the program may look at.
#pragma once

#include "sfx.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sealwick::test {

// rawField is written at the start of the name field, the rest of which holds spaces.
inline void WriteProgram(const std::string& path, uint64_t stubLength, std::string_view rawField,
                         const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(stubLength, 0);
    SfxNameField field;
    field.fill(' ');
    std::copy_n(rawField.begin(), std::min(rawField.size(), field.size()), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    WriteFile(path, bytes);
}

} // namespace sealwick::test
