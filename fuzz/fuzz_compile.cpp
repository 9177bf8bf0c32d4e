// Any bytes as a pulse program, beside fixed gate and import files: the compiler must end in
// diagnostics, never in a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "compiler/ppg_compiler.h"
#include "ppg_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const znmr::test::TempDir dir;
    static const bool prepared = [] {
        // The seeds name the example gate file; programs written by hand often say gates.ini.
        const std::string gates =
            znmr::readFileBytes(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates");
        dir.write("spectrometer.gates", gates);
        dir.write("gates.ini", gates);
        dir.write("inc.ppg", "pulse(1u; TX)\nimport(inc.ppg)\n");
        return true;
    }();
    (void)prepared;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = dir.write("fuzz.ppg", text).string();
    znmr::TnmrPPG ppg(3, file);
    if (ppg.loadFromFile(file) == 0)
        ppg.compile();
    return 0;
}
