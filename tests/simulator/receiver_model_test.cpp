// The receiver model: blocks against the analytic signal, the acquisition phase and a DC offset
// cancelled by a phase cycle, the wire format and its saturation, the FIR coefficients the
// host sends and their response, the noise and its statistics, and the reuse of waveforms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "link/digital_filter.h"
#include "simulator/receiver_model.h"

namespace znmr::test {
namespace {

using link::TDigitalFilter;
using sim::ReceiverModel;
using sim::ReceiverSettings;
using sim::SampleDescription;
using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;

// Joins four bytes, most significant first, into one signed count. The cast to unsigned char
// matters where char is signed: a byte of 0xFF would otherwise widen to -1 and its sign bits would
// overwrite the bytes already shifted in. The caller must leave four bytes from the given position
// on, as decode does.
std::int32_t wordAt(const std::string& block, std::size_t byte) {
    std::uint32_t u = 0;
    for (std::size_t b = 0; b < 4; ++b)
        u = (u << 8) | static_cast<unsigned char>(block[byte + b]);
    // The conversion reads the bits as two's complement, so FF FF FF FF becomes -1.
    return static_cast<std::int32_t>(u);
}

// Eight bytes a point, the real word before the imaginary one. A tail shorter than eight bytes is
// dropped without complaint, so tests that care about the block's length compare the number of
// points as well.
std::vector<Complex> decode(const std::string& block) {
    std::vector<Complex> points;
    for (std::size_t p = 0; p + 8 <= block.size(); p += 8)
        points.emplace_back(wordAt(block, p), wordAt(block, p + 4));
    return points;
}

SampleDescription quietSample() {
    SampleDescription s;
    // Without noise the seed given to the model has no effect, and blocks can be compared count by
    // count.
    s.noise = 0;
    s.gain = 20000;
    return s;
}

ReceiverSettings settingsOf(std::uint32_t al, std::uint32_t dwCount) {
    ReceiverSettings r;
    r.al = al;
    r.dwCount = dwCount;
    return r;
}

// The host's filter as it sends it.
ReceiverSettings filtered(ReceiverSettings r, float cutoff) {
    TDigitalFilter design;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(design.setCutOff(cutoff));
    r.filter = 1;
    r.coefficients = design.HexCoeffArray();
    return r;
}

// Population form, dividing by the number of values. Subtracting the mean keeps a constant offset
// out of the spread. The vector must not be empty, or the mean is 0/0.
double standardDeviation(const std::vector<double>& x) {
    double mean = 0;
    for (const double v : x)
        mean += v;
    mean /= static_cast<double>(x.size());
    double squares = 0;
    for (const double v : x)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(x.size()));
}

// Each isochromat contributes gain times its transverse value, decaying with its own T2 and
// turning at its own offset, and the block holds their sum.
TEST(ReceiverModelTest, BlockIsTheAnalyticSignal) {
    // Longer than the re-anchoring stretch, so the recurrence is checked across it.
    const std::uint32_t al = 3000;
    const double dw = 10e-6; // dwCount 400
    const std::vector<double> offsets{1000, -2345.5}, t2{0.01, 0.05};
    const std::vector<Complex> m{{0.3, -0.8}, {-0.1, 0.25}};
    ReceiverModel rx(quietSample(), settingsOf(al, 400), offsets, t2, 1);
    rx.addScan(m, 0);
    const auto points = decode(rx.takeBlock());
    ASSERT_EQ(points.size(), al);
    for (std::size_t j = 0; j < al; ++j) {
        const double t = static_cast<double>(j) * dw;
        Complex expected;
        for (std::size_t k = 0; k < m.size(); ++k)
            expected += 20000.0 * m[k] * std::exp(Complex(-t / t2[k], 2 * kPi * offsets[k] * t));
        // Rounding to whole counts costs at most half a count, and the extra 1e-6 leaves room for
        // floating-point error in the recurrence.
        ASSERT_NEAR(points[j].real(), expected.real(), 0.5 + 1e-6) << j;
        ASSERT_NEAR(points[j].imag(), expected.imag(), 0.5 + 1e-6) << j;
    }
}

TEST(ReceiverModelTest, AcquisitionPhaseTurnsByMinus90DegreesACode) {
    const Complex m{0.6, 0.2};
    // The gain of 20000 makes m 12000 + 4000i, and each code multiplies by -i once more: code 1
    // gives 4000 - 12000i. The offset is zero and the first point lies at t = 0, where nothing has
    // decayed, so the values compare exactly.
    const Complex expected[] = {{12000, 4000}, {4000, -12000}, {-12000, -4000}, {-4000, 12000}};
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        ReceiverModel rx(quietSample(), settingsOf(4, 40), {0.0}, {1.0}, 1);
        rx.addScan({m}, code);
        EXPECT_EQ(decode(rx.takeBlock())[0], expected[code]);
    }
}

TEST(ReceiverModelTest, PhaseCycleCancelsTheDcOffset) {
    SampleDescription sample = quietSample();
    sample.dcOffsetReal = 40;
    sample.dcOffsetImag = -7;
    ReceiverModel rx(sample, settingsOf(16, 40), {500.0}, {1.0}, 1);
    // A zero transverse value leaves the DC offset as the only signal.
    const std::vector<Complex> none{Complex()};

    rx.addScan(none, 0);
    EXPECT_EQ(rx.scansInBlock(), 1u);
    for (const Complex& p : decode(rx.takeBlock()))
        EXPECT_EQ(p, Complex(40, -7));
    // Taking the block also resets the scan count, so the next addScan starts a new sum.
    EXPECT_EQ(rx.scansInBlock(), 0u);

    rx.addScan(none, 1);
    // The acquisition phase turns the offset like the signal: (40 - 7i) times -i is -7 - 40i. It
    // is constant over the block, so one point can stand for the rest.
    EXPECT_EQ(decode(rx.takeBlock())[5], Complex(-7, -40));

    // Codes 0 to 3 add 40 - 7i, -7 - 40i, -40 + 7i and 7 + 40i, which sum to exactly zero. This
    // also needs the sum to have started from nothing after the previous block was taken.
    for (int code = 0; code < 4; ++code)
        rx.addScan(none, code);
    EXPECT_EQ(rx.scansInBlock(), 4u);
    for (const Complex& p : decode(rx.takeBlock()))
        EXPECT_EQ(p, Complex());
}

TEST(ReceiverModelTest, WireFormatIsBigEndianAndSaturates) {
    struct Case {
        double real, imag;
        std::string bytes;
    };
    // The explicit length of 8 keeps the zero bytes, at which a plain C string would end. The
    // values cover negative numbers, byte order, clamping to the 32-bit limits (3e9 becomes 7F FF
    // FF FF) and rounding to nearest: -0.6 becomes -1, where truncation would give 0.
    const Case cases[] = {
        {-1, 2, std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x02", 8)},
        {0x12345678, -0x12345678, std::string("\x12\x34\x56\x78\xED\xCB\xA9\x88", 8)},
        {3e9, -3e9, std::string("\x7F\xFF\xFF\xFF\x80\x00\x00\x00", 8)},
        {0.4, -0.6, std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.real);
        SampleDescription sample = quietSample();
        sample.dcOffsetReal = c.real;
        sample.dcOffsetImag = c.imag;
        // With no isochromats the DC offset alone sets the counts, so a chosen value goes straight
        // to the wire.
        ReceiverModel rx(sample, settingsOf(2, 40), {}, {}, 1);
        rx.addScan({}, 0);
        // Two points of a constant signal, hence the same eight bytes twice.
        EXPECT_EQ(rx.takeBlock(), c.bytes + c.bytes);
    }
}

TEST(ReceiverModelTest, BlockWithoutScansIsZeros) {
    SampleDescription sample; // with noise and a DC offset
    sample.dcOffsetReal = 10;
    ReceiverModel rx(sample, settingsOf(5, 40), {0.0}, {1.0}, 1);
    // Noise and offset come in with scans, so none of either appears here. Five points of eight
    // bytes make 40.
    EXPECT_EQ(rx.takeBlock(), std::string(40, '\0'));
}

TEST(ReceiverModelTest, WrongIsochromatCountIsRefused) {
    ReceiverModel rx(quietSample(), settingsOf(5, 40), {0.0, 1.0}, {1.0, 1.0}, 1);
    // One transverse value for two isochromats is refused, and so is a constructor call whose
    // offsets and T2 values differ in number.
    EXPECT_THROW(rx.addScan({Complex(1, 0)}, 0), std::invalid_argument);
    EXPECT_THROW(ReceiverModel(quietSample(), settingsOf(5, 40), {0.0}, {}, 1),
                 std::invalid_argument);
}

TEST(FilterTest, TapsAreTwelveBitTwosComplementWords) {
    struct Case {
        const char* text;
        std::vector<double> words; // over 511
    };
    // Three hex digits make a tap, in either case: FE9 is 4073, and 4073 - 4096 = -23. Text of
    // another length or with a character that is no hex digit gives no taps at all. \" 12\" and
    // \"-12\" have the right length but would slip through a lenient number parser.
    const Case cases[] = {
        {"000", {0}},
        {"1FF", {511}},
        {"FE9", {-23}},
        {"fe9", {-23}},
        {"7FF800", {2047, -2048}},
        {"FFF001", {-1, 1}},
        {"", {}},
        {"12", {}},
        {"1234", {}},
        {"12G", {}},
        {" 12", {}},
        {"-12", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<double> expected;
        for (const double w : c.words)
            expected.push_back(w / sim::kFilterCoefficientScale);
        EXPECT_EQ(sim::filterTaps(c.text), expected);
    }
}

TEST(FilterTest, HostDesignReadsBackAsItsQuantisedTaps) {
    TDigitalFilter design;
    ASSERT_TRUE(design.setCutOff(0.1f));
    const auto taps = sim::filterTaps(design.HexCoeffArray());
    // Fatal, because the loop below indexes taps up to the design's own count.
    ASSERT_EQ(taps.size(), design.Taps());
    for (int k = 0; k < design.Taps(); ++k)
        EXPECT_DOUBLE_EQ(taps[static_cast<std::size_t>(k)], design.truncatedCoeff(k)) << k;
}

TEST(FilterTest, HostDesignPassesBelowItsCutoffAndStopsAbove) {
    for (const float cutoff : {0.05f, 0.1f, 0.25f}) {
        SCOPED_TRACE(cutoff);
        TDigitalFilter design;
        ASSERT_TRUE(design.setCutOff(cutoff));
        const auto taps = sim::filterTaps(design.HexCoeffArray());
        // The cutoff is a fraction of the receiver's input rate, so the product is the edge in Hz.
        // At the edge itself the amplitude is down to one half.
        const double edge = cutoff * sim::kReceiverInputRateHz;
        EXPECT_NEAR(std::abs(sim::filterResponse(taps, 0)), 1.0, 0.03);
        EXPECT_NEAR(std::abs(sim::filterResponse(taps, 0.5 * edge)), 1.0, 0.03);
        EXPECT_NEAR(std::abs(sim::filterResponse(taps, edge)), 0.5, 0.05);
        EXPECT_LT(std::abs(sim::filterResponse(taps, edge + 200e3)), 0.01);
        EXPECT_LT(std::abs(sim::filterResponse(taps, 1.9e6)), 0.01);
        // The fixed gain and the host's 0.003125 cancel.
        EXPECT_NEAR(std::abs(sim::filterResponse(taps, 0)) * sim::kFilterGain * 0.003125, 1.0,
                    0.03);
    }
    // The response of a delay: a quarter turn at a quarter of the input rate.
    const auto delay = sim::filterResponse({0, 1}, sim::kReceiverInputRateHz / 4);
    // At a quarter of the input rate, one sample of delay is exp(-iπ/2) = -i. The sign fixes the
    // direction of the filter's phase, which magnitudes alone would not show.
    EXPECT_NEAR(delay.real(), 0.0, 1e-12);
    EXPECT_NEAR(delay.imag(), -1.0, 1e-12);
}

TEST(ReceiverModelTest, FilterActsOnEachIsochromatAndOnTheDcOffset) {
    SampleDescription sample = quietSample();
    sample.dcOffsetReal = 10;
    const auto settings = filtered(settingsOf(8, 40), 0.05f); // 200 kHz cutoff at 1 µs dwell
    ReceiverModel dc(sample, settings, {}, {}, 1);
    dc.addScan({}, 0);
    // The filter raises 10 counts to about 3200, and 0.003125 brings them back. The margin of 0.3
    // is the 3 % allowed for the passband.
    EXPECT_NEAR(decode(dc.takeBlock())[3].real() * 0.003125, 10.0, 0.3);

    // One line well inside the passband and one at twice the cutoff. Each scan below excites just
    // one of them, so each block shows the response at a single offset.
    const std::vector<double> offsets{1000, 400e3};
    ReceiverModel lines(quietSample(), settings, offsets, {1.0, 1.0}, 1);
    lines.addScan({Complex(1, 0), Complex(0, 0)}, 0);
    EXPECT_NEAR(std::abs(decode(lines.takeBlock())[0]) * 0.003125, 20000.0, 600.0);
    lines.addScan({Complex(0, 0), Complex(1, 0)}, 0);
    // At most 1 % of the 20000 counts an unfiltered line would give, the same stopband limit as in
    // the response test.
    EXPECT_LT(std::abs(decode(lines.takeBlock())[0]) * 0.003125, 200.0);
}

TEST(ReceiverModelTest, NoiseHasTheExpectedSpread) {
    SampleDescription sample = sim::defaultSample();
    sample.noise = 30;
    struct Case {
        ReceiverSettings settings;
        std::uint32_t scans;
        double expected;
    };
    // Only the coefficients are used here, so the point count of 1 is arbitrary.
    const auto taps = sim::filterTaps(filtered(settingsOf(1, 40), 0.1f).coefficients);
    double squares = 0;
    for (const double t : taps)
        squares += t * t;
    // Independent noise adds in squares: four scans double the spread from 30 to 60. Through the
    // filter the variance scales with the sum of the squared taps, and the spread also takes the
    // fixed gain of 320, which is 1/0.003125.
    const Case cases[] = {
        {settingsOf(16384, 40), 1, 30.0},
        {settingsOf(16384, 40), 4, 60.0},
        {filtered(settingsOf(16384, 40), 0.1f), 1, 30.0 * 320.0 * std::sqrt(squares)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ReceiverModel rx(sample, c.settings, {1000.0}, {0.05}, 7);
        for (std::uint32_t s = 0; s < c.scans; ++s)
            rx.addScan({Complex()}, static_cast<int>(s));
        const auto points = decode(rx.takeBlock());
        std::vector<double> re, im;
        for (const Complex& p : points) {
            re.push_back(p.real());
            im.push_back(p.imag());
        }
        // For 16384 independent points the spread is known to about 0.6 %, so 5 % is a wide
        // margin, and the fixed seed makes the outcome repeatable.
        EXPECT_NEAR(standardDeviation(re), c.expected, 0.05 * c.expected);
        EXPECT_NEAR(standardDeviation(im), c.expected, 0.05 * c.expected);
    }
}

TEST(ReceiverModelTest, NoiseFollowsTheSeed) {
    const auto blockWith = [](std::uint32_t seed) {
        ReceiverModel rx(sim::defaultSample(), settingsOf(256, 40), {0.0}, {1.0}, seed);
        rx.addScan({Complex()}, 0);
        return rx.takeBlock();
    };
    EXPECT_EQ(blockWith(3), blockWith(3));
    EXPECT_NE(blockWith(3), blockWith(4));
    // Successive blocks draw fresh noise.
    ReceiverModel rx(sim::defaultSample(), settingsOf(256, 40), {0.0}, {1.0}, 3);
    rx.addScan({Complex()}, 0);
    const std::string first = rx.takeBlock();
    rx.addScan({Complex()}, 0);
    // The generator runs on from block to block. If it restarted from the seed, the same scan
    // would give the same bytes again.
    EXPECT_NE(rx.takeBlock(), first);
}

TEST(ReceiverModelTest, ReusedWaveformsMatchFreshOnes) {
    // A block synthesized fresh by its own model against the same block following others in
    // one model, where it may come from a cached waveform. Noise off, so only the signal counts.
    const std::vector<double> offsets{1000, 1100, -3000}, t2{0.05, 0.02, 0.1};
    const std::vector<Complex> v{{0.5, -0.25}, {0.1, 0.3}, {-0.2, 0.05}};
    // Multiplies the whole set by one factor, so the waveform keeps its shape and only its size
    // and phase change.
    const auto scaled = [&](Complex a) {
        std::vector<Complex> w;
        for (const Complex& c : v)
            w.push_back(a * c);
        return w;
    };
    std::vector<Complex> oneChanged = v;
    // Not a common factor, so the waveform of v no longer fits. The change is about 6 counts at
    // the first point (0.001 × 0.316 × 20000), which a tolerance of 0 catches if v's waveform is
    // reused by mistake.
    oneChanged[1] *= 1.001;
    struct Step {
        std::vector<Complex> transverse;
        int code;
        int tolerance; // counts: an inexact factor may move a rounding by one
    };
    const Step steps[] = {
        {v, 0, 0},
        {v, 0, 0},
        {v, 1, 0},
        {v, 2, 0},
        {scaled(0.37), 3, 1},
        {oneChanged, 0, 0},
        {scaled(Complex(0, 2)), 0, 1},
        {v, 0, 0},
    };
    SampleDescription sample = quietSample();
    // The offset must not scale with the transverse values: if it were folded into a reused
    // waveform, the factor 2i would turn 3 into 6i.
    sample.dcOffsetReal = 3;
    const auto settings = settingsOf(4096, 40);
    ReceiverModel running(sample, settings, offsets, t2, 1);
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        SCOPED_TRACE(s);
        running.addScan(steps[s].transverse, steps[s].code);
        ReceiverModel fresh(sample, settings, offsets, t2, 1);
        fresh.addScan(steps[s].transverse, steps[s].code);
        const auto got = decode(running.takeBlock());
        const auto want = decode(fresh.takeBlock());
        ASSERT_EQ(got.size(), want.size());
        double worst = 0;
        for (std::size_t j = 0; j < got.size(); ++j)
            worst = std::max(worst, std::abs(got[j] - want[j]));
        EXPECT_LE(worst, steps[s].tolerance);
    }
}

} // namespace
} // namespace znmr::test
