// znmr timing: the PNG of the spin echo's timing diagram at the size asked for, with the
// transmitter's bars in it, and the exit statuses and messages of its errors.
#include <gmock/gmock.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <sstream>

#include "cli/timing_command.h"
#include "cli_run_support.h"
#include "image_pixels.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the timing command inside the test process and judges it by its exit status, its two text
// streams and the picture it leaves on disk. One test writes a PNG into a temporary folder, loads
// it again with QImage and checks its size and how much of it has the bar colour. The other gives
// the command one wrong input at a time and looks for the status and a piece of the message. Both
// go through the same small wrapper, so a test fills in the options and reads back status, out and
// err.
constexpr QRgb channelOneBar = 0xFF1F5FBF;

const std::string spinEcho = std::string(ZNMR_SOURCE_DIR) + "/examples/spin-echo.ppg";

CommandResult timing(const cli::TimingOptions& o) {
    return runCaught(cli::runTiming, o);
}

TEST(TimingCommand, WritesThePngAtTheSizeAskedFor) {
    struct Case {
        const char* size; // nullptr: the default
        int width, height;
    };
    for (const Case& c : {Case{nullptr, 1000, 400}, Case{"640x300", 640, 300}}) {
        // A new folder for each size, so that a picture left by the first case cannot pass for the
        // second's.
        TempDir dir;
        cli::TimingOptions o;
        o.program = spinEcho;
        o.output = (dir.path() / "timing.png").string();
        // With nullptr the size is left as the options object starts out, so the first case checks
        // the default of 1000 by 400 pixels.
        if (c.size != nullptr)
            o.size = c.size;
        const CommandResult r = timing(o);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, IsEmpty());
        EXPECT_THAT(r.out, HasSubstr("(11 gates) to " + o.output));
        const QImage img(QString::fromStdString(o.output));
        // QImage turns a missing or unreadable file into a null image. Stopping here reports that,
        // instead of two wrong sizes.
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), c.width);
        EXPECT_EQ(img.height(), c.height);
        // Channel 1's pulses: the 5 and 10 µs pulses of five gates, each tens of pixels.
        EXPECT_GT(pixelsOfColor(img, channelOneBar), 1000) << (c.size ? c.size : "default");
    }
}

TEST(TimingCommand, ErrorsSayWhatIsWrong) {
    TempDir dir;
    // The script lies in the temporary folder, so it names the gate file by its full path.
    const std::string broken =
        dir.write("broken.ppg", "uses = " + std::string(ZNMR_SOURCE_DIR) +
                                    "/examples/spectrometer.gates;\nstart\npulse(5u; NOGATE)\n")
            .string();
    struct Case {
        const char* name;
        std::string program;
        std::string size;
        std::string output;
        int status;
        std::string message; // on err, or on out for compile errors
    };
    const std::string png = (dir.path() / "t.png").string();
    // Status 2 stands for options or files the command cannot use, 1 for a program that does not
    // compile. A side may be 1 to 16384 pixels, so 0 and 20000 fall outside at either end.
    const std::vector<Case> cases = {
        {"missing program", (dir.path() / "none.ppg").string(), "800x300", png, 2,
         "does not exist"},
        {"size without x", spinEcho, "800", png, 2, "--size wants WIDTHxHEIGHT in pixels"},
        {"zero side", spinEcho, "0x300", png, 2, "not \"0x300\""},
        {"side too large", spinEcho, "800x20000", png, 2, "1 to 16384 each"},
        {"compile error", broken, "800x300", png, 1, "ERROR"},
        {"output in a missing folder", spinEcho, "800x300", (dir.path() / "no/such/t.png").string(),
         2,
         "cannot save to \"" + (dir.path() / "no/such/t.png").string() + "\": the folder \"" +
             (dir.path() / "no/such").string() + "\" does not exist"},
        {"output onto a device", spinEcho, "800x300", "/dev/null", 2,
         "cannot save to \"/dev/null\": it is not a regular file (a device)"},
    };
    for (const Case& c : cases) {
        cli::TimingOptions o;
        o.program = c.program;
        o.size = c.size;
        o.output = c.output;
        const CommandResult r = timing(o);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_THAT(c.status == 1 ? r.out : r.err, HasSubstr(c.message)) << c.name;
    }
}

} // namespace
} // namespace znmr::test
