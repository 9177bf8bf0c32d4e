// `znmr probe` on the emulated FT2232H in each of its configurations: what it lists, what it
// says is missing, and what the board answered.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli/probe_command.h"
#include "cli_run_support.h"
#include "emulated_ft2232h.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using usbemu::ChipOptions;

// Runs the probe command against emulated chips and checks its exit status and output. Each
// plugged chip gets a simulated spectrometer of its own, and the command reaches it through the
// emulated libusb. One test compares the full text for a working board, the other the JSON problem
// list for each faulty setup. The list of plugged chips is shared by the whole process, so it has
// to be emptied between setups.
class Probe : public ::testing::Test {
protected:
    // gtest runs this even after a fatal assertion, so a failed test leaves no chip for the next.
    void TearDown() override { usbemu::unplugAll(); }
    // Adds to what is already plugged in: two calls make two chips, listed in call order.
    void plugBoard(ChipOptions options = {}) {
        auto board = std::make_shared<sim::SimulatedSpectrometer>(clock);
        usbemu::plug(std::make_shared<usbemu::EmulatedChip>(std::move(options), board));
    }
    // The output with the measured times and rates written as "T" and "R".
    static std::string withoutNumbers(const std::string& text) {
        // "after 12.5 ms" becomes "after T ms". The byte count is left as it is and must match
        // exactly.
        std::string s = std::regex_replace(text, std::regex("after [0-9.]+ ms"), "after T ms");
        return std::regex_replace(s, std::regex("at [0-9.]+ MB/s"), "at R MB/s");
    }
    std::shared_ptr<link::Clock> clock = std::make_shared<link::SteadyClock>();
};

TEST_F(Probe, ABoardThatAnswersOnBothChannels) {
    plugBoard();
    const auto r = runCaught(cli::runProbe, cli::ProbeCommandOptions{});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(withoutNumbers(r.out), "FTDI chips: 1\n"
                                     "  0403:6010 \"NMR Spectrometer\"\n"
                                     "Channels: 2\n"
                                     "  0: NMR Spectrometer A (USB A, pulser)\n"
                                     "  1: NMR Spectrometer B (USB B, receiver)\n"
                                     "Opened USB A and USB B.\n"
                                     "Pulser: \"Pulse programmer build 0107\" after T ms\n"
                                     "Receiver: 65536 bytes at R MB/s\n"
                                     "The board answers on both channels.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Probe, SaysWhatIsMissingInEachConfiguration) {
    ChipOptions locked;
    locked.noPermission = true;
    ChipOptions single;
    single.productId = 0x6001;
    single.product = "FT232R USB UART";
    ChipOptions busy;
    // Channel B alone, so the expected message names USB B.
    busy.busy[1] = true;
    const std::string rule = "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", "
                             "ATTR{idProduct}==\"6010\", GROUP=\"plugdev\", MODE=\"0660\"";
    struct Case {
        const char* name;
        std::vector<ChipOptions> chips;
        std::vector<std::string> problems;
    };
    // The single-channel chip appears once to fail the channel count, then twice: two chips pass
    // the count and fail on their descriptions instead.
    const std::vector<Case> cases = {
        {"no device",
         {},
         {"No FTDI device found: is the board powered and its USB cable plugged in?"}},
        {"no permission",
         {locked},
         {"No permission to open the FTDI device 0403:6010 (libusb_open() failed). Add the udev "
          "rule\n  " +
          rule +
          "\nto /etc/udev/rules.d/99-znmr.rules, make sure you are in the plugdev group, and "
          "plug the board in again."}},
        {"one channel only",
         {single},
         {"Only one FTDI channel found (\"FT232R USB UART\"): the spectrometer needs the two "
          "channels of its FT2232H."}},
        {"the wrong description",
         {single, single},
         {"The first two channels, \"FT232R USB UART\" and \"FT232R USB UART\", are not channels "
          "A and B of one chip: the pulser and the receiver would be opened on the wrong "
          "devices."}},
        {"a busy channel",
         {busy},
         {"The pair could not be opened (Failed to Open USB B): another program may hold the "
          "channel."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ChipOptions& o : c.chips)
            plugBoard(o);
        cli::ProbeCommandOptions options;
        // Parsing the JSON undoes its escaping, so the quotes and line breaks of the udev rule
        // compare as plain text.
        options.json = true;
        const auto r = runCaught(cli::runProbe, options);
        EXPECT_EQ(r.status, 1);
        const auto j = nlohmann::json::parse(r.out);
        // Compares the whole list, so an additional problem fails the case as well as a missing
        // one.
        EXPECT_EQ(j["problems"].get<std::vector<std::string>>(), c.problems);
        // TearDown comes only after the last case; without this, each case would also see the
        // chips of those before it.
        usbemu::unplugAll();
    }
}

} // namespace
} // namespace znmr::test
