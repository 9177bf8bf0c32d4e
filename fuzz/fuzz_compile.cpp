// Any bytes as a pulse program (with a fixed gate file beside it): the compiler must end in
// diagnostics, never in a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/ppg_compiler.h"
#include "ppg_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const znmr::test::TempDir dir;
    static const bool gatesWritten = [] {
        dir.write("gates.ini", znmr::test::fullGates());
        dir.write("inc.ppg", "pulse(1u; TX)\n");
        return true;
    }();
    (void)gatesWritten;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = dir.write("fuzz.ppg", text).string();
    znmr::TnmrPPG ppg(3, file);
    if (ppg.loadFromFile(file) == 0)
        ppg.compile();
    return 0;
}
