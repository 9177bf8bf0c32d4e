// Replays the fuzzing seeds and every input that once found a fault through the same entry
// points as the fuzz targets, under the test build's sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/ini_file.h"
#include "common/text_file.h"
#include "compiler/ppg_compiler.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

// Collects corpus and regressions into one list, seeds first, in whatever order the directory
// iterator gives within a folder. A folder that does not exist is skipped, since iterating over it
// would throw.
std::vector<fs::path> inputs(const std::string& kind) {
    std::vector<fs::path> files;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(ZNMR_SOURCE_DIR) / "fuzz" / folder / kind;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename() != "README")
                files.push_back(entry.path());
    }
    return files;
}

TEST(FuzzReplay, ProgramsEndInDiagnostics) {
    const TempDir dir;
    // The programs are compiled from this directory, next to a gates file under two names and an
    // include file. inc.ppg imports itself, so an input that imports it also tests that the
    // compiler ends such a recursion.
    const std::string gates =
        readFileBytes(fs::path(ZNMR_SOURCE_DIR) / "examples" / "spectrometer.gates");
    dir.write("spectrometer.gates", gates);
    dir.write("gates.ini", gates);
    dir.write("inc.ppg", "pulse(1u; TX)\nimport(inc.ppg)\n");
    const auto files = inputs("compile");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string program = dir.write("fuzz.ppg", readFileBytes(file)).string();
        TnmrPPG ppg(3, program);
        // 0 means the file was loaded. The assertion stops the test here because compiling a
        // program that was not loaded would say nothing about the input.
        ASSERT_EQ(ppg.loadFromFile(program), 0);
        ppg.compile();
        // Fuzzed programs may well fail to compile; what must not happen is a failure without a
        // message.
        EXPECT_TRUE(ppg.compiled || !ppg.Messages.empty());
    }
}

TEST(FuzzReplay, GateFilesAreReadOrRefused) {
    const TempDir dir;
    for (const auto& file : inputs("gates")) {
        SCOPED_TRACE(file.string());
        const std::string path = dir.write("fuzz.gates", readFileBytes(file)).string();
        TGates gates;
        // A file that reads is one without a single fault.
        if (gates.readFromFile(path)) {
            EXPECT_TRUE(gates.messages.empty());
        }
    }
}

// The first writing may differ from the input, which need not be in the form toText produces. That
// written text is therefore the reference: reading it and writing it again must change nothing.
TEST(FuzzReplay, IniTextsWriteBackToTheSameText) {
    for (const auto& file : inputs("ini")) {
        SCOPED_TRACE(file.string());
        const std::string written = IniFile::fromText(readFileBytes(file)).toText();
        EXPECT_EQ(IniFile::fromText(written).toText(), written);
    }
}

} // namespace
} // namespace znmr::test
