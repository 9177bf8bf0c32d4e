// The virtual spectrometer holds to its device description: the program memory, the receiver's
// AL and DW ranges, found beside the sample's gate file, a bad one reported as a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device_io.h"
#include "link/transport/device_bus.h"
#include "simulator/spectrometer.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using sim::SimulatedSpectrometer;
using sim::SimulatedSpectrometerOptions;

// A simulated spectrometer on a virtual clock with both of its devices opened over the bus. The
// order of the members matters: sim is declared before bus because the bus is made from it, and
// members are initialised in the order of their declaration. In sim::makeSimulatedBus(sim) the
// first sim is the namespace and the second the member.
struct Rig {
    explicit Rig(SimulatedSpectrometerOptions options = {})
        : sim(std::make_shared<SimulatedSpectrometer>(std::make_shared<link::VirtualClock>(),
                                                      options)),
          bus(sim::makeSimulatedBus(sim)) {
        EXPECT_EQ(bus->openByDescription(sim::kSimulatedPulserDescription, pulser), link::ft::OK);
        EXPECT_EQ(bus->openByDescription(sim::kSimulatedReceiverDescription, receiver),
                  link::ft::OK);
    }
    std::shared_ptr<SimulatedSpectrometer> sim;
    std::unique_ptr<link::DeviceBus> bus;
    std::unique_ptr<link::Device> pulser;
    std::unique_ptr<link::Device> receiver;
};

// One program line with its address as three hex digits: out(4) starts with 004.
std::string out(int address) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%03X = A1 000000009C 00000000 00000000", address);
    return buf;
}

TEST(DeviceEnforcement, TheBuiltInDescriptionWithoutAFileBesideTheGates) {
    // The examples' gate file has spectrometer.device beside it, which is the built-in one.
    EXPECT_EQ(Rig().sim->device(), sim::defaultDevice());
}

TEST(DeviceEnforcement, HoldsTheDescriptionsProgramMemoryAndReceiverRanges) {
    SimulatedSpectrometerOptions options;
    sim::DeviceDescription small;
    small.sequenceLines = 4;
    small.minAL = 16;
    small.maxAL = 1024;
    small.minDWUs = 0.1;
    small.maxDWUs = 10;
    options.device = small;
    Rig rig(options);

    // Five lines go to a memory of four: addresses 0 to 3 are stored, and the line at 4 is kept as
    // text among the rejected ones.
    sendLines(*rig.pulser, {"CH1", out(0), out(1), out(2), out(3), out(4)});
    EXPECT_EQ(rig.sim->listing(1).size(), 4u);
    EXPECT_EQ(rig.sim->rejectedLines(), std::vector<std::string>{out(4)});

    struct Case {
        const char* line;
        bool adopted;
    };
    // AL is sent as the number of points less one, so 3FF hex = 1023 means 1024 points. DW counts
    // steps of 25 ns: 190 hex = 400 steps = 10 us. Each bound is tried at its last allowed value
    // and one step beyond.
    const Case cases[] = {
        {"SET AL 000003FF", true},  // 1024 points
        {"SET AL 00000400", false}, // 1025
        {"SET AL 0000000F", true},  // 16
        {"SET AL 0000000E", false}, // 15
        {"SET DW 00000004", true},  // 100 ns
        {"SET DW 00000003", false}, // 75 ns
        {"SET DW 00000190", true},  // 10 us
        {"SET DW 00000191", false}, // 10.025 us
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sendLines(*rig.receiver, {c.line});
        EXPECT_EQ(readWaiting(*rig.receiver), c.adopted ? "OK\r" : "ERR\r");
    }
    // A refused setting leaves the one before it in force: 16 points from 0000000F and 400 steps
    // from 00000190.
    EXPECT_EQ(rig.sim->receiverSettings().al, 16u);
    EXPECT_EQ(rig.sim->receiverSettings().dwCount, 400u);
}

TEST(DeviceEnforcement, ReadsTheDescriptionBesideTheSamplesGateFile) {
    TempDir dir;
    std::filesystem::copy_file(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates",
                               dir.path() / "spectrometer.gates");
    SimulatedSpectrometerOptions options;
    options.sample.folder = dir.path().string();

    dir.write("spectrometer.device", "[Receiver]\nMaxAL=512\n");
    Rig beside(options);
    EXPECT_EQ(beside.sim->device().maxAL, 512);
    // 1FF hex is 512 points, the new limit, and 200 hex is 513.
    sendLines(*beside.receiver, {"SET AL 000001FF", "SET AL 00000200"});
    EXPECT_EQ(readWaiting(*beside.receiver), "OK\rERR\r");
    EXPECT_TRUE(beside.sim->faults().empty());

    dir.write("spectrometer.device", "[Receiver]\nMaxAL=0\n");
    Rig bad(options);
    // Unlike deviceFor, which throws, the spectrometer starts with the built-in description and
    // keeps the message as a fault.
    EXPECT_EQ(bad.sim->device(), sim::defaultDevice());
    const std::vector<std::string> faults = bad.sim->faults();
    EXPECT_NE(std::find(faults.begin(), faults.end(),
                        "spectrometer.device: [Receiver] MaxAL: 0 is not a whole number from 1 to "
                        "65536"),
              faults.end());
}

} // namespace
} // namespace znmr::test
