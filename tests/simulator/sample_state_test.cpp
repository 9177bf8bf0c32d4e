// The sample keeps its state: a train of 90° pulses every PD comes to its steady state scan by
// scan as the Bloch equations say, and the next run (or array point) goes on from where the
// last one left the sample unless the sample file asks for equilibrium before each run. Played
// through the device interface on a virtual clock, each block read and acknowledged at once,
// so the repetition is the program's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ppg_fixture.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using sim::SimulatedPort;
using sim::SimulatedSpectrometer;
using Complex = std::complex<double>;

constexpr double kT1 = 0.15, kT2 = 0.05;
constexpr double kPulseSeconds = 4e-6; // at full amplitude: 90° at the sample's 62.5 kHz
constexpr std::uint32_t kPoints = 16;

std::string setCommand(const char* name, std::uint32_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "SET %s %08X", name, value);
    return buf;
}

std::int32_t wordAt(const std::string& block, std::size_t byte) {
    std::uint32_t u = 0;
    for (std::size_t b = 0; b < 4; ++b)
        u = (u << 8) | static_cast<unsigned char>(block[byte + b]);
    return static_cast<std::int32_t>(u);
}

class SampleStateTest : public PpgFixture {
protected:
    SampleStateTest() {
        std::ifstream in(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates");
        std::stringstream gates;
        gates << in.rdbuf();
        dir.write("gates.ini", gates.str());
    }

    // 90° (4 us at 100 %), 20 us, the receiver, PD: a scan.
    std::vector<std::vector<std::string>> program(const std::string& pd, int scans) {
        const auto ppg = compile(
            lines({"uses = gates.ini;", "TIME T90 = 4u;", "AMP FULL = 100;", "AUX PD = " + pd + ";",
                   "AUX NA = " + std::to_string(scans) + ";", "AUX AL = 16;", "AUX DW = 10u;",
                   "start", "init", "pulse(T90; TX, BLANK, AMP1(FULL), PH1(0))", "delay(20u)",
                   "pulse(1u; RX)", "relax"}));
        EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
        return ppg->compiledPPG;
    }

    // One isochromat on resonance: the 90° pulse is exact and nothing dephases but T2.
    std::shared_ptr<SimulatedSpectrometer> spectrometer(sim::Equilibrium equilibrium) {
        sim::SimulatedSpectrometerOptions o;
        o.sample.folder = dir.path().string();
        o.sample.gateFile = "gates.ini";
        o.sample.isochromats = 1;
        o.sample.noise = 0;
        o.sample.gain = 1e6;
        o.sample.equilibrium = equilibrium;
        o.sample.spins = {sim::Spin{0, kT1, kT2, 1.0, 0.0}};
        return std::make_shared<SimulatedSpectrometer>(clock, o);
    }

    void write(SimulatedSpectrometer& s, SimulatedPort port, const std::string& line) {
        const std::string bytes = line + "\r";
        s.hostWrite(port, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::string take(SimulatedSpectrometer& s, SimulatedPort port) {
        std::string bytes(s.hostQueueStatus(port), '\0');
        s.hostRead(port, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
        return bytes;
    }

    // A whole run as the host plays it, one scan a block: the first point of each.
    std::vector<Complex> run(SimulatedSpectrometer& s,
                             const std::vector<std::vector<std::string>>& listings,
                             std::uint32_t scans) {
        for (std::size_t c = 0; c < 3; ++c) {
            write(s, SimulatedPort::pulser, "CH" + std::to_string(c + 1));
            for (const std::string& line : listings[c])
                write(s, SimulatedPort::pulser, line);
        }
        write(s, SimulatedPort::pulser, "CH1");
        for (const std::string& line :
             {setCommand("AL", kPoints - 1), setCommand("NA", scans), setCommand("DW", 400),
              setCommand("ST", 1), setCommand("AF", 0)})
            write(s, SimulatedPort::receiver, line);
        take(s, SimulatedPort::pulser);
        take(s, SimulatedPort::receiver);
        write(s, SimulatedPort::pulser, "G");
        write(s, SimulatedPort::receiver, "G");
        std::vector<Complex> first;
        std::string pending;
        bool ended = false;
        for (int step = 0; step < 100000 && !(ended && first.size() == scans); ++step) {
            pending += take(s, SimulatedPort::receiver);
            while (pending.size() >= kPoints * 8u) {
                first.emplace_back(wordAt(pending, 0), wordAt(pending, 4));
                pending.erase(0, kPoints * 8u);
                write(s, SimulatedPort::receiver, "");
            }
            ended = ended || take(s, SimulatedPort::pulser).find('*') != std::string::npos;
            clock->advance(1ms);
        }
        EXPECT_TRUE(ended);
        return first;
    }

    std::shared_ptr<link::VirtualClock> clock = std::make_shared<link::VirtualClock>(1s);
};

// The Bloch reference: an exact 90° about x at the start of every scan, then free relaxation on
// resonance for the rest of the repetition. Transverse after each pulse.
struct Bloch {
    double mx = 0, my = 0, mz = 1;
    Complex pulse() {
        const double y = my;
        my = -mz;
        mz = y;
        return {mx, my};
    }
    void relax(double seconds) {
        mx *= std::exp(-seconds / kT2);
        my *= std::exp(-seconds / kT2);
        mz = 1 + (mz - 1) * std::exp(-seconds / kT1);
    }
};

double repetitionSeconds(const SimulatedSpectrometer& s) {
    return static_cast<double>(s.lastSequenceTiming().scanCounts) / 160e6;
}

TEST_F(SampleStateTest, ATrainOfNinetyDegreePulsesComesToItsSteadyStateScanByScan) {
    for (const char* pd : {"20m", "50m"}) {
        SCOPED_TRACE(pd);
        const std::uint32_t scans = 12;
        const auto sim = spectrometer(sim::Equilibrium::never);
        const auto first = run(*sim, program(pd, scans), scans);
        ASSERT_EQ(first.size(), scans);
        const double tr = repetitionSeconds(*sim);
        EXPECT_NEAR(tr, std::string(pd) == "20m" ? 0.020 : 0.050, 1e-4);
        Bloch bloch;
        std::vector<Complex> expected;
        for (std::uint32_t n = 0; n < scans; ++n) {
            expected.push_back(bloch.pulse());
            bloch.relax(tr - kPulseSeconds);
        }
        for (std::uint32_t n = 0; n < scans; ++n) {
            SCOPED_TRACE(n);
            // Against the first scan: the gain and the T2 loss before the receiver cancel.
            EXPECT_LT(std::abs(first[n] / first[0] - expected[n] / expected[0]), 1e-3);
        }
        // The steady state is reached and it is not the first scan's signal.
        EXPECT_LT(std::abs(first.back()), 0.9 * std::abs(first[0]));
    }
}

TEST_F(SampleStateTest, TheNextRunFindsTheSampleAsTheLastLeftItUnlessAskedForEquilibrium) {
    const std::uint32_t scans = 4;
    const auto listings = program("20m", scans);
    for (const auto equilibrium : {sim::Equilibrium::never, sim::Equilibrium::eachRun}) {
        const bool keeps = equilibrium == sim::Equilibrium::never;
        SCOPED_TRACE(keeps ? "Never" : "EachRun");
        const auto sim = spectrometer(equilibrium);
        const auto start1 = clock->now();
        const auto first = run(*sim, listings, scans);
        const double tr = repetitionSeconds(*sim);
        // The second run starts 0.3 s after the first.
        clock->advance(start1 + 300ms - clock->now());
        const auto second = run(*sim, listings, scans);
        ASSERT_EQ(first.size(), scans);
        ASSERT_EQ(second.size(), scans);
        Bloch bloch;
        std::vector<Complex> expected;
        for (std::uint32_t n = 0; n < scans; ++n) {
            expected.push_back(bloch.pulse());
            bloch.relax(tr - kPulseSeconds);
        }
        // From the last pulse of the first run to the first of the second.
        bloch.relax(0.3 - scans * tr);
        if (!keeps)
            bloch = Bloch{};
        for (std::uint32_t n = 0; n < scans; ++n) {
            expected.push_back(bloch.pulse());
            bloch.relax(tr - kPulseSeconds);
        }
        for (std::uint32_t n = 0; n < 2 * scans; ++n) {
            SCOPED_TRACE(n);
            const Complex measured = n < scans ? first[n] : second[n - scans];
            EXPECT_LT(std::abs(measured / first[0] - expected[n] / expected[0]), 1e-3);
        }
    }
}

} // namespace
} // namespace znmr::test
