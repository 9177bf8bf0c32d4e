// A JCAMP-DX file: the read fails cleanly or gives points that write and read back bit for bit
// (jcamp_properties.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "data/memory_limit.h"
#include "jcamp_properties.h"

// A few bytes of repeat counts can ask for any number of points: the reader refuses those that
// would pass the memory limit before it makes them, and under this limit the refusal shows
// before the fuzzer's own allocation limit would.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    znmr::setMemoryLimitForTesting(std::uint64_t{256} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bad =
        znmr::fuzz::checkJcamp(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!bad.empty()) {
        std::fprintf(stderr, "property violated: %s\n", bad.c_str());
        __builtin_trap();
    }
    return 0;
}
