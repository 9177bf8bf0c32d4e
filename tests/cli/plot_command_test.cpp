// znmr plot: the PNG of a damped cosine and of the real aspirin FID, checked pixel by pixel
// where the plot's geometry says what must be there.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include "cli/data_commands.h"
#include "cli/plot_command.h"
#include "cli_run_support.h"
#include "data/processed_output.h"
#include "image_pixels.h"
#include "plot/fid_plot.h"
#include "plot/recording_canvas.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr QRgb black = 0xFF000000;
constexpr QRgb grey = 0xFF555555; // the axis colour
constexpr QRgb red = 0xFFFF0000;
constexpr QRgb green = 0xFF00FF00;

class PlotCommand : public ::testing::Test {
protected:
    // 256 points of a cosine of 32 points a turn decaying over 64 points, 1000 at its start;
    // 10 us a point.
    std::string dampedCosine() {
        TFID_2D set(10, 256);
        set.add();
        for (std::uint32_t i = 0; i < 256; ++i) {
            const double a = 1000 * std::exp(-static_cast<double>(i) / 64);
            set.FID[0].real.sig[i] = a * std::cos(2 * std::numbers::pi * i / 32);
            set.FID[0].imag.sig[i] = a * std::sin(2 * std::numbers::pi * i / 32);
        }
        set.FID[0].updateAbs();
        const std::string file = (dir.path() / "cosine.sm2p").string();
        saveProcessedData(set, file);
        return file;
    }

    // The pixel checks here are of the classic geometry; the modern axes have their own tests.
    CommandResult plot(cli::PlotOptions o) {
        if (o.output.empty())
            o.output = png();
        if (!o.axes)
            o.axes = "classic";
        return runCaught(cli::runPlot, o);
    }

    std::string png() const { return (dir.path() / "plot.png").string(); }

    QImage image() const { return QImage(QString::fromStdString(png())); }

    TempDir dir;
};

TEST_F(PlotCommand, DrawsTheCurveWhereTheScaleSaysItIs) {
    // 805 pixels: 765 between the margins, 3 a step over 255 steps, so point i is at x = 20 + 3i.
    // Autoscale to the largest |re| or |im|, 1000: 410 / 2000 pixels a unit about y0 = 250.
    cli::PlotOptions o;
    o.input = dampedCosine();
    o.size = "805x500";
    o.real = true;
    o.imag = true;
    const CommandResult r = plot(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "plotted record 1 of 1 to " + png() + " (805 x 500)\n");
    const QImage img = image();
    ASSERT_EQ(img.size(), QSize(805, 500));
    EXPECT_EQ(img.pixel(2, 2), black);
    EXPECT_EQ(img.pixel(802, 497), black);
    EXPECT_EQ(img.pixel(300, 454), grey); // the frame's lower edge
    EXPECT_EQ(img.pixel(20, 350), grey);  // and its left edge, under the curve
    // The real part peaks at point 32, 1000 e^-0.5 = 606.5: y = 250 - 124.3 = 126.
    EXPECT_TRUE(inColumn(img, 116, 124, 128, red));
    // The imaginary part at point 8, 1000 e^-0.125 = 882.5: y = 250 - 180.9 = 69.
    EXPECT_TRUE(inColumn(img, 44, 67, 71, green));
    EXPECT_FALSE(inColumn(img, 116, 300, 440, red));
    EXPECT_EQ(pixelsOfColor(img, 0xFFFFFF00), 0); // no magnitude asked for
}

TEST_F(PlotCommand, AllThreePartsByDefault) {
    cli::PlotOptions o;
    o.input = dampedCosine();
    ASSERT_EQ(plot(o).status, 0);
    const QImage img = image();
    ASSERT_EQ(img.size(), QSize(800, 500));
    EXPECT_GT(pixelsOfColor(img, red), 100);
    EXPECT_GT(pixelsOfColor(img, green), 100);
    EXPECT_GT(pixelsOfColor(img, 0xFFFFFF00), 100);
}

TEST_F(PlotCommand, StyleFromASettingsFile) {
    // Windows colour values: white, and red in the high byte is blue.
    std::ofstream(dir.path() / "nmr.ini") << "[STYLE_ACQ]\r\nbackgroundColor=255\r\n"
                                          << "[STYLE_PROC]\r\nbackgroundColor=16777215\r\n"
                                          << "realColor=16711680\r\naxisColor=255\r\n";
    cli::PlotOptions o;
    o.input = dampedCosine();
    o.size = "805x500";
    o.real = true;
    o.style = (dir.path() / "nmr.ini").string();
    ASSERT_EQ(plot(o).status, 0);
    const QImage img = image();
    EXPECT_EQ(img.pixel(2, 2), 0xFFFFFFFF);
    EXPECT_EQ(img.pixel(300, 454), red);
    EXPECT_TRUE(inColumn(img, 116, 124, 128, 0xFF0000FF));
}

TEST_F(PlotCommand, RangeShowsPartOfTheRecord) {
    // Points 32 to 64 on 760 pixels: the peak of point 32 at the left edge, the next peak at
    // point 64 (1000 e^-1 = 367.9, y = 250 - 75.4 = 175) at the right edge.
    cli::PlotOptions o;
    o.input = dampedCosine();
    o.real = true;
    o.range = "32:64";
    ASSERT_EQ(plot(o).status, 0);
    const QImage img = image();
    EXPECT_TRUE(inColumn(img, 22, 122, 130, red));
    EXPECT_TRUE(inColumn(img, 778, 172, 178, red));
}

TEST_F(PlotCommand, PolarPlot) {
    // 800 x 500: the circle of radius 250 about (400, 250); the first point (1000, 0) at the
    // circle's right end, marked green.
    cli::PlotOptions o;
    o.input = dampedCosine();
    o.polar = true;
    ASSERT_EQ(plot(o).status, 0);
    const QImage img = image();
    EXPECT_EQ(img.pixel(2, 2), black);
    EXPECT_EQ(img.pixel(646, 250), green);
    EXPECT_EQ(img.pixel(400, 490), grey); // the vertical axis, outside the spiral
    EXPECT_GT(pixelsOfColor(img, 0xFF00FFFF), 500);
}

struct ErrorCase {
    const char* what;
    std::function<void(cli::PlotOptions&, const fs::path&)> change;
    std::string message; // the start of the one line
};

TEST_F(PlotCommand, ErrorsAreOneLineAndStatus2) {
    const std::string input = dampedCosine();
    const std::vector<ErrorCase> cases = {
        {"no such file", [](auto& o, auto& d) { o.input = (d / "none.sm2p").string(); }, "znmr: "},
        {"record 0", [](auto& o, auto&) { o.record = 0; },
         "znmr: record 0 is out of range: \"" + input + "\" holds 1 record\n"},
        {"record past the set", [](auto& o, auto&) { o.record = 2; },
         "znmr: record 2 is out of range: \"" + input + "\" holds 1 record\n"},
        {"size without a height", [](auto& o, auto&) { o.size = "800"; },
         "znmr: --size wants WIDTHxHEIGHT in pixels, 1 to 16384 each, not \"800\"\n"},
        {"size of nothing", [](auto& o, auto&) { o.size = "0x500"; }, "znmr: --size wants"},
        {"range without TO", [](auto& o, auto&) { o.range = "5"; },
         "znmr: --range wants FROM:TO, point indices with FROM < TO, not \"5\"\n"},
        {"range backwards", [](auto& o, auto&) { o.range = "9:3"; }, "znmr: --range wants"},
        {"range negative", [](auto& o, auto&) { o.range = "-1:3"; }, "znmr: --range wants"},
        {"no style file", [](auto& o, auto& d) { o.style = (d / "none.ini").string(); }, "znmr: "},
        {"PNG in a missing folder",
         [](auto& o, auto& d) { o.output = (d / "none" / "plot.png").string(); },
         "znmr: cannot save to \"" + (dir.path() / "none" / "plot.png").string() +
             "\": the folder \"" + (dir.path() / "none").string() + "\" does not exist\n"},
        // A FIFO without a reader blocked the write for ever.
        {"PNG onto a FIFO",
         [](auto& o, auto& d) {
             o.output = (d / "pipe").string();
             ASSERT_EQ(::mkfifo(o.output.c_str(), 0600), 0);
         },
         "znmr: cannot save to \"" + (dir.path() / "pipe").string() +
             "\": it is not a regular file (a FIFO)\n"},
        {"PNG named by a folder", [](auto& o, auto& d) { o.output = d.string() + "/"; },
         "znmr: cannot save to \"" + dir.path().string() + "/\": it names a folder, not a file\n"},
        {"axis of no known unit", [](auto& o, auto&) { o.axis = "Hz"; },
         "znmr: --axis wants kHz or ppm, not \"Hz\"\n"},
        {"axes of no known style", [](auto& o, auto&) { o.axes = "fancy"; },
         "znmr: --style wants modern, modern-scaled, classic or a settings file, not \"fancy\"\n"},
        {"ppm axis of a time signal", [](auto& o, auto&) { o.axis = "ppm"; },
         "znmr: --axis ppm is for spectra: record 1 of \"" + input + "\" is a time signal\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cli::PlotOptions o;
        o.input = input;
        c.change(o, dir.path());
        const CommandResult r = plot(o);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, StartsWith(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The modern axes put the spectrum's baseline in the lower fifth and draw its real part alone;
// the classic ones centre it and draw all three channels.
TEST_F(PlotCommand, ModernAndClassicAxesOfASpectrum) {
    TFID_2D set(10, 64);
    set.add();
    set.FID[0].domain = TDomain::dmFrequency;
    set.FID[0].real.sig[32] = 100;
    set.FID[0].imag.sig[20] = 50;
    set.FID[0].updateAbs();
    const std::string file = (dir.path() / "line.sm2p").string();
    saveProcessedData(set, file);
    struct Case {
        const char* axes;
        int baseline;   // the row of the zero level: 45 + 0.8 * 410, or the middle, 250
        bool imagDrawn; // green pixels
        QRgb top;       // the channel drawn last at the zero level: the magnitude is last
    };
    for (const Case& c :
         {Case{"modern", 373, false, red}, Case{"classic", 250, true, 0xFFFFFF00}}) {
        SCOPED_TRACE(c.axes);
        cli::PlotOptions o;
        o.input = file;
        o.axes = c.axes;
        const CommandResult r = plot(o);
        ASSERT_EQ(r.status, 0) << r.err;
        const QImage img = image();
        // Point 5 of 63 on 760 pixels: x = 20 + 60.3, on the zero level.
        EXPECT_TRUE(inColumn(img, 80, c.baseline - 1, c.baseline + 1, c.top));
        EXPECT_EQ(pixelsOfColor(img, green) > 0, c.imagDrawn);
    }
}

// The views of the whole set: their summary line, and the options that do not fit.
TEST_F(PlotCommand, StackAndContourViews) {
    TFID_2D set(10, 16);
    for (int r = 0; r < 3; ++r) {
        set.add();
        set.FID.back().setDW(10);
        set.FID.back().domain = TDomain::dmFrequency;
        set.FID.back().real.sig[4 + r] = 10.0 * (r + 1);
        set.FID.back().updateAbs();
    }
    const std::string file = (dir.path() / "three.sm2p").string();
    saveProcessedData(set, file);

    cli::PlotOptions stack;
    stack.input = file;
    stack.stack = true;
    CommandResult r = plot(stack);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "plotted the 3 records stacked to " + png() + " (800 x 500)\n");
    EXPECT_GT(pixelsOfColor(image(), red), 0);

    cli::PlotOptions contour;
    contour.input = file;
    contour.contour = true;
    contour.levels = 4;
    r = plot(contour);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "plotted the contour map of 3 x 16 points at 8 levels to " + png() +
                         " (800 x 500)\n");
    EXPECT_GT(pixelsOfColor(image(), red), 0);

    const std::string one = dampedCosine();
    struct Bad {
        const char* what;
        std::function<void(cli::PlotOptions&)> change;
        std::string message;
    };
    const std::vector<Bad> cases = {
        {"both views", [](auto& o) { o.stack = o.contour = true; },
         "znmr: --stack and --contour are two views; give one\n"},
        {"levels without contour", [](auto& o) { o.levels = 3; },
         "znmr: --levels and --factor are for --contour\n"},
        {"no levels",
         [](auto& o) {
             o.contour = true;
             o.levels = 0;
         },
         "znmr: --levels wants 1 to 100 levels, not 0\n"},
        {"factor of 1",
         [](auto& o) {
             o.contour = true;
             o.factor = 1.0;
         },
         "znmr: --factor wants a number above 1 (up to 100), not 1\n"},
        {"polar stack", [](auto& o) { o.stack = o.polar = true; },
         "znmr: --polar draws one record; not with --stack or --contour\n"},
        {"contour of one record",
         [&](auto& o) {
             o.input = one;
             o.contour = true;
         },
         "znmr: --contour draws a 2-D set: \"" + one + "\" holds 1 record\n"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        cli::PlotOptions o;
        o.input = file;
        c.change(o);
        const CommandResult bad = plot(o);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.err, c.message);
        EXPECT_EQ(bad.out, "");
    }
}

TEST_F(PlotCommand, SecondRecordOfASet) {
    TFID_2D set(10, 16);
    set.add();
    set.add();
    for (std::uint32_t i = 0; i < 16; ++i)
        set.FID[1].real.sig[i] = -1; // record 1 flat and negative, record 0 zero
    set.FID[1].updateAbs();
    const std::string file = (dir.path() / "two.sm2p").string();
    saveProcessedData(set, file);
    cli::PlotOptions o;
    o.input = file;
    o.real = true;
    o.record = 2;
    const CommandResult r = plot(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("record 2 of 2"));
    // Autoscale to 1: the line at y0 + 205 = 455, held one pixel above the lower edge.
    EXPECT_TRUE(inColumn(image(), 400, 452, 454, red));
}

TEST_F(PlotCommand, RealAspirinFid) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    const fs::path bruker = realDataSet("bruker-aspirin-1d");
    const std::string set = (dir.path() / "aspirin.sm2p").string();
    std::ostringstream out, err;
    ASSERT_EQ(cli::runImport("bruker", bruker.string(), set, out, err), 0) << err.str();
    cli::PlotOptions o;
    o.input = set;
    const CommandResult r = plot(o);
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage img = image();
    ASSERT_EQ(img.size(), QSize(800, 500));
    EXPECT_EQ(img.pixel(2, 2), black);
    EXPECT_EQ(img.pixel(300, 454), grey);
    // 8192 points on 760 pixels: columns of about 5 points. The FID is strong at its start and
    // has decayed to about its centre line at the right end.
    EXPECT_TRUE(inColumn(img, 30, 45, 200, 0xFFFFFF00));
    EXPECT_GT(pixelsOfColor(img, green), 1000);
    EXPECT_FALSE(inColumn(img, 770, 46, 230, 0xFFFFFF00));
}

// A spectrum of 1024 points 100 us apart (10 kHz) about a carrier 2 kHz above the 400 MHz
// reference: 5 ppm at its centre, 25 ppm wide.
TFID_2D referencedSpectrum() {
    TFID_2D set(100, 1024);
    set.add();
    set.FID[0].domain = TDomain::dmFrequency;
    set.FID[0].real.sig[512] = 1;
    set.FID[0].updateAbs();
    set.carrierMHz = 400.002;
    set.referenceMHz = 400;
    set.Fxini = 0;
    set.Fxfin = 1023;
    return set;
}

std::vector<std::string> axisTexts(TFID_2D& set) {
    plot::RecordingCanvas canvas(800, 500);
    plot::draw(set, canvas, 0);
    std::vector<std::string> texts;
    for (const std::string& call : canvas.calls())
        if (call.rfind("textOut", 0) == 0)
            texts.push_back(call);
    return texts;
}

TEST(PlotAxis, PpmLabelsDecreaseToTheRight) {
    TFID_2D set = referencedSpectrum();
    set.ppmAxisShown = true;
    // ppm = ((carrier - reference) 1e6 + (1/2 - p/1024) 1e4) / 400: 17.5 at point 0, 5 - 12.4756
    // at point 1023; the inner labels at a quarter, half and three quarters between them.
    EXPECT_THAT(axisTexts(set),
                ::testing::ElementsAre("textOut 384 474 \"ppm\"", "textOut 15 455 \"17.5\"",
                                       "textOut 760 455 \"-7.476\"", "textOut 385 455 \"5.012\"",
                                       "textOut 195 455 \"11.26\"", "textOut 575 455 \"-1.232\""));
    // The same set in kHz, as before; and in kHz when it has no frequency to give ppm.
    set.ppmAxisShown = false;
    EXPECT_EQ(axisTexts(set).front(), "textOut 384 474 \"kHz\"");
    set.ppmAxisShown = true;
    set.carrierMHz = 0;
    set.referenceMHz = 0;
    EXPECT_EQ(axisTexts(set).front(), "textOut 384 474 \"kHz\"");
}

TEST_F(PlotCommand, PpmAxisNeedsTheSpectrometerFrequency) {
    TFID_2D set = referencedSpectrum();
    set.carrierMHz = 0;
    set.referenceMHz = 0;
    const std::string file = (dir.path() / "spectrum.sm2p").string();
    saveProcessedData(set, file);
    cli::PlotOptions o;
    o.input = file;
    o.axis = "ppm";
    const CommandResult r = plot(o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "znmr: --axis ppm: \"" + file +
                         "\" has no ppm axis (its spectrometer frequency is 0)\n");
    EXPECT_FALSE(fs::exists(png()));
}

TEST_F(PlotCommand, AspirinSpectrumOnAPpmAxis) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    const fs::path bruker = realDataSet("bruker-aspirin-1d");
    const std::string raw = (dir.path() / "aspirin.sm2p").string();
    const std::string spectrum = (dir.path() / "spectrum.sm2p").string();
    std::ostringstream out, err;
    ASSERT_EQ(cli::runImport("bruker", bruker.string(), raw, out, err, true), 0) << err.str();
    ASSERT_EQ(cli::runProcess(raw, spectrum,
                              {"apod=lorentz:0.3", "zerofill=24576", "fft", "phase0=-88"}, out,
                              err),
              0)
        << err.str();
    cli::PlotOptions o;
    o.input = spectrum;
    o.real = true;
    o.axis = "ppm";
    const CommandResult r = plot(o);
    ASSERT_EQ(r.status, 0) << r.err;
    // The methyl singlet, the tallest line, at 2.294 ppm: point 27075 of 32768 (the left edge
    // is 15.479 ppm, Bruker's OFFSET), x = 20 + 760 * 27075 / 32767 = 648. It reaches the top.
    const QImage img = image();
    EXPECT_TRUE(inColumn(img, 648, 46, 50, red));
    EXPECT_FALSE(inColumn(img, 600, 46, 200, red));
}

} // namespace
} // namespace znmr::test
