// The sequence timing, worked out from one pass with each loop counted its number of times,
// against the executor playing the same channel-1 listing in full.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "sequence/listing.h"
#include "sequence/sequence_timing.h"

namespace znmr::sequence {
namespace {

std::vector<std::string> channelOne(const std::string& file) {
    const std::string path = std::string(ZNMR_SOURCE_DIR) + "/" + file;
    TnmrPPG ppg(3, path);
    EXPECT_EQ(ppg.loadFromFile(path), 0);
    ppg.compile();
    EXPECT_TRUE(ppg.compiled) << file;
    return ppg.compiled && !ppg.compiledPPG.empty() ? ppg.compiledPPG[0]
                                                    : std::vector<std::string>{};
}

// Every segment of channel 1 played in full, as the simulated board plays it (waits pass).
std::vector<Segment> playInFull(const std::vector<std::string>& listing, std::uint64_t& end) {
    PulserExecutor executor({listing, {}, {}}, GateMap{});
    std::vector<Segment> segments;
    Segment s;
    while (executor.next(s) == PulserExecutor::Step::segment)
        if (s.channel == 1)
            segments.push_back(s);
    end = executor.endOf(1).value_or(0);
    return segments;
}

// The first timed line inside the scan loop, in scan 0 and in scan 1: where a scan begins.
std::optional<std::uint64_t> scanStart(const std::vector<Segment>& segments, int loopLine,
                                       std::uint64_t scan) {
    for (const Segment& s : segments)
        if (s.line > loopLine && s.scan == scan)
            return s.start;
    return std::nullopt;
}

TEST(SequenceTiming, AgreesWithTheProgramPlayedInFull) {
    const char* programs[] = {
        "examples/single-pulse.ppg",
        "examples/spin-echo.ppg",
        "examples/inversion-recovery.ppg",
        "examples/loop-trigger.ppg",
        "examples/phase-cycle.ppg",
        "examples/shaped-pulse.ppg",
        "examples/async-decoupling.ppg",
        "examples/ad9858-frequency.ppg",
        "tests/simulator/programs/looped-scans.ppg",
        "tests/simulator/programs/fast-scans.ppg",
        "tests/simulator/programs/eight-step-cycle.ppg",
        "tests/simulator/programs/two-shapes.ppg",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::vector<std::string> listing = channelOne(program);
        ASSERT_FALSE(listing.empty());
        std::uint64_t end = 0;
        const std::vector<Segment> played = playInFull(listing, end);
        const SequenceTiming timing = sequenceTiming(listing);
        EXPECT_EQ(timing.totalCounts, end);

        int loopLine = -1;
        const std::vector<Instruction> code = decodeListing(listing);
        for (std::size_t i = 0; i < code.size() && loopLine < 0; ++i)
            if (code[i].opcode == opcode::LOOP0)
                loopLine = static_cast<int>(i);
        ASSERT_GE(loopLine, 0);
        EXPECT_EQ(timing.loopCount, code[static_cast<std::size_t>(loopLine)].operand);
        EXPECT_EQ(scanStart(played, loopLine, 0), timing.preLoopCounts);
        if (timing.loopCount >= 2) {
            EXPECT_EQ(scanStart(played, loopLine, 1), timing.preLoopCounts + timing.scanCounts);
        }
    }
}

} // namespace
} // namespace znmr::sequence
