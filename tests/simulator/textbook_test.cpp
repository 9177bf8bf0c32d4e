// Textbook NMR on the virtual spectrometer, through the whole acquisition path (znmr acquire:
// compile, transfer, run control, reception, the data set) in virtual time: nutation, inversion
// recovery, the spin echo, a phase cycle against a receiver offset and a two-line spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/acquire_command.h"
#include "cli_run_support.h"
#include "data/fid.h"
#include "ppg_fixture.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using Complex = std::complex<double>;

std::string examplesFile(const std::string& name) {
    std::ifstream in(std::string(ZNMR_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Complex> points(const TFID& record) {
    std::vector<Complex> z;
    for (std::uint32_t j = 0; j < record.AL(); ++j)
        z.emplace_back(record.real.sig[j], record.imag.sig[j]);
    return z;
}

class Textbook : public ::testing::Test {
protected:
    Textbook() { dir.write("spectrometer.gates", examplesFile("spectrometer.gates")); }

    // A sample file beside the gates; `spins` are [SpinN] bodies, `probe` extra [Probe] keys.
    std::string sample(const std::string& probe, const std::vector<std::string>& spins) const {
        std::string text = "[Probe]\nGates=spectrometer.gates\n" + probe;
        for (std::size_t k = 0; k < spins.size(); ++k)
            text += "[Spin" + std::to_string(k + 1) + "]\n" + spins[k];
        return dir.write("sample.ini", text).string();
    }

    std::string program(const std::string& name, const std::vector<std::string>& text) const {
        return dir.write(name, lines(text)).string();
    }

    // Runs the program and reads back its records.
    std::vector<std::vector<Complex>> acquire(const std::string& ppg, const std::string& sampleFile,
                                              const std::vector<std::string>& arrays = {},
                                              const std::vector<std::string>& sets = {}) const {
        cli::AcquireOptions o;
        o.program = ppg;
        o.output = (dir.path() / "fid.sm2p").string();
        o.backend = "simulator";
        o.virtualTime = true;
        o.sampleFile = sampleFile;
        o.arrays = arrays;
        o.sets = sets;
        const CommandResult run = runCaught(cli::runAcquire, o);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        TFID_2D set(1, 1);
        set.Readsm2pFile(o.output);
        set.Readsm2dFile(o.output);
        std::vector<std::vector<Complex>> records;
        for (std::uint32_t k = 0; k < set.length_2D(); ++k)
            records.push_back(points(set.FID[k]));
        return records;
    }

    TempDir dir;
};

// The flip angle follows the pulse length at a fixed amplitude (A90 = 80 % makes 5 us a 90°
// pulse with the built-in nutation rate): the signal peaks at 90° and vanishes at 180°. On
// resonance: 1 kHz off, a rectangular 180° pulse at 50 kHz nutation leaves sin 2θ ≈ 4 % of the
// magnetisation transverse (θ the tilt of the effective field).
TEST_F(Textbook, SignalIsLargestAtNinetyDegreesAndNulledAtOneEighty) {
    const std::string sampleFile = sample("", {"Offset=0\nT1=0.15\nT2=0.05\nLinewidth=50\n"});
    const std::string ppg =
        program("nutation.ppg",
                {"uses = spectrometer.gates;", "TIME P = 1u;", "AMP A90 = 80;", "AUX PD = 1s;",
                 "AUX NA = 1;", "AUX AL = 256;", "AUX DW = 10u;", "start", "init",
                 "pulse(P; TX, BLANK, AMP1(A90), PH1(0))", "delay(20u)", "pulse(1u; RX)", "relax"});
    const auto records = acquire(ppg, sampleFile, {"P=1u:1u:12"});
    ASSERT_EQ(records.size(), 12u);
    std::vector<double> first;
    for (const auto& z : records)
        first.push_back(std::abs(z[0]));
    const auto largest = std::max_element(first.begin(), first.end());
    EXPECT_EQ(largest - first.begin(), 4) << "the 5 us pulse";
    EXPECT_LT(first[9], 0.02 * *largest) << "the 10 us pulse";
    EXPECT_GT(first[1], 0.5 * *largest);
}

// Inversion recovery on a sample of T1 = 0.2 s: the recovered signal changes sign where
// 1 − 2·exp(−VD/T1) does, at T1·ln 2.
TEST_F(Textbook, InversionRecoveryCrossesZeroAtT1LnTwo) {
    const double t1 = 0.2;
    const std::string sampleFile = sample("", {"Offset=500\nT1=0.2\nT2=0.05\nLinewidth=20\n"});
    const std::string ppg = std::string(ZNMR_SOURCE_DIR) + "/examples/inversion-recovery.ppg";
    // VD from 100 ms to 180 ms in 10 ms steps; PD 5 s is 25 T1.
    const auto records = acquire(ppg, sampleFile, {"VD=100m:10m:9"});
    ASSERT_EQ(records.size(), 9u);
    // The sign of each record against the fully recovered phase (the last one).
    const Complex reference = records.back()[0] / std::abs(records.back()[0]);
    std::vector<double> signedAmplitude;
    for (const auto& z : records)
        signedAmplitude.push_back((z[0] * std::conj(reference)).real());
    double crossing = -1;
    for (std::size_t k = 1; k < signedAmplitude.size(); ++k) {
        if (signedAmplitude[k - 1] < 0 && signedAmplitude[k] >= 0) {
            const double a = signedAmplitude[k - 1], b = signedAmplitude[k];
            crossing = 0.100 + 0.010 * (static_cast<double>(k - 1) + a / (a - b));
        }
    }
    EXPECT_NEAR(crossing, t1 * std::numbers::ln2, 0.02 * t1 * std::numbers::ln2);
    EXPECT_LT(signedAmplitude.front(), 0);
}

// 90 − τ − 180 − acquisition from τ/2 after the 180: on a broad line (T2* ≈ 0.3 ms) the
// magnitude peaks τ/2 into the acquisition, 2τ after the 90° pulse.
TEST_F(Textbook, SpinEchoPeaksAtTwoTau) {
    const std::string sampleFile =
        sample("Isochromats=101\n", {"Offset=0\nT1=0.1\nT2=0.05\nLinewidth=1000\n"});
    const std::string ppg = program(
        "echo.ppg",
        {"uses = spectrometer.gates;", "TIME T90 = 5u;", "TIME T180 = 10u;", "TIME TAU = 2m;",
         "TIME HALF = 1m;", "AMP A90 = 80;", "AUX PD = 1s;", "AUX NA = 1;", "AUX AL = 400;",
         "AUX DW = 5u;", "start", "init", "pulse(T90; TX, BLANK, AMP1(A90), PH1(0))", "delay(TAU)",
         "pulse(T180; TX, BLANK, AMP1(A90), PH1(90))", "delay(HALF)", "pulse(1u; RX)", "relax"});
    const auto records = acquire(ppg, sampleFile);
    ASSERT_EQ(records.size(), 1u);
    const auto& z = records[0];
    std::size_t peak = 0;
    for (std::size_t j = 0; j < z.size(); ++j)
        if (std::abs(z[j]) > std::abs(z[peak]))
            peak = j;
    // The 90's centre lies 2.5 us into it, the 180's 2010 us later; the echo as far again after
    // the 180's, 2007.5 us. The acquisition starts 1005 us after the 180's centre: the echo is
    // 1002.5 us into it, and the receiver's 135-tap filter delays what it passes by 67 of its
    // 0.25 us input samples, 16.75 us.
    EXPECT_NEAR(static_cast<double>(peak) * 5.0, 1002.5 + 16.75, 5.0);
    EXPECT_GT(std::abs(z[peak]), 10 * std::abs(z[0]));
}

// A receiver offset shows in a single scan; the four-step cycle of phase-cycle.ppg, pulse and
// receiver phases stepping together, adds the signal four times and cancels the offset.
TEST_F(Textbook, FourStepPhaseCycleCancelsTheReceiverOffset) {
    const std::string sampleFile = sample("Noise=1\nDCOffsetReal=400\nDCOffsetImag=-250\n",
                                          {"Offset=800\nT1=0.1\nT2=0.0005\nLinewidth=0\n"});
    auto withScans = [&](int na) {
        return program("cycle" + std::to_string(na) + ".ppg",
                       {"uses = spectrometer.gates;", "TIME T90 = 5u;", "AMP A90 = 80;",
                        "PHASELIST PH0 = (CH1; X, Y, -X, -Y);", "ACQPHASE = X, Y, -X, -Y;",
                        "AUX PD = 1s;", "AUX NA = " + std::to_string(na) + ";", "AUX AL = 1024;",
                        "AUX DW = 10u;", "start", "init", "pulse(T90; TX, BLANK, AMP1(A90), PH0)",
                        "delay(20u)", "pulse(1u; RX)", "relax"});
    };
    // After 8 ms the FID (T2 0.5 ms) is gone and the tail is the offset alone.
    auto tailMean = [](const std::vector<Complex>& z) {
        Complex sum = 0;
        for (std::size_t j = 800; j < z.size(); ++j)
            sum += z[j];
        return sum / static_cast<double>(z.size() - 800);
    };
    const auto single = acquire(withScans(1), sampleFile)[0];
    const auto cycled = acquire(withScans(4), sampleFile)[0];
    EXPECT_NEAR(tailMean(single).real(), 400, 20);
    EXPECT_NEAR(tailMean(single).imag(), -250, 20);
    EXPECT_LT(std::abs(tailMean(cycled)), 5.0);
    // The signal adds: four scans give four times the first point (less the single scan's
    // offset).
    EXPECT_NEAR(std::abs(cycled[0]), 4 * std::abs(single[0] - tailMean(single)),
                0.02 * std::abs(cycled[0]));
}

// Two spins, two lines: the spectrum (a direct DFT of the FID) peaks at each spin's offset.
TEST_F(Textbook, TwoSpinsGiveTwoLinesAtTheirOffsets) {
    const std::string sampleFile =
        sample("", {"Offset=1500\nT1=0.1\nT2=0.02\nLinewidth=30\nAmplitude=1\n",
                    "Offset=-2500\nT1=0.1\nT2=0.02\nLinewidth=30\nAmplitude=0.6\n"});
    const std::string ppg = std::string(ZNMR_SOURCE_DIR) + "/examples/single-pulse.ppg";
    const auto z = acquire(ppg, sampleFile)[0];
    const double dw = 5e-6;
    auto power = [&](double f) {
        Complex sum = 0;
        for (std::size_t j = 0; j < z.size(); ++j)
            sum += z[j] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(j) * dw);
        return std::abs(sum);
    };
    // Local maxima of the spectrum on a 25 Hz grid over ±5 kHz, the two tallest.
    std::vector<std::pair<double, double>> peaks; // height, frequency
    double before = power(-5025), here = power(-5000);
    for (double f = -5000; f <= 5000; f += 25) {
        const double after = power(f + 25);
        if (here > before && here >= after)
            peaks.emplace_back(here, f);
        before = here;
        here = after;
    }
    std::sort(peaks.rbegin(), peaks.rend());
    ASSERT_GE(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].second, 1500, 25);
    EXPECT_NEAR(peaks[1].second, -2500, 25);
    EXPECT_NEAR(peaks[1].first / peaks[0].first, 0.6, 0.06);
}

} // namespace
} // namespace znmr::test
