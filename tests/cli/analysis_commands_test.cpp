// znmr peaks and znmr integrate on small saved spectra: triangular lines, whose tops, half-height
// crossings and areas are exact, so that the printed numbers can be written out here.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/analysis_commands.h"
#include "cli_run_support.h"
#include "comma_locale.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "data/processed_output.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

// 1024 points at DW 100 us: SW 10 kHz, 9.765625 Hz a point, point p at (0.5 - p / 1024) 10 kHz.
// SF1 400 MHz makes that offset / 400 ppm. Two triangles 3 points to half height on either
// side: at point 307 (2001.953125 Hz, 5.0048828125 ppm) of height 1000, at point 640 (-1250 Hz,
// -3.125 ppm) of height 500; in record r everything is r times as high.
class AnalysisCommands : public ::testing::Test {
protected:
    // Writes a fresh set into the scratch folder and returns its path. The defaults give two
    // spectra with a carrier; the tests change one argument at a time to get time signals, a set
    // without ppm, or a set of no records. A second call with the same name in one test would
    // write to the same file.
    std::string saved(const std::string& name, TDomain domain = TDomain::dmFrequency,
                      float sf1 = 400, std::uint32_t records = 2) {
        TFID_2D set(100, 1024);
        set.setSf1(sf1);
        for (std::uint32_t r = 0; r < records; ++r) {
            set.add();
            TFID& fid = set.FID[r];
            // Five points per line are enough, since the triangle is already 0 at three points
            // from its centre. The values 1/3, 2/3, 1, 2/3 and 1/3 of the height add up to 3
            // heights, and the half-height crossings lie 1.5 points either side, so the full width
            // is 3 points or 29.296875 Hz.
            for (const auto& [centre, height] : {std::pair{307, 1000.0}, std::pair{640, 500.0}})
                for (int d = -2; d <= 2; ++d)
                    fid.real.sig[static_cast<std::size_t>(centre + d)] =
                        (r + 1) * height * (1 - std::abs(d) / 3.0);
            // The domain is set on each record, and it is what decides whether the commands accept
            // the record as a spectrum.
            fid.domain = domain;
        }
        const std::string file = (dir.path() / (name + ".sm2p")).string();
        saveProcessedData(set, file);
        return file;
    }
    // Everything but the input stays at its default, which the tests rely on for record 1, the
    // automatic threshold and text output.
    static cli::PeaksOptions peaksOf(const std::string& file) {
        cli::PeaksOptions o;
        o.input = file;
        return o;
    }
    static cli::IntegrateOptions integralsOf(const std::string& file) {
        cli::IntegrateOptions o;
        o.input = file;
        return o;
    }
    // Options are taken by value, so a test can run a command, change one field of its own copy
    // and run it again.
    CommandResult peaks(cli::PeaksOptions o) { return runCaught(cli::runPeaks, o); }
    CommandResult integrate(cli::IntegrateOptions o) { return runCaught(cli::runIntegrate, o); }
    TempDir dir;
};

// The automatic threshold here is 1000 / 100 = 10. The table rounds its numbers, so the JSON half
// of the test is the one that checks positions and widths closely.
TEST_F(AnalysisCommands, PeaksAsTextAndJson) {
    const std::string file = saved("s");
    const CommandResult text = peaks(peaksOf(file));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // Zeros between the lines: the noise level is 0, and the threshold a hundredth of the
    // tallest line.
    EXPECT_EQ(text.out, "# record 1: 2 peaks above 10; noise level 0\n"
                        "       ppm          Hz        height  width_Hz\n"
                        "    5.0049     2001.95          1000    29.297\n"
                        "   -3.1250    -1250.00           500    29.297\n");

    // Record numbers count from 1. Record 2 holds lines of 2000 and 1000, so a threshold of 1500
    // leaves one peak, while its position and width stay those of record 1.
    cli::PeaksOptions second = peaksOf(file);
    second.record = 2;
    second.threshold = 1500; // a height: only the taller line of record 2 (2000) is above it
    second.json = true;
    const CommandResult json = peaks(second);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 1u);
    EXPECT_DOUBLE_EQ(j[0]["point"].get<double>(), 307);
    EXPECT_NEAR(j[0]["ppm"].get<double>(), 5.0048828125, 1e-9);
    EXPECT_NEAR(j[0]["hz"].get<double>(), 2001.953125, 1e-6);
    EXPECT_NEAR(j[0]["height"].get<double>(), 2000, 1e-3);
    EXPECT_NEAR(j[0]["width_hz"].get<double>(), 29.296875, 1e-3);
}

// With SF1 at 0 an offset cannot be divided into ppm. The table keeps the column and puts a dash
// in it, and the JSON gives null, while the Hz values are unaffected.
TEST_F(AnalysisCommands, WithoutACarrierThereIsNoPpm) {
    const std::string file = saved("bare", TDomain::dmFrequency, 0);
    const CommandResult text = peaks(peaksOf(file));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(splitLines(text.out).at(2), ::testing::StartsWith("         -     2001.95"));
    cli::PeaksOptions o = peaksOf(file);
    o.json = true;
    const auto j = nlohmann::json::parse(peaks(o).out);
    EXPECT_TRUE(j[0]["ppm"].is_null());

    // Ranges are then in points.
    cli::IntegrateOptions i = integralsOf(file);
    // Given backwards on purpose: the output lists the range in ascending points. 304 to 310 is
    // 307 plus and minus 3, exactly the foot of the taller triangle, so the integral is its whole
    // area, 3000 x 9.765625 = 29296.875.
    i.ranges = "310:304";
    const CommandResult in = integrate(i);
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(in.out, "# record 1: 1 range\n"
                      "  from_point    to_point      integral\n"
                      "      304.00      310.00       29296.9\n");
}

TEST_F(AnalysisCommands, IntegralsOfGivenRangesScaledToATotal) {
    const std::string file = saved("s");
    cli::IntegrateOptions o = integralsOf(file);
    // Either order; each range holds one whole triangle: 1000 x 3 and 500 x 3 points of
    // 9.765625 Hz.
    o.ranges = "5.5:4.5,-3:-3.5";
    // In points, 5.5 to 4.5 ppm is about 286.7 to 327.7 and -3 to -3.5 ppm about 634.9 to 655.4,
    // so the range edges fall on zeros and cut nothing off either line.
    const CommandResult plain = integrate(o);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "# record 1: 2 ranges\n"
                         "    from_ppm      to_ppm      integral\n"
                         "      5.5000      4.5000       29296.9\n"
                         "     -3.0000     -3.5000       14648.4\n");
    // The total is shared out over the ranges in proportion: the two areas add up to 43945.3125,
    // of which the first is two thirds, hence 66.6667 and 33.3333.
    o.total = 100;
    const CommandResult scaled = integrate(o);
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(scaled.out, "# record 1: 2 ranges, scaled to a total of 100\n"
                          "    from_ppm      to_ppm      integral\n"
                          "      5.5000      4.5000       66.6667\n"
                          "     -3.0000     -3.5000       33.3333\n");
}

// No ranges are given, so the command finds the lines itself and lays a range around each.
TEST_F(AnalysisCommands, AutomaticRangesAsJson) {
    cli::IntegrateOptions o = integralsOf(saved("s"));
    o.record = 2;
    o.json = true;
    const CommandResult r = integrate(o);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 2u);
    // Without noise, as far as a Lorentzian of each line's width (3 points) holds 99%:
    // tan(0.99 pi / 2) = 63.657 half-widths either side.
    const double reach = 1.5 * 63.65674116;
    // The reach is about 95.5 points, which gives roughly 211.5 to 402.5 and 544.5 to 735.5. The
    // ranges neither meet nor run off the 1024 points, so each area is that of one whole triangle,
    // doubled because this is record 2.
    const double from[] = {307 - reach, 640 - reach}, to[] = {307 + reach, 640 + reach},
                 area[] = {2 * 29296.875, 2 * 14648.4375};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(j[k]["from_point"].get<double>(), from[k], 1e-3);
        EXPECT_NEAR(j[k]["to_point"].get<double>(), to[k], 1e-3);
        // The same point-to-ppm rule as the axis: ppm falls as the point number rises, so from_ppm
        // is the larger end.
        EXPECT_NEAR(j[k]["from_ppm"].get<double>(), (0.5 - from[k] / 1024) * 1e4 / 400, 1e-6);
        EXPECT_NEAR(j[k]["to_ppm"].get<double>(), (0.5 - to[k] / 1024) * 1e4 / 400, 1e-6);
        EXPECT_NEAR(j[k]["integral"].get<double>(), area[k], 1e-2);
    }
}

// Two tables: the first holds sets and records that both commands refuse, the second holds ranges
// and totals that only integrate takes.
TEST_F(AnalysisCommands, Refusals) {
    const std::string spectrum = saved("s");
    const std::string fid = saved("t", TDomain::dmTime);
    const std::string missing = (dir.path() / "none.sm2p").string();
    const std::string empty = saved("empty", TDomain::dmFrequency, 400, 0);
    // An empty optional means the option was not given.
    struct Case {
        std::string file;
        long long record;
        std::optional<std::string> ranges;
        std::optional<double> total;
        std::string message;
    };
    const std::vector<Case> cases = {
        {fid, 1, {}, {}, "znmr: " + fid + ": record 1 is not a spectrum; apply fft first\n"},
        {spectrum,
         3,
         {},
         {},
         "znmr: record 3 is out of range: \"" + spectrum + "\" holds 2 records\n"},
        {spectrum,
         0,
         {},
         {},
         "znmr: record 0 is out of range: \"" + spectrum + "\" holds 2 records\n"},
        {missing,
         1,
         {},
         {},
         "znmr: Cannot open file \"" + missing + "\" for reading: No such file or directory\n"},
        {empty, 1, {}, {}, "znmr: \"" + empty + "\" holds no data\n"},
    };
    // The message quotes the whole argument as typed, including a trailing comma, and not just the
    // faulty part.
    const std::string rangeHelp =
        "znmr: --ranges wants FROM:TO[,FROM:TO...] (ppm, or points when the set has no ppm "
        "axis), not \"";
    // The axis ends at point 1023, not 1024, so its low end is (0.5 - 1023 / 1024) x 25 = -12.4756
    // ppm rather than -12.5. A range partly beyond an end and one wholly beyond it get different
    // messages. From 1 to 0 ppm there are only zeros, so no factor could bring the sum to 100.
    std::vector<Case> rangeCases = {
        {spectrum, 1, "5:x", {}, rangeHelp + "5:x\"\n"},
        {spectrum, 1, "5:4,", {}, rangeHelp + "5:4,\"\n"},
        {spectrum, 1, "5", {}, rangeHelp + "5\"\n"},
        {spectrum, 1, "4:4", {}, rangeHelp + "4:4\"\n"},
        {spectrum,
         1,
         "5:4,20:4.5",
         {},
         "znmr: range 20:4.5 ppm reaches past the ends of the spectrum, 12.5 to -12.4756 ppm\n"},
        {spectrum,
         1,
         "-12:-13",
         {},
         "znmr: range -12:-13 ppm reaches past the ends of the spectrum, 12.5 to -12.4756 "
         "ppm\n"},
        {spectrum,
         1,
         "-13:-14",
         {},
         "znmr: range -13:-14 ppm lies outside the spectrum, 12.5 to -12.4756 ppm\n"},
        {spectrum, 1, "1:0", 100,
         "znmr: cannot scale the integrals to --total 100: they add up to 0\n"},
    };
    // This loop must run first, because it also fills the table that the next one goes through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        cli::PeaksOptions p = peaksOf(c.file);
        p.record = c.record;
        const CommandResult r = peaks(p);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        rangeCases.push_back(c); // integrate refuses the same sets the same way
    }
    // The cases carried over have neither ranges nor total, so for them integrate runs with
    // automatic ranges and must still give the same message as peaks.
    for (const Case& c : rangeCases) {
        SCOPED_TRACE(c.message);
        cli::IntegrateOptions o = integralsOf(c.file);
        o.record = c.record;
        o.ranges = c.ranges;
        o.total = c.total;
        const CommandResult r = integrate(o);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

// Goes through the real option parser instead of filling the option structs by hand. Record 2
// without a threshold shows both lines, and a single range scaled to a total takes all of it, here
// 10. Ranges and automatic ranges exclude each other, which CLI11 reports by throwing.
TEST_F(AnalysisCommands, CommandLine) {
    const std::string file = saved("s");
    const CommandResult r =
        parseCommandLine(cli::addAnalysisCommands, "peaks", {file, "--record", "2", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out).size(), 2u);
    const CommandResult i = parseCommandLine(cli::addAnalysisCommands, "integrate",
                                             {file, "--ranges", "5.5:4.5", "--total", "10"});
    EXPECT_EQ(i.status, 0) << i.err;
    EXPECT_THAT(i.out, ::testing::HasSubstr("      5.5000      4.5000            10\n"));
    EXPECT_THROW(parseCommandLine(cli::addAnalysisCommands, "integrate",
                                  {file, "--ranges", "5.5:4.5", "--auto"}),
                 CLI::ExcludesError);
}

// People read the tables in their own notation; the JSON and the ranges keep the point.
class AnalysisCommandsCommaLocale : public AnalysisCommands {
protected:
    // Skipping here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        if (!useCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow and
    // expect a decimal point.
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

// The comma already separates ranges, so the input has to keep the point even where the table
// prints 5,5000. In the JSON a decimal comma would not parse as one number.
TEST_F(AnalysisCommandsCommaLocale, TablesTakeTheUsersSeparator) {
    const std::string file = saved("s");
    EXPECT_EQ(splitLines(peaks(peaksOf(file)).out).at(2),
              "    5,0049     2001,95          1000    29,297");
    cli::PeaksOptions p = peaksOf(file);
    p.json = true;
    EXPECT_NEAR(nlohmann::json::parse(peaks(p).out)[0]["hz"].get<double>(), 2001.953125, 1e-6);
    cli::IntegrateOptions o = integralsOf(file);
    o.ranges = "5.5:4.5";
    EXPECT_EQ(splitLines(integrate(o).out).at(2), "      5,5000      4,5000       29296,9");
}

// A set of spectra says so in its parameter file; one of time signals keeps its three lines.
TEST_F(AnalysisCommands, SavedSpectraAreMarked) {
    // The saved path itself names the parameter text. The domain line is written only for spectra,
    // so its absence stands for a time signal.
    EXPECT_EQ(readLines(saved("s")),
              (std::vector<std::string>{"point=1024", "dw=100", "sf1=400", "domain=frequency"}));
    EXPECT_EQ(readLines(saved("t", TDomain::dmTime)),
              (std::vector<std::string>{"point=1024", "dw=100", "sf1=400"}));
}

} // namespace
} // namespace znmr::test
