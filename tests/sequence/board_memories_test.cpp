// The board's memories as the executor is given them: a shape beyond the shape memory stops its
// channel, a phase list longer than its memory wraps round as it is written.
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "sequence/pulser_executor.h"

namespace znmr::sequence {
namespace {

struct Program {
    std::array<std::vector<std::string>, kChannels> listings;
    GateMap gates;
};

Program compiled(const std::string& file) {
    const std::string path = std::string(ZNMR_SOURCE_DIR) + "/examples/" + file;
    TnmrPPG ppg(3, path);
    EXPECT_EQ(ppg.loadFromFile(path), 0);
    ppg.compile();
    EXPECT_TRUE(ppg.compiled) << file;
    Program p;
    for (std::size_t c = 0; c < p.listings.size() && c < ppg.compiledPPG.size(); ++c)
        p.listings[c] = ppg.compiledPPG[c];
    p.gates = GateMap(ppg.gates);
    return p;
}

struct Played {
    std::vector<double> listPhases; // channel 1's transmitter pulses that take a list, in order
    std::vector<std::string> faults;
};

Played play(const Program& p, ExecutorOptions options) {
    PulserExecutor executor(p.listings, p.gates, options);
    Played played;
    const GateField tx = p.gates.field("TX");
    Segment s;
    while (executor.next(s) == PulserExecutor::Step::segment)
        if (s.channel == 1 && tx.on(s.word) && s.listPhaseDegrees)
            played.listPhases.push_back(*s.listPhaseDegrees);
    played.faults = executor.faults();
    return played;
}

TEST(BoardMemories, AShapeBeyondTheShapeMemoryStopsItsChannel) {
    // The bell of 13 points is written as three data lines of five points: 15 addresses.
    const Program bell = compiled("shaped-pulse.ppg");
    struct Case {
        std::size_t points;
        bool fits;
    };
    for (const Case c : {Case{65541, true}, Case{15, true}, Case{14, false}, Case{5, false}}) {
        SCOPED_TRACE(c.points);
        ExecutorOptions options;
        options.shapeMemoryPoints = c.points;
        const std::vector<std::string> faults = play(bell, options).faults;
        const bool stopped = std::any_of(faults.begin(), faults.end(), [](const std::string& f) {
            return f.find("shape data beyond the shape memory") != std::string::npos;
        });
        EXPECT_EQ(stopped, !c.fits);
    }
}

TEST(BoardMemories, APhaseListLongerThanItsMemoryWrapsRound) {
    // PH0 = X, Y, -X, -Y over NA = 4 scans. A memory of two entries takes the length as 2, so
    // the pointer that steps through the writes comes back to 0: -X and -Y overwrite X and Y.
    const Program cycle = compiled("phase-cycle.ppg");
    struct Case {
        std::size_t entries;
        std::vector<double> phases;
    };
    const Case cases[] = {
        {128, {0, 90, 180, 270}},
        {4, {0, 90, 180, 270}},
        {2, {180, 270, 180, 270}},
        {1, {270, 270, 270, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ExecutorOptions options;
        options.phaseListEntries = c.entries;
        const std::vector<double> phases = play(cycle, options).listPhases;
        ASSERT_EQ(phases.size(), c.phases.size());
        for (std::size_t i = 0; i < phases.size(); ++i)
            EXPECT_NEAR(phases[i], c.phases[i], 360.0 / 1023) << i;
    }
}

} // namespace
} // namespace znmr::sequence
