// The stub's reader of the 200-byte name field, on arbitrary fields: the name it finds is a prefix of
// the field ending in ".dpa", or empty; a name the builder wrote is read back unchanged; and only a
// plain file name (no "/", not "." or "..") is ever accepted for writing.
#include "sfx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sealwick::SfxNameField field;
    field.fill(' ');
    std::copy_n(data, std::min(size, field.size()), field.begin());

    const std::string name = sealwick::ParsePayloadName(field);
    if (!name.empty()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dpa") != 0 ||
            name.compare(0, name.size(), reinterpret_cast<const char*>(field.data()), name.size()) != 0) {
            std::abort();
        }
    }
    if (sealwick::IsPlainFileName(name) &&
        (name.find('/') != std::string::npos || name == "." || name == ".." || name.empty())) {
        std::abort();
    }

    // What the builder writes, the stub reads back.
    const std::string written(reinterpret_cast<const char*>(data), std::min<size_t>(size, 196));
    const std::string payload = written + ".dpa";
    if (payload.find(".dpa") == payload.size() - 4 && payload.find(' ') == std::string::npos &&
        sealwick::ParsePayloadName(sealwick::MakeSfxNameField(payload)) != payload) {
        std::abort();
    }
    return 0;
}
