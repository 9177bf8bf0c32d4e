// znmr fit: on small saved arrays of known intensities (the failures by their exact text and the
// JSON's shape), on the real inversion- and saturation-recovery sets against an independent fit
// of the same intensities, and on a simulated inversion recovery against the sample's T1.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "cli/acquire_command.h"
#include "cli/data_commands.h"
#include "cli/fit_command.h"
#include "cli_run_support.h"
#include "data/fid.h"
#include "data/integrals.h"
#include "data/processed_output.h"
#include "data/spectral_axis.h"
#include "real_data.h"
#include "relaxation_reference.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

// 256 points at DW 100 us (SW 10 kHz, 39.0625 Hz a point) and SF1 100 MHz: point p at
// 50 - 0.390625 p ppm. A triangle at point 64 (25 ppm), 3 points to half height on either side,
// whose top recovers as 1000 (1 - 2 e^(-t/0.5)); nothing at all around point 192 (-25 ppm).
constexpr double lineT1 = 0.5;
const std::vector<double> fourDelays = {0.05, 0.2, 0.8, 3};

double recovered(double t) {
    return 1000 * (1 - 2 * std::exp(-t / lineT1));
}

class FitCommand : public ::testing::Test {
protected:
    std::string saved(const std::string& name, std::vector<double> delays = fourDelays,
                      std::uint32_t records = 4, TDomain domain = TDomain::dmFrequency) {
        TFID_2D set(100, 256);
        set.setSf1(100);
        for (std::uint32_t r = 0; r < records; ++r) {
            set.add();
            TFID& fid = set.FID[r];
            const double top = recovered(fourDelays[r % fourDelays.size()]);
            for (int d = -2; d <= 2; ++d)
                fid.real.sig[static_cast<std::size_t>(64 + d)] = top * (1 - std::abs(d) / 3.0);
            fid.domain = domain;
        }
        set.arrayedDelayName = "VD";
        set.arrayedDelaysSeconds = std::move(delays);
        const std::string file = (dir.path() / (name + ".sm2p")).string();
        saveProcessedData(set, file);
        return file;
    }
    static cli::FitOptions fitOf(const std::string& file, const std::string& ranges = "27:23") {
        cli::FitOptions o;
        o.input = file;
        o.model = "inversion";
        o.ranges = ranges;
        return o;
    }
    static CommandResult fit(const cli::FitOptions& o) { return runCaught(cli::runFit, o); }
    TempDir dir;
};

TEST_F(FitCommand, BadInputIsRefusedNamingTheOptionAndTheValue) {
    const std::string file = saved("ir");
    const std::string fewDelays = saved("few", {1, 2, 3});
    const std::string none = saved("none", {});
    const std::string fids = saved("fids", fourDelays, 4, TDomain::dmTime);
    struct Case {
        const char* what;
        cli::FitOptions options;
        std::string err;
    };
    const auto with = [&](auto change, const std::string& f) {
        cli::FitOptions o = fitOf(f);
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"model", with([](auto& o) { o.model = "t1"; }, file),
         "znmr: --model wants inversion, inversion3, saturation or decay, not \"t1\"\n"},
        {"intensity", with([](auto& o) { o.intensity = "area"; }, file),
         "znmr: --intensity wants integral or height, not \"area\"\n"},
        {"ranges", with([](auto& o) { o.ranges = "26-24"; }, file),
         "znmr: --ranges wants FROM:TO[,FROM:TO...] (ppm, or points when the set has no ppm "
         "axis), not \"26-24\"\n"},
        {"delays", with([](auto& o) { o.delays = "1,2x,3,4"; }, file),
         "znmr: --delays wants V1,V2,... each 0 or more, in seconds or with a unit letter s, m, u "
         "or n, not \"1,2x,3,4\"\n"},
        {"negative delay", with([](auto& o) { o.delays = "1,-2,3,4"; }, file),
         "znmr: --delays wants V1,V2,... each 0 or more, in seconds or with a unit letter s, m, u "
         "or n, not \"1,-2,3,4\"\n"},
        {"record range", with([](auto& o) { o.recordRange = "3:2"; }, file),
         "znmr: --record-range wants K:L, records counted from 1 with K < L, not \"3:2\"\n"},
        {"record range past the set", with([](auto& o) { o.recordRange = "2:5"; }, file),
         "znmr: --record-range 2:5 is out of range: \"" + file + "\" holds 4 records\n"},
        {"delays given for other records", with([](auto& o) { o.delays = "1,2,3"; }, file),
         "znmr: --delays gives 3 delays for the 4 records fitted\n"},
        {"the set's delays", fitOf(fewDelays),
         "znmr: \"" + fewDelays +
             "\" carries 3 delays (VD) for its 4 records; give the delays with --delays\n"},
        {"no delays", fitOf(none),
         "znmr: \"" + none + "\" carries no delays for its records; give them with --delays\n"},
        {"time signals", fitOf(fids),
         "znmr: " + fids + ": record 1 is not a spectrum; apply fft first\n"},
        {"range outside", fitOf(file, "60:24"),
         "znmr: range 60:24 ppm reaches past the ends of the spectrum, 50 to -49.6094 ppm\n"},
        {"too few records",
         with(
             [](auto& o) {
                 o.model = "inversion3";
                 o.recordRange = "2:4";
             },
             file),
         "znmr: --model inversion3 fits 3 parameters and needs more records than that; 3 "
         "records are fitted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult r = fit(c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Every range is given, the failed one too; the status says that one failed.
TEST_F(FitCommand, AFailedRangeIsReportedBesideTheOthers) {
    cli::FitOptions o = fitOf(saved("ir"), "27:23,-24:-26");
    const CommandResult text = fit(o);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "znmr: range -24:-26 ppm: the fit failed: the intensities are all 0 or "
                        "not finite\n");
    const std::vector<std::string> lines = splitLines(text.out);
    ASSERT_EQ(lines.size(), 4u) << text.out;
    EXPECT_EQ(lines[0], "# inversion: M0 (1 - 2 exp(-t/T1)) over 4 records; delays (s) from VD: "
                        "0.05 0.2 0.8 3");
    EXPECT_EQ(lines[1], "    from_ppm      to_ppm         T1_s        +-_s           M0          "
                        "+-         rms");
    // T1 0.5 s from exact intensities (in single precision, as the data file keeps them).
    EXPECT_THAT(lines[2], ::testing::StartsWith("     27.0000     23.0000          0.5 "));
    EXPECT_EQ(lines[3], "    -24.0000    -26.0000  failed: the intensities are all 0 or not "
                        "finite");

    o.json = true;
    o.model = "inversion3";
    const CommandResult json = fit(o);
    EXPECT_EQ(json.status, 1);
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["model"], "inversion3");
    EXPECT_EQ(j["intensity"], "integral");
    EXPECT_EQ(j["delays"], nlohmann::json(fourDelays));
    ASSERT_EQ(j["fits"].size(), 2u);
    const auto& good = j["fits"][0];
    // The triangle's area is 3 points of its height, 39.0625 Hz each.
    const double area = 3 * 39.0625;
    // The data file holds single-precision floats: the fit is exact to their rounding.
    const double m0 = 1000 * area;
    EXPECT_NEAR(good["T"].get<double>(), lineT1, 1e-6 * lineT1);
    EXPECT_NEAR(good["M0"].get<double>(), m0, 1e-6 * m0);
    EXPECT_NEAR(good["A"].get<double>(), 2, 1e-6);
    EXPECT_TRUE(good["failure"].is_null());
    for (const char* key : {"M0_error", "rms"})
        EXPECT_LT(good[key].get<double>(), 1e-6 * m0) << key;
    for (const char* key : {"T_error", "A_error"})
        EXPECT_LT(good[key].get<double>(), 1e-6) << key;
    ASSERT_EQ(good["intensities"].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(good["intensities"][k].get<double>(), recovered(fourDelays[k]) * area,
                    1e-7 * m0);
    EXPECT_NEAR(good["from_ppm"].get<double>(), 27, 1e-9);
    EXPECT_NEAR(good["to_ppm"].get<double>(), 23, 1e-9);
    const auto& bad = j["fits"][1];
    EXPECT_EQ(bad["failure"], "the intensities are all 0 or not finite");
    for (const char* key : {"T", "T_error", "M0", "M0_error", "A", "A_error", "rms"})
        EXPECT_TRUE(bad[key].is_null()) << key;

    // A is null for a model that does not fit it; --delays and --record-range choose.
    o.model = "inversion";
    o.delays = "200m,800m,3s";
    o.recordRange = "2:4";
    o.ranges = "27:23";
    o.intensity = "height";
    const auto three = nlohmann::json::parse(fit(o).out);
    EXPECT_EQ(three["delays"], nlohmann::json({0.2, 0.8, 3.0}));
    EXPECT_TRUE(three["fits"][0]["A"].is_null());
    EXPECT_NEAR(three["fits"][0]["T"].get<double>(), lineT1, 1e-6 * lineT1);
    EXPECT_NEAR(three["fits"][0]["M0"].get<double>(), 1000, 1e-6 * 1000);
}

TEST_F(FitCommand, ThePlotIsAPicture) {
    cli::FitOptions o = fitOf(saved("ir"), "27:23,-24:-26");
    o.plot = (dir.path() / "fit.png").string();
    EXPECT_EQ(fit(o).status, 1);
    const std::string png = readFileBytes(*o.plot);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    o.plot = (dir.path() / "no-such-folder" / "fit.png").string();
    const CommandResult r = fit(o);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::EndsWith("znmr: Cannot write \"" + *o.plot + "\"\n"));
}

// ------------------------------------------------------------------------- measured sets

// The integrals of the saved spectra, the same ranges, fitted here independently.
void expectIndependentFit(const std::string& file, const nlohmann::json& j, RelaxationModel model,
                          double tolerance) {
    TFID_2D set(0, 0);
    cli::readDataSet(set, file);
    const std::vector<double> delays = j["delays"].get<std::vector<double>>();
    ASSERT_EQ(delays.size(), set.length_2D());
    for (const auto& f : j["fits"]) {
        SCOPED_TRACE(f["from_ppm"].dump() + " to " + f["to_ppm"].dump() + " ppm");
        ASSERT_TRUE(f["failure"].is_null()) << f["failure"];
        const PointRange range =
            pointRangeOfPpm(set, f["from_ppm"].get<double>(), f["to_ppm"].get<double>());
        std::vector<double> y;
        for (std::uint32_t k = 0; k < set.length_2D(); ++k)
            y.push_back(integrate(set, k, range));
        const Reference ref = independentFit(model, delays, y);
        EXPECT_NEAR(f["T"].get<double>(), ref.T, tolerance * ref.T);
        EXPECT_NEAR(f["M0"].get<double>(), ref.M0, tolerance * std::fabs(ref.M0));
    }
}

std::string processedImport(const TempDir& dir, const std::string& kind, const std::string& folder,
                            const std::vector<std::string>& steps) {
    const std::string raw = (dir.path() / "raw.sm2p").string();
    const std::string out = (dir.path() / "out.sm2p").string();
    std::ostringstream log, err;
    EXPECT_EQ(cli::runImport(kind, realDataSet(folder).string(), raw, log, err), 0) << err.str();
    EXPECT_EQ(cli::runProcess(raw, out, steps, log, err), 0) << err.str();
    return out;
}

// vdlist 10 s ... 0.01 s. The records keep their signs (no automatic phase): the water line is
// positive in the first, fully relaxed record and inverted in the last.
TEST(RealArrays, InversionRecoveryT1PerLine) {
    SKIP_WITHOUT_REAL_DATA("bruker-ir-pseudo2d");
    TempDir dir;
    const std::string file =
        processedImport(dir, "bruker", "bruker-ir-pseudo2d", {"grpdly", "fft"});
    cli::FitOptions o;
    o.input = file;
    o.model = "inversion";
    o.ranges = "3.52:3.40,4.40:4.30,1.40:1.00";
    o.json = true;
    const CommandResult r = runCaught(cli::runFit, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["delays"], nlohmann::json({10.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.5, 0.25, 0.1, 0.01}));
    const auto& water = j["fits"][0]["intensities"];
    EXPECT_GT(water[0].get<double>(), 0);
    EXPECT_LT(water[9].get<double>(), -0.8 * water[0].get<double>());
    for (const auto& f : j["fits"]) {
        EXPECT_GT(f["T"].get<double>(), 0.5);
        EXPECT_LT(f["T"].get<double>(), 3);
    }
    expectIndependentFit(file, j, RelaxationModel::inversion, 0.01);
}

// tau_recovery 0.001 ... 5 s, in seconds in the procpar.
TEST(RealArrays, SaturationRecoveryOf87Rb) {
    SKIP_WITHOUT_REAL_DATA("varian-satrec-arrayed");
    TempDir dir;
    const std::string file =
        processedImport(dir, "vnmr", "varian-satrec-arrayed", {"fft", "phase0=549.8"});
    cli::FitOptions o;
    o.input = file;
    o.model = "saturation";
    o.ranges = "160:100";
    o.json = true;
    const CommandResult r = runCaught(cli::runFit, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["delays"].size(), 12u);
    EXPECT_DOUBLE_EQ(j["delays"][0].get<double>(), 0.001);
    EXPECT_DOUBLE_EQ(j["delays"][11].get<double>(), 5);
    expectIndependentFit(file, j, RelaxationModel::saturation, 0.02);
}

// The simulated sample (examples/sample.ini) has T1 0.15 s; the delays come from the "Array(s):"
// line of the saved data set, in microseconds. With the sample's noise and the default seed the
// fit gives 0.1493 s.
TEST(SimulatedArray, InversionRecoveryGivesBackTheSamplesT1) {
    TempDir dir;
    cli::AcquireOptions a;
    a.program = examples + "inversion-recovery.ppg";
    a.sampleFile = examples + "sample.ini";
    a.dataset = (dir.path() / "ir").string();
    a.backend = "simulator";
    a.virtualTime = true;
    a.arrays = {"VD=10m,30m,60m,100m,150m,250m,400m,700m,1s"};
    a.output = (dir.path() / "fids.sm2p").string();
    const CommandResult acquired = runCaught(cli::runAcquire, a);
    ASSERT_EQ(acquired.status, 0) << acquired.err;
    // The set saved alone carries them too, as its delays= line.
    TFID_2D fids(0, 0);
    fids.Readsm2pFile(a.output);
    EXPECT_EQ(fids.arrayedDelayName, "VD");
    EXPECT_EQ(fids.arrayedDelaysSeconds.size(), 9u);

    const std::string raw = (dir.path() / "ir" / "ir.sm2p").string();
    const std::string out = (dir.path() / "spectra.sm2p").string();
    std::ostringstream log, err;
    ASSERT_EQ(cli::runProcess(raw, out, {"fft"}, log, err), 0) << err.str();
    cli::FitOptions o;
    o.input = out;
    o.model = "inversion";
    o.ranges = "20:0";
    o.json = true;
    const CommandResult r = runCaught(cli::runFit, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    const std::vector<double> delays = {0.01, 0.03, 0.06, 0.1, 0.15, 0.25, 0.4, 0.7, 1.0};
    // Microseconds divided by 1e6: each the double nearest the decimal.
    EXPECT_EQ(j["delays"], nlohmann::json(delays));
    EXPECT_NEAR(j["fits"][0]["T"].get<double>(), 0.15, 0.01 * 0.15);
}

// Hahn echoes of the same sample (T2 0.05 s): the echo of an arrayed TAU comes at 2 TAU, which
// --delays gives, so that the decay fits T2 itself.
TEST(SimulatedArray, SpinEchoDecayGivesBackTheSamplesT2) {
    TempDir dir;
    cli::AcquireOptions a;
    a.program = examples + "spin-echo.ppg";
    a.sampleFile = examples + "sample.ini";
    a.dataset = (dir.path() / "se").string();
    a.backend = "simulator";
    a.virtualTime = true;
    a.arrays = {"TAU=1m,5m,10m,20m,40m,60m"};
    const CommandResult acquired = runCaught(cli::runAcquire, a);
    ASSERT_EQ(acquired.status, 0) << acquired.err;

    const std::string out = (dir.path() / "spectra.sm2p").string();
    std::ostringstream log, err;
    ASSERT_EQ(cli::runProcess((dir.path() / "se" / "se.sm2p").string(), out, {"fft"}, log, err), 0)
        << err.str();
    cli::FitOptions o;
    o.input = out;
    o.model = "decay";
    o.ranges = "20:0";
    o.delays = "2m,10m,20m,40m,80m,120m";
    o.json = true;
    const CommandResult r = runCaught(cli::runFit, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j["fits"][0]["T"].get<double>(), 0.05, 0.01 * 0.05);
}

} // namespace
} // namespace znmr::test
