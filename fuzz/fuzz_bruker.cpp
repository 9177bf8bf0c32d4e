// A Bruker acqus and its fid or ser file: the read fails cleanly or gives exactly what the files
// hold (reader_properties.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "reader_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bad =
        znmr::fuzz::checkBruker(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!bad.empty()) {
        std::fprintf(stderr, "property violated: %s\n", bad.c_str());
        __builtin_trap();
    }
    return 0;
}
