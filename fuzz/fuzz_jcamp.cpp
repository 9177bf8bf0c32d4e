// A JCAMP-DX file: the read fails cleanly or gives points that write and read back bit for bit
// (jcamp_properties.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "jcamp_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bad =
        znmr::fuzz::checkJcamp(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!bad.empty()) {
        std::fprintf(stderr, "property violated: %s\n", bad.c_str());
        __builtin_trap();
    }
    return 0;
}
