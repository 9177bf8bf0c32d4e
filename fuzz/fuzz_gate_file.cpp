// Any bytes as a gate definition file: the reader reports faults, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/gates.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const znmr::test::TempDir dir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = dir.write("fuzz.gates", text).string();
    znmr::TGates gates;
    gates.readFromFile(file);
    return 0;
}
