// znmr transfer over the simulated spectrometer, and without devices.
#include <gmock/gmock.h>
#include <sstream>

#include "cli/transfer_command.h"
#include "common/text_file.h"
#include "compiler/ppg_compiler.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;

// Sends programs through the transfer command and checks its status and text. The first test
// compiles the same program by itself and builds the expected dump from that listing, so the
// expectation follows the compiler and not a stored copy. The second goes through the failures,
// with new streams for each call so that an earlier message cannot satisfy a later check.
TEST(TransferCommand, TheSimulatedPulserStoresEveryChannelsListing) {
    const std::string program = std::string(ZNMR_SOURCE_DIR) + "/examples/phase-cycle.ppg";
    std::ostringstream out, err;
    ASSERT_EQ(cli::runTransfer(program, "simulator", true, out, err), 0) << err.str();
    TnmrPPG ppg(3, program);
    ASSERT_EQ(ppg.loadFromFile(program), 0);
    ppg.compile();
    ASSERT_TRUE(ppg.compiled);
    std::vector<std::string> expected = {"link: simulated spectrometer"};
    // The summary line gives the sum over the three channels, not the length of one listing.
    std::size_t lines = 0;
    for (const auto& channel : ppg.compiledPPG)
        lines += channel.size();
    expected.push_back("transferred " + std::to_string(lines) + " lines on 3 channels");
    for (int c = 0; c < 3; ++c) {
        expected.push_back("CH" + std::to_string(c + 1));
        expected.insert(expected.end(), ppg.compiledPPG[static_cast<std::size_t>(c)].begin(),
                        ppg.compiledPPG[static_cast<std::size_t>(c)].end());
    }
    // The whole output is compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ(splitLines(out.str()), expected);
}

TEST(TransferCommand, FailuresAndTheirStatus) {
    const std::string program = std::string(ZNMR_SOURCE_DIR) + "/examples/spin-echo.ppg";
    std::ostringstream out, err;
    // No FTDI devices on a test machine: the link does not open.
    EXPECT_EQ(cli::runTransfer(program, "usb", false, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("USB connection failed."));

    // The dump is refused over USB, with a message that names the option.
    std::ostringstream out2, err2;
    EXPECT_EQ(cli::runTransfer(program, "usb", true, out2, err2), 2);
    EXPECT_THAT(err2.str(), HasSubstr("--dump"));

    const TempDir dir;
    const std::string bad = dir.write("bad.ppg", "start\ninit\nrelax\n").string();
    std::ostringstream out3, err3;
    // A program that does not compile gives 1 and its errors on out; a missing file, below, gives
    // 2.
    EXPECT_EQ(cli::runTransfer(bad, "simulator", false, out3, err3), 1);
    EXPECT_THAT(out3.str(), HasSubstr("[ERROR (103)"));

    std::ostringstream out4, err4;
    EXPECT_EQ(cli::runTransfer(dir.path().string() + "/none.ppg", "simulator", false, out4, err4),
              2);
}

} // namespace
} // namespace znmr::test
