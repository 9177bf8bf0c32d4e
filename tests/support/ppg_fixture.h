/*
 * Builds gate descriptions and pulse programs as text, writes them to a folder that belongs to one
 * test, and loads and compiles them from there. The gate text grows in two steps: the minimal set
 * is a fixed string, and the full set appends further sections to it. A test passes its program
 * text to the fixture, which puts a gate file beside it if none exists yet and hands back the
 * compiled object. A test that wants other gates must therefore write them before its first
 * compile.
 */
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "temp_dir.h"

namespace znmr::test {

// The smallest gate file a program compiles with: TX, the phase-pointer resets and the
// per-scan toggles of three channels.
inline const char* minimalGates = "[TX]\nKind=LOGIC\nBitLength=1\nChannel=1\nTX_0=0\n"
                                  "[F1PhasePointer_Init]\nKind=LOGIC\nBitLength=1\nChannel=1\n"
                                  "F1PhasePointer_Init_0=5\n"
                                  "[F2PhasePointer_Init]\nKind=LOGIC\nBitLength=1\nChannel=2\n"
                                  "F2PhasePointer_Init_0=5\n"
                                  "[F3PhasePointer_Init]\nKind=LOGIC\nBitLength=1\nChannel=3\n"
                                  "F3PhasePointer_Init_0=5\n"
                                  "[F1TOGGLEPHASE]\nKind=LOGIC\nBitLength=1\nChannel=1\n"
                                  "F1TOGGLEPHASE_0=6\n"
                                  "[F2TOGGLEPHASE]\nKind=LOGIC\nBitLength=1\nChannel=2\n"
                                  "F2TOGGLEPHASE_0=6\n"
                                  "[F3TOGGLEPHASE]\nKind=LOGIC\nBitLength=1\nChannel=3\n"
                                  "F3TOGGLEPHASE_0=6\n";

// The minimal gates and one gate of every other kind.
inline std::string fullGates() {
    // Numbers n consecutive bits of a gate upward from first: bits("PH", 20, 8) gives PH_0=20
    // through PH_7=27.
    auto bits = [](const std::string& name, int first, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += name + "_" + std::to_string(i) + "=" + std::to_string(first + i) + "\n";
        return s;
    };
    // The conversion to std::string is needed because two C strings can't be joined with +. DDS
    // takes 16 to 31 on channel 2, numbers that AMP, PH and IV also use on channel 1.
    return std::string(minimalGates) +
           "[RX]\nKind=LOGIC\nBitLength=1\nChannel=1\nRX_0=1\n"
           "[G40]\nKind=LOGIC\nBitLength=1\nChannel=1\nG40_0=40\n"
           "[TX2]\nKind=LOGIC\nBitLength=1\nChannel=2\nTX2_0=0\n"
           "[AMP]\nKind=AMPLITUDE\nBitLength=10\nChannel=1\n" +
           bits("AMP", 10, 10) + "[PH]\nKind=PHASE\nBitLength=8\nChannel=1\n" + bits("PH", 20, 8) +
           "[IV]\nKind=LOGIC_VECTOR\nBitLength=4\nChannel=1\n" + bits("IV", 28, 4) +
           "[INTG]\nKind=INTEGER\nBitLength=4\nChannel=1\n" + bits("INTG", 32, 4) +
           "[DDS]\nKind=AD9858\nBitLength=16\nChannel=2\nOffset=0\n" + bits("DDS", 16, 16);
}

// Joins lines with LF.
inline std::string lines(const std::vector<std::string>& text) {
    // The last line gets its LF too, so {"a", "b"} becomes "a\nb\n"; an empty list gives an empty
    // string.
    std::string s;
    for (const auto& l : text)
        s += l + "\n";
    return s;
}

class PpgFixture : public ::testing::Test {
protected:
    // Writes the program (and the gate file "gates.ini", unless the test wrote its own) and
    // compiles it for three channels.
    std::unique_ptr<TnmrPPG> compile(const std::string& program,
                                     const std::string& name = "test.ppg") {
        // A second compile in the same test finds the file from the first and keeps it.
        if (!std::filesystem::exists(dir.path() / "gates.ini"))
            dir.write("gates.ini", fullGates());
        const auto file = dir.write(name, program);
        auto ppg = std::make_unique<TnmrPPG>(3, file.string());
        // A failed load marks the test as failed but doesn't end it, so the caller still gets an
        // object.
        EXPECT_EQ(ppg->loadFromFile(file.string()), 0);
        ppg->compile();
        return ppg;
    }

    // Everything the compiler said, for failure output.
    static std::string diagnostics(const TnmrPPG& ppg) {
        std::string s;
        // Looping over pointers avoids copying the three lists.
        for (const auto* list : {&ppg.Messages, &ppg.Warnings, &ppg.info})
            for (const auto& l : *list)
                s += l + "\n";
        return s;
    }

    // Ends in a slash so that a file name can be appended directly.
    std::string folder() const { return dir.path().string() + "/"; }

    // As a member of the base class it outlives the members of derived fixtures, so their objects
    // are destroyed before the folder is removed.
    TempDir dir;
};

} // namespace znmr::test
