// Any bytes as an INI text: reading never fails, and what it read writes back to a text that
// reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const znmr::IniFile ini = znmr::IniFile::fromText(text);
    const std::string written = ini.toText();
    if (znmr::IniFile::fromText(written).toText() != written)
        std::abort();
    for (const auto& section : ini.sectionNames())
        for (const auto& key : ini.keyNames(section))
            (void)ini.readInteger(section, key, 0), (void)ini.readDouble(section, key, 0);
    return 0;
}
