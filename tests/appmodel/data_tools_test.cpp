// The direct tools of the Data Process tab: data made from text and noise (their refusals in
// order, the law of the noise), Alias, Get Field, SNR, the hidden test tools, the data file pair
// and the amplitude-phase export, the point and file appends, the domain flip, the array edits
// and the root matrix, also on a thread of its own and stopped.
#include "app/model/data_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comma_locale.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "temp_dir.h"

namespace {

using namespace znmr;
using namespace znmr::app;
using Lines = std::vector<std::string>;
using Record = std::vector<std::complex<double>>;

// A set with these records (all of one length), dw 1 and sf1 100; magnitudes from the parts.
TFID_2D makeSet(const std::vector<Record>& records) {
    // The first record sets the length for the whole set, and an empty list gives a set of length
    // 0 with no FIDs. A later record that is longer would write past the end of its channels.
    const auto al = static_cast<std::uint32_t>(records.empty() ? 0 : records.front().size());
    TFID_2D set(1.0f, al);
    set.setSf1(100);
    for (const Record& r : records) {
        set.add();
        for (std::size_t k = 0; k < r.size(); ++k) {
            set.FID.back().real.sig[k] = r[k].real();
            set.FID.back().imag.sig[k] = r[k].imag();
            // The magnitude is a channel of its own, and writing the parts does not fill it. Code
            // under test that reads abs would otherwise see a value that does not belong to the
            // point.
            set.FID.back().abs.sig[k] = std::abs(r[k]);
        }
    }
    set.setDw(1.0f);
    return set;
}

// Reads the real and imaginary channels and leaves the magnitudes out, so a comparison through
// parts or allParts proves nothing about abs. Tests that care about magnitudes check abs.sig as
// well.
Record parts(const TFID& fid) {
    Record r;
    for (std::size_t k = 0; k < fid.AL(); ++k)
        r.emplace_back(fid.real.sig[k], fid.imag.sig[k]);
    return r;
}

std::vector<Record> allParts(const TFID_2D& set) {
    std::vector<Record> out;
    for (const TFID& fid : set.FID)
        out.push_back(parts(fid));
    return out;
}

// A seed source counting up from `first`, and how often it was asked.
struct CountingSeeds {
    std::uint64_t next = 0;
    int calls = 0;
    SeedSource source() {
        // The lambda captures this, so the CountingSeeds object must outlive the source made from
        // it. Copies of the source share one counter, which is what makes calls a reliable total.
        return [this] {
            ++calls;
            return next++;
        };
    }
};

// --------------------------------------------------------------------- create FID from text

TEST(CreateFIDFromText, RefusalsComeInTheirOrder) {
    struct Case {
        const char* sf1;
        const char* dw;
        Lines rows;
        std::string message;
    };
    // The rows differ in how many faults they carry at once, and the message tells which check
    // comes first. With "x", "y" and no rows the answer is the empty text, so all three emptiness
    // checks precede any parsing. "1 y 3" names y although it also has three columns, while "1 2
    // 3" gets as far as the column complaint. A lone "abc" is an invalid expression, and a lone 7
    // is a missing column.
    const std::vector<Case> cases = {
        {"", "", {}, "sf1 is Empty."},
        {"x", "", {}, "dw is empty."},
        {"x", "y", {}, "Text data is empty."},
        {"x", "y", {"1 0"}, "sf1: Invalid expression."},
        {"100", "y", {"1 0"}, "dw: Invalid expression."},
        {"100", "1,5", {"1 0"}, "dw: Invalid expression."},
        {"100", "1", {"1 0", "1 2 3"}, "Too many columns?"},
        {"100", "1", {"1 x"}, "Invalid expression: x"},
        {"100", "1", {"abc"}, "Invalid expression: abc"},
        {"100", "1", {"1 y 3"}, "Invalid expression: y"},
        {"100", "1", {"1,5 0"}, "Invalid expression: 1,5"},
        {"100", "1", {"1 0", "  7  "}, "Data column missing?"},
    };
    for (const auto& c : cases) {
        const NewData result = createFIDFromText(c.sf1, c.dw, c.rows);
        // The message is optional, and an absent one is unequal to any text, so this also fails
        // when the input is accepted by mistake.
        EXPECT_EQ(result.message, c.message) << c.sf1 << "|" << c.dw;
        EXPECT_FALSE(result.data);
        EXPECT_FALSE(result.clearsOperations());
    }
}

TEST(CreateFIDFromText, RowsBecomeThePointsOfOneFID) {
    // A backspace and the three-byte ideographic space both separate columns here. The literal is
    // split after \x80 because a hex escape takes every hex digit that follows, so the 0 would
    // otherwise become part of it. The empty row is kept as the point (0, 0), which is why five
    // rows give five points.
    const NewData result = createFIDFromText("63.5", "2.5e-1",
                                             {"1 0", "0\b1",
                                              "-1\xE3\x80\x80"
                                              "0",
                                              "", "0.1 1E2"});
    ASSERT_FALSE(result.message);
    ASSERT_TRUE(result.data);
    EXPECT_TRUE(result.clearsOperations());
    const TFID_2D& set = *result.data;
    ASSERT_EQ(set.length_2D(), 1u);
    EXPECT_EQ(set.al(), 5u);
    EXPECT_EQ(set.sf1(), 63.5f);
    EXPECT_EQ(set.dw(), 0.25f);
    EXPECT_EQ(set.FID[0].DW(), 0.25f);
    EXPECT_EQ(set.Fxini, 0u);
    // Fxfin is the index of the last point, not the count: five points give 4.
    EXPECT_EQ(set.Fxfin, 4u);
    EXPECT_EQ(set.xPointLeft, 0u);
    // The text 0.1 passes through single precision, so the stored double is the widened 0.1f and
    // not 0.1. A plain 0.1 here would fail the exact comparison; 1E2 is exact either way.
    const Record expected = {{1, 0}, {0, 1}, {-1, 0}, {0, 0}, {double{0.1f}, 100}};
    EXPECT_EQ(parts(set.FID[0]), expected);
    EXPECT_EQ(set.FID[0].abs.sig, (std::vector<double>{1, 1, 1, 0, std::hypot(0.1f, 100.0)}));
}

// ------------------------------------------------------------------------------------ noise

TEST(NoiseGenerator, RefusesItsRanges) {
    struct Case {
        const char* al;
        const char* length2D;
        const char* amplitude;
        std::string message;
    };
    // The amplitude is judged first: with "x" as the length and "1,0" as the amplitude, the
    // message is about the amplitude. The lengths come next, where 0 and negative values are
    // refused, as are 32769 points and 8193 FIDs.
    const std::vector<Case> cases = {
        {"1024", "1", "x", "Invalid expression for the noise amplitude."},
        {"x", "1", "1,0", "Invalid expression for the noise amplitude."},
        {"0", "1", "1.0", "out of range"},
        {"32769", "1", "1.0", "out of range"},
        {"-5", "1", "1.0", "out of range"},
        {"1024", "0", "1.0", "out of range"},
        {"1024", "8193", "1.0", "out of range"},
    };
    for (const auto& c : cases) {
        CountingSeeds seeds;
        const NewData result = generateNoise(c.al, c.length2D, c.amplitude, seeds.source());
        EXPECT_EQ(result.message, c.message) << c.al << "|" << c.length2D << "|" << c.amplitude;
        EXPECT_FALSE(result.data);
        // A refusal must come before the first seed is drawn, so refused input leaves the source
        // untouched.
        EXPECT_EQ(seeds.calls, 0);
    }
    CountingSeeds seeds;
    // Lengths that cannot be read as whole numbers throw instead of returning a message, so a
    // caller has to handle both ways of failing. The amplitude is valid here, otherwise its
    // message would come first.
    EXPECT_THROW(generateNoise("1.5", "1", "1.0", seeds.source()), ConversionError);
    EXPECT_THROW(generateNoise("16", "", "1.0", seeds.source()), ConversionError);
}

TEST(NoiseGenerator, MakesTheArrayAndReseedsEveryFID) {
    // With three FIDs the source hands out 7, 8 and 9, one for each FID.
    CountingSeeds seeds{.next = 7};
    const NewData result = generateNoise("32768", "3", "1.0", seeds.source());
    ASSERT_TRUE(result.data);
    EXPECT_TRUE(result.clearsOperations());
    const TFID_2D& set = *result.data;
    EXPECT_EQ(seeds.calls, 3);
    EXPECT_EQ(set.length_2D(), 3u);
    EXPECT_EQ(set.al(), 32768u);
    EXPECT_EQ(set.dw(), 1.0f);
    EXPECT_EQ(set.sf1(), 100.0f);
    EXPECT_EQ(set.Fxfin, 32767u);
    for (const TFID& fid : set.FID) {
        EXPECT_EQ(fid.AL(), 32768u);
        for (std::size_t k = 0; k < fid.AL(); ++k) {
            const float re = static_cast<float>(fid.real.sig[k]);
            const float im = static_cast<float>(fid.imag.sig[k]);
            // The stored double must survive a round trip through float, which shows that the
            // parts were rounded to single precision before they were stored.
            EXPECT_EQ(re, fid.real.sig[k]);
            // The magnitude has to be computed from the rounded parts, in double. The braces widen
            // the first factor, so the products are not rounded to float, and the comparison can
            // be exact.
            EXPECT_EQ(fid.abs.sig[k], std::sqrt(double{re} * re + double{im} * im));
            // Radii reach at most 5σ, here 5; the small slack covers the rounding of the parts to
            // float. ASSERT ends the test at the first bad point instead of reporting up to 98304
            // of them.
            ASSERT_LE(fid.abs.sig[k], 5.0 + 1e-6);
        }
    }
    // Each FID starts from its own seed: the same seeds give the same array, and FIDs differ.
    CountingSeeds again{.next = 7};
    const NewData repeat = generateNoise("32768", "3", "1.0", again.source());
    EXPECT_EQ(allParts(*repeat.data), allParts(set));
    EXPECT_NE(parts(set.FID[0]), parts(set.FID[1]));
    // Seed 8 was the second one handed out above, so a single FID made from it must equal the
    // second FID of the array. Generator state carried over from the first FID would break this.
    CountingSeeds seedOfTheSecond{.next = 8};
    EXPECT_EQ(parts(generateNoise("32768", "1", "1.0", seedOfTheSecond.source()).data->FID[0]),
              parts(set.FID[1]));
}

// The mean magnitude and the spread of the phase over 2 x 32768 points.
struct NoiseStatistics {
    double meanMagnitude = 0;
    double maxMagnitude = 0;
    double meanPhase = 0;
    double phaseSquares = 0; // mean of φ²
};

// The seed is fixed, so the tolerances of the callers meet the same sample on each run and cannot
// fail by chance. The result is dereferenced unchecked: pass only amplitudes that generateNoise
// accepts.
NoiseStatistics statisticsOf(const char* amplitude) {
    CountingSeeds seeds{.next = 12345};
    const NewData result = generateNoise("32768", "2", amplitude, seeds.source());
    NoiseStatistics s;
    double n = 0;
    for (const TFID& fid : result.data->FID)
        for (std::size_t k = 0; k < fid.AL(); ++k) {
            // atan2 gives the phase within -π to π, the interval on which the callers expect a
            // uniform law with mean 0 and mean square π²/3.
            const double phi = std::atan2(fid.imag.sig[k], fid.real.sig[k]);
            s.meanMagnitude += fid.abs.sig[k];
            s.maxMagnitude = std::max(s.maxMagnitude, fid.abs.sig[k]);
            s.meanPhase += phi;
            s.phaseSquares += phi * phi;
            ++n;
        }
    s.meanMagnitude /= n;
    s.meanPhase /= n;
    s.phaseSquares /= n;
    return s;
}

TEST(NoiseGenerator, MagnitudeIsRayleighAndPhaseUniform) {
    const double pi = std::acos(-1.0);
    for (const double sigma : {1.0, 2.5, 40.0}) {
        const NoiseStatistics s = statisticsOf(formatGeneralC(sigma).c_str());
        // The Rayleigh mean is σ·√(π/2), about 1.2533σ. Its spread is about 0.655σ, so the mean of
        // 65536 points has a standard error near 0.0026σ, and the tolerance is almost eight times
        // that. The cut at 5σ removes a share of only e^-12.5, about 4e-6, which does not show.
        EXPECT_NEAR(s.meanMagnitude, sigma * std::sqrt(pi / 2), 0.02 * sigma) << sigma;
        EXPECT_LE(s.maxMagnitude, 5 * sigma * (1 + 1e-6)) << sigma;
        // A uniform phase has a standard deviation of π/√3, about 1.81, so its mean over 65536
        // points scatters by about 0.007. The limit of 0.03 is some four times that and does not
        // scale with σ.
        EXPECT_NEAR(s.meanPhase, 0, 0.03) << sigma;
        EXPECT_NEAR(s.phaseSquares, pi * pi / 3, 0.05) << sigma; // uniform on (-π, π)
    }
}

TEST(NoiseGenerator, SmallAmplitudeFollowsTheClippedDensity) {
    // Below σ = e^-1/2 the density exceeds 1 near its peak; the rejection accepts every
    // candidate there, so the law is min(1, p(r)) on [0, 5σ], normalised.
    const double sigma = 0.2;
    // At r = σ = 0.2 the density is e^-1/2 / 0.2, about 3.03, and is clipped to 1. In the tails it
    // stays below 1 and is used as it is.
    const auto accepted = [&](double r) {
        return std::min(1.0, r / (sigma * sigma) * std::exp(-r * r / (2 * sigma * sigma)));
    };
    double mass = 0;
    double moment = 0;
    const int steps = 100000;
    const double h = 5 * sigma / steps;
    // Midpoint rule over 0 to 5σ = 1 with steps of 1e-5. The clipped density does not integrate to
    // 1, hence the division of the moment by the mass below.
    for (int i = 0; i < steps; ++i) {
        const double r = (i + 0.5) * h;
        mass += accepted(r) * h;
        moment += r * accepted(r) * h;
    }
    const NoiseStatistics s = statisticsOf("0.2");
    EXPECT_NEAR(s.meanMagnitude, moment / mass, 0.01 * moment / mass);
    EXPECT_LE(s.maxMagnitude, 5 * sigma * (1 + 1e-6));

    CountingSeeds seeds;
    // Zero is a valid amplitude and must give exact zeros, although the density formula would
    // divide by σ² = 0.
    const NewData silent = generateNoise("8", "2", "0", seeds.source());
    ASSERT_TRUE(silent.data);
    for (const TFID& fid : silent.data->FID)
        EXPECT_EQ(parts(fid), Record(8));
}

// ------------------------------------------------------------------------------ small tools

TEST(Alias, CopiesASingleFIDIntoAnArray) {
    const Record first = {{1, 2}, {3, -4}, {0, 0.5}};
    struct Case {
        const char* number;
        bool changed;
        std::uint32_t fids;
    };
    // The number is the total count of FIDs afterwards, not the copies to add: "4" turns one FID
    // into four. For 1 and below there is nothing to copy, and the call reports no change.
    for (const Case& c : std::vector<Case>{
             {"4", true, 4}, {"2", true, 2}, {"1", false, 1}, {"0", false, 1}, {"-3", false, 1}}) {
        TFID_2D set = makeSet({first});
        EXPECT_EQ(aliasFID(set, c.number), c.changed) << c.number;
        ASSERT_EQ(set.length_2D(), c.fids) << c.number;
        for (const TFID& fid : set.FID) {
            EXPECT_EQ(parts(fid), first);
            EXPECT_EQ(fid.abs.sig, set.FID[0].abs.sig);
        }
    }
    TFID_2D array = makeSet({first, first});
    // An array is left alone even for a usable number; the source must be a single FID.
    EXPECT_FALSE(aliasFID(array, "4"));
    EXPECT_EQ(array.length_2D(), 2u);
    TFID_2D single = makeSet({first});
    // Unreadable text throws, unlike a number that is too small, and the set keeps its one FID.
    EXPECT_THROW(aliasFID(single, "four"), ConversionError);
    EXPECT_EQ(single.length_2D(), 1u);
}

TEST(GetField, GivesTheResonanceFieldOfEachPeak) {
    // AL 4, dw 1 µs: the centre of the spectrum is point 2.
    const TFID_2D set = makeSet({{{0, 0}, {0, 0}, {5, 0}, {1, 0}},
                                 {{9, 0}, {0, 1}, {0, 0}, {1, 0}},
                                 {{0, 0}, {0, 0}, {1, 0}, {0, -7}}});
    // Four points at 1 µs span 1 MHz, so neighbouring points lie 0.25 MHz apart, and the frequency
    // falls as the index rises. The peaks at points 2, 0 and 3 give offsets of 0, +0.5 and -0.25
    // MHz. The third peak is (0, -7), which shows that the magnitude decides: by the real part,
    // point 2 would win.
    const Lines lines = fieldAtPeakLines(set, data_tools_default::carrierFrequency,
                                         data_tools_default::gyromagneticRatio);
    EXPECT_EQ(lines, (Lines{formatGeneral(63.87 / 42.58), formatGeneral((63.87 + 0.5) / 42.58),
                            formatGeneral((63.87 - 0.25) / 42.58)}));
    EXPECT_EQ(lines[0], "1.5"); // 42.58 x 1.5 = 63.87
    EXPECT_THROW(fieldAtPeakLines(set, "abc", "42.58"), ConversionError);
    EXPECT_THROW(fieldAtPeakLines(set, "63.87", ""), ConversionError);
}

class GetFieldInCommaLocale : public test::CommaLocaleTest {};

TEST_F(GetFieldInCommaLocale, ReadsAndWritesTheLocaleSeparator) {
    const TFID_2D set = makeSet({{{0, 0}, {0, 0}, {5, 0}, {1, 0}}});
    EXPECT_EQ(fieldAtPeakLines(set, "63,87", "42,58"), Lines{"1,5"});
    // Under a comma locale the input may still use the point; the output follows the locale in
    // both cases.
    EXPECT_EQ(fieldAtPeakLines(set, "63.87", "42.58"), Lines{"1,5"});
}

TEST(SNR, DescribesTheRealPartOfASingleFID) {
    // The imaginary parts are all 9, so any use of them would shift the average away from (1 + 2 +
    // 6) / 3 = 3.
    const TFID_2D single = makeSet({{{1, 9}, {2, 9}, {6, 9}}});
    const THalfFID& real = single.FID[0].real;
    const double s = real.standardDeviation();
    EXPECT_EQ(snrLine(single), "average: 3 standard deviation: " + formatGeneral(s) +
                                   " SNR: " + formatGeneral(3 / s));
    // An array gives no line at all, so callers must expect an empty result.
    EXPECT_FALSE(snrLine(makeSet({{{1, 0}, {2, 0}}, {{1, 0}, {2, 0}}})));
}

TEST(PhaseDeviation, OneLinePerGrowingRangeOfTheCurrentFID) {
    TFID_2D set = makeSet({{{1, 0}, {1, 1}, {1, 0}}, {{1, 0}, {0, 1}, {-1, 0}}});
    // currentFID counts from 0, so this picks the second FID. The two FIDs have different phases,
    // and using the wrong one would show.
    set.currentFID = 1;
    const TFID& fid = set.FID[1];
    // The leading number is the count of points, while the range passed to phaseStandardDeviation
    // ends at an inclusive index: 2 points are 0 to 1.
    EXPECT_EQ(phaseDeviationLines(set),
              (Lines{"2   " + formatGeneral(fid.phaseStandardDeviation(0, 1)),
                     "3   " + formatGeneral(fid.phaseStandardDeviation(0, 2))}));
    // The smallest range has two points, so a FID of one point yields no lines.
    EXPECT_TRUE(phaseDeviationLines(makeSet({{{1, 0}}})).empty());

    test::TempDir dir;
    const auto path = (dir.path() / "sigma.txt").string();
    saveTextLines({"2   0.5", "3   0.25"}, path);
    EXPECT_EQ(readFileBytes(path), "2   0.5\r\n3   0.25\r\n");
}

TEST(SquareRoot, RootsOfBothPartsAndNewMagnitudes) {
    TFID_2D set = makeSet({{{4, 16}, {-9, 0}}, {{0, 1}, {2.25, -4}}});
    // The root is taken of each part by itself and of its absolute value: (4, 16) becomes (2, 4),
    // and -9 becomes 3. This is not the complex square root, and the signs are lost. The
    // magnitudes must follow the new parts, as √(2² + 4²) = √20 does below.
    squareRootParts(set);
    EXPECT_EQ(allParts(set), (std::vector<Record>{{{2, 4}, {3, 0}}, {{0, 1}, {1.5, 2}}}));
    EXPECT_EQ(set.FID[0].abs.sig[0], std::sqrt(20.0));
    EXPECT_EQ(set.FID[1].abs.sig[1], 2.5);
}

TEST(SquareTest, SquaresTheRealMatrixOfASquareArray) {
    TFID_2D square = makeSet({{{1, 0}, {2, 0}}, {{3, 0}, {4, 0}}});
    // No message means success. The FIDs are the rows of the matrix: the first row of the square
    // is 1·1 + 2·3 = 7 and 1·2 + 2·4 = 10.
    EXPECT_FALSE(squareTest(square));
    EXPECT_EQ(square.FID[0].real.sig, (std::vector<double>{7, 10}));
    EXPECT_EQ(square.FID[1].real.sig, (std::vector<double>{15, 22}));

    TFID_2D oblong = makeSet({{{1, 0}, {2, 0}, {3, 0}}, {{4, 0}, {5, 0}, {6, 0}}});
    const auto before = allParts(oblong);
    EXPECT_EQ(squareTest(oblong), "This operation is applicable to a square matrix");
    EXPECT_EQ(allParts(oblong), before);
}

// ------------------------------------------------------------------------------------ output

TEST(SaveProcessedData, NameWithoutExtensionGetsTheDataAndParameterFiles) {
    struct Case {
        bool textData;
        bool separate;
        TsaveMode mode;
        std::vector<const char*> extra; // the exports beside the pair
    };
    // Asking for text data changes the save mode to smBoth and adds a .dat file. Separate parts
    // add .bre and .bim in binary mode, but .bre, .real and .abs when text is on too. The test
    // requires the listed files and does not forbid others.
    const std::vector<Case> cases = {
        {false, false, TsaveMode::smBinary, {}},
        {true, false, TsaveMode::smBoth, {".dat"}},
        {false, true, TsaveMode::smBinary, {".bre", ".bim"}},
        {true, true, TsaveMode::smBoth, {".dat", ".bre", ".real", ".abs"}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // These values are exactly representable in binary floating point, even in single
        // precision, so the comparison after reading back can be exact.
        TFID_2D set = makeSet({{{1, 2}, {3, 4}, {5, 6}}, {{-1, 0}, {0, -1}, {0.5, 0}}});
        set.setDw(2.5f);
        set.setSf1(300.1f);
        const auto base = dir.path() / "proc";
        saveProcessedDataFiles(set, base.string(), c.textData, c.separate);
        EXPECT_EQ(set.saveMode, c.mode);
        EXPECT_EQ(set.saveReImSeparately, c.separate);
        EXPECT_EQ(readFileBytes(dir.path() / "proc.sm2p"),
                  "point=3\r\ndw=2.5\r\nsf1=" + formatGeneral(300.1f) + "\r\n");
        for (const char* ext : c.extra)
            EXPECT_TRUE(std::filesystem::exists(dir.path() / ("proc" + std::string(ext)))) << ext;

        TFID_2D back(0, 0);
        // The set starts with length 0, and the parameter file, which holds the point count, is
        // read before the data. Both readers take the name without its extension, just as the save
        // did.
        back.Readsm2pFile((dir.path() / "proc").string());
        back.Readsm2dFile((dir.path() / "proc").string());
        EXPECT_EQ(back.al(), 3u);
        EXPECT_EQ(allParts(back), allParts(set));
    }
}

TEST(ExportAmplitudeAndPhase, OneFilePerFIDWithTwoDecimals) {
    test::TempDir dir;
    const TFID_2D set = makeSet({{{0, 0}, {1, 1}}, {{0, -2}, {-1, 0}}, {{3, 0}, {0, 0.5}}});
    const std::string chosen = (dir.path() / "N").string();
    exportAmplitudeAndPhase(set, chosen, false);
    // With several FIDs the chosen name serves as a stem, and no file of that exact name is
    // written. The numbers appended to it start at 1.
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(readFileBytes(chosen + "_1"), "0.00   0.00\r\n1.41   45.00\r\n");
    EXPECT_EQ(readFileBytes(chosen + "_2"), "2.00   -90.00\r\n1.00   180.00\r\n");
    EXPECT_EQ(readFileBytes(chosen + "_3"), "3.00   0.00\r\n0.50   90.00\r\n");

    // The flag flips the sign of the phase and leaves the amplitude as it is. The phase of the
    // zero point must still read 0.00, without a minus sign. The second export also replaces the
    // files of the first.
    exportAmplitudeAndPhase(set, chosen, true);
    EXPECT_EQ(readFileBytes(chosen + "_1"), "0.00   0.00\r\n1.41   -45.00\r\n");

    const TFID_2D single = makeSet({{{1, 0}}});
    exportAmplitudeAndPhase(single, chosen, false);
    EXPECT_EQ(readFileBytes(chosen), "1.00   0.00\r\n");
    // The number goes after the extension, not before it, and is left out when there is one FID.
    EXPECT_EQ(amplitudePhaseFileName("a/b.txt", 2, 3), "a/b.txt_2");
    EXPECT_EQ(amplitudePhaseFileName("a/b.txt", 1, 1), "a/b.txt");
}

TEST(ExportAmplitudeAndPhase, NumbersKeepSixSignificantDigits) {
    struct Case {
        double amplitude;
        std::string text;
    };
    // The value is first cut to six significant digits and then shown with two decimals: 12345.678
    // becomes 12345.7 and prints as 12345.70. From a million on the exponent form takes over, and
    // 999999.6 gets there by rounding. Ties go by the decimal digits: 1.005 gives 1.01 although
    // the nearest double lies slightly below it.
    const std::vector<Case> cases = {
        {1.005, "1.01"},        {0.004, "0.00"},         {0.005, "0.01"},
        {1234.5678, "1234.57"}, {12345.678, "12345.70"}, {123456.7, "123457.00"},
        {999999.6, "1E6"},      {12345678, "1.23457E7"}, {-2.5e9, "-2.5E9"},
        {1e-20, "0.00"},
    };
    for (const auto& c : cases) {
        // The amplitude comes from the magnitude channel, the phase from the parts.
        TFID fid(1);
        fid.real.sig[0] = 1;
        fid.abs.sig[0] = c.amplitude;
        EXPECT_EQ(amplitudePhaseLines(fid, false), Lines{c.text + "   0.00"}) << c.amplitude;
    }
    TFID tiny(1);
    tiny.real.sig[0] = 1;
    // This phase is about -5.7e-8 degrees. It rounds to zero from below, which is where a plain
    // formatter would keep the sign.
    tiny.imag.sig[0] = -1e-9;
    tiny.abs.sig[0] = 1;
    EXPECT_EQ(amplitudePhaseLines(tiny, false), Lines{"1.00   0.00"}); // no "-0.00"
}

class ExportInCommaLocale : public test::CommaLocaleTest {};

TEST_F(ExportInCommaLocale, WritesTheLocaleSeparator) {
    // The locale changes the decimal separator alone; the three spaces between the columns stay.
    EXPECT_EQ(amplitudePhaseLines(makeSet({{{1, 1}}}).FID[0], false), Lines{"1,41   45,00"});
}

// ------------------------------------------------------------------------------ direct edits

TEST(AddPoint, AppendsOrPrependsOnASingleFID) {
    struct Case {
        const char* re;
        const char* im;
        PointPlace place;
        std::optional<std::string> message;
        Record after;
    };
    const Record start = {{1, 1}, {2, 2}};
    // Accepted values pass through float, hence the widened 0.1f. For refused input the expected
    // record is the start itself: both texts must be readable before the set is touched, so a bad
    // imaginary part must not leave half a point behind.
    const std::vector<Case> cases = {
        {"3", "4", PointPlace::append, std::nullopt, {{1, 1}, {2, 2}, {3, 4}}},
        {"3", "4", PointPlace::prepend, std::nullopt, {{3, 4}, {1, 1}, {2, 2}}},
        {"0.1", "0.0", PointPlace::append, std::nullopt, {{1, 1}, {2, 2}, {double{0.1f}, 0}}},
        {"x", "0.0", PointPlace::append, "Invalid expression.", start},
        {"1", "", PointPlace::prepend, "Invalid expression.", start},
        {"1,5", "0", PointPlace::prepend, "Invalid expression.", start},
    };
    for (const auto& c : cases) {
        TFID_2D set = makeSet({start});
        EXPECT_EQ(addPoint(set, c.re, c.im, c.place), c.message) << c.re << "|" << c.im;
        EXPECT_EQ(parts(set.FID[0]), c.after) << c.re;
        // The length is kept by the set and by the FID, and both have to grow with the new point.
        EXPECT_EQ(set.al(), c.after.size());
        EXPECT_EQ(set.FID[0].AL(), c.after.size());
        for (std::size_t k = 0; k < c.after.size(); ++k)
            EXPECT_EQ(set.FID[0].abs.sig[k], std::abs(c.after[k])) << k;
    }
    TFID_2D array = makeSet({start, start});
    EXPECT_EQ(addPoint(array, "3", "4", PointPlace::append),
              "Sorry, this operation can be used only for non-arrayed data.");
    EXPECT_EQ(array.al(), 2u);
    EXPECT_EQ(allParts(array), (std::vector<Record>{start, start}));
}

TEST(AppendFID, AppendsTheFIDsOfAFileOfTheSameAL) {
    test::TempDir dir;
    TFID_2D saved = makeSet({{{5, 5}, {6, 6}}, {{7, 7}, {8, 8}}});
    const std::string same = (dir.path() / "same").string();
    saveProcessedDataFiles(saved, same, false, false);
    TFID_2D longer = makeSet({{{1, 0}, {2, 0}, {3, 0}}});
    // These parameters differ from those of the receiving set, so a refused append that let the
    // file's values leak in would be noticed.
    longer.setDw(4);
    longer.setSf1(50);
    const std::string other = (dir.path() / "other").string();
    saveProcessedDataFiles(longer, other, false, false);

    TFID_2D set = makeSet({{{1, 1}, {2, 2}}});
    set.setDw(0.5f);
    set.setSf1(20);
    set.fileName = "mine";
    // The refusal must leave the set as it was: length, dw, sf1, file name and FIDs are all
    // checked, since reading a file could overwrite any of them.
    EXPECT_EQ(appendFIDsFromFile(set, other), "Cannot append data with different AL.");
    EXPECT_EQ(set.al(), 2u);
    EXPECT_EQ(set.dw(), 0.5f);
    EXPECT_EQ(set.sf1(), 20.0f);
    EXPECT_EQ(set.fileName, "mine");
    EXPECT_EQ(set.length_2D(), 1u);

    // Only the length has to match. This file was saved with dw 1 and sf1 100, while the set has
    // 0.5 and 20, and it is still accepted.
    EXPECT_FALSE(appendFIDsFromFile(set, same));
    EXPECT_EQ(allParts(set),
              (std::vector<Record>{{{1, 1}, {2, 2}}, {{5, 5}, {6, 6}}, {{7, 7}, {8, 8}}}));
    EXPECT_EQ(currentFIDLabelText(set), "1/3");

    // A file that cannot be read throws instead of returning a message, and the FIDs already
    // appended stay in place.
    EXPECT_THROW(appendFIDsFromFile(set, (dir.path() / "none").string()), FileError);
    EXPECT_EQ(set.length_2D(), 3u);
}

TEST(DirectEdits, ToggleTwiceRestoresEveryDomain) {
    TFID_2D set = makeSet({{{1, 0}}, {{2, 0}}, {{3, 0}}});
    // One FID starts in the other domain, which tells a toggle of each FID by its own state from
    // setting the whole array to one domain. The latter could not be undone by a second call.
    set.FID[1].domain = TDomain::dmFrequency;
    const auto before = allParts(set);
    toggleTimeFrequency(set);
    EXPECT_EQ(set.FID[0].domain, TDomain::dmFrequency);
    EXPECT_EQ(set.FID[1].domain, TDomain::dmTime);
    EXPECT_EQ(set.FID[2].domain, TDomain::dmFrequency);
    EXPECT_EQ(allParts(set), before);
    toggleTimeFrequency(set);
    EXPECT_EQ(set.FID[0].domain, TDomain::dmTime);
    EXPECT_EQ(set.FID[1].domain, TDomain::dmFrequency);
    EXPECT_EQ(set.FID[2].domain, TDomain::dmTime);
}

TEST(DirectEdits, ReverseAndZeroFillTheArray) {
    TFID_2D set = makeSet({{{1, 0}}, {{2, 0}}, {{3, 0}}});
    reverseArrayOrder(set);
    EXPECT_EQ(allParts(set), (std::vector<Record>{{{3, 0}}, {{2, 0}}, {{1, 0}}}));
    // The fourth FID is added at the end and filled with zeros, and the current FID stays the
    // first.
    EXPECT_TRUE(longitudinalZeroFill(set));
    EXPECT_EQ(allParts(set), (std::vector<Record>{{{3, 0}}, {{2, 0}}, {{1, 0}}, {{0, 0}}}));
    EXPECT_EQ(currentFIDLabelText(set), "1/4");

    TFID_2D full(1.0f, 0);
    // The array is resized directly and its FIDs hold no points, so the limit can be tested
    // without much memory. At 65536 FIDs the fill declines and adds nothing.
    full.FID.resize(65536);
    EXPECT_FALSE(longitudinalZeroFill(full));
    EXPECT_EQ(full.length_2D(), 65536u);
}

TEST(DirectEdits, MriTransformsAlongBothAxes) {
    // A constant 4 x 4 array has all its weight at the centre of both axes after the
    // two-dimensional transform (halves exchanged, unscaled).
    const Record row(4, {1, 0});
    TFID_2D set = makeSet({row, row, row, row});
    mriTransform(set);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 4; ++k) {
            // Unscaled, the centre holds the sum of all 4 x 4 ones, which is 16. Exchanging the
            // halves moves it from index 0 to index 2 on both axes.
            const double expected = i == 2 && k == 2 ? 16 : 0;
            EXPECT_NEAR(std::abs(parts(set.FID[i])[k]), expected, 1e-9) << i << "," << k;
        }
}

// ------------------------------------------------------------------------------ root matrix

TEST(RootMatrix, RefusesAnArrayThatIsNotSquare) {
    const TFID_2D set = makeSet({Record(4, {1, 0}), Record(4, {2, 0}), Record(4, {3, 0})});
    EXPECT_EQ(rootMatrixRefusal(set), "This operation is applicable to a square matrix");
    std::atomic<bool> stop{false};
    // The computation repeats the check itself and does not rely on rootMatrixRefusal having been
    // called. No progress callback is needed on this path.
    const RootMatrixOutcome outcome = computeRootMatrix(set, nullptr, stop);
    EXPECT_EQ(outcome.message, "This operation is applicable to a square matrix");
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.stopped);
}

TEST(RootMatrix, ComputesTheRootOnAWorkerThreadWithProgress) {
    // A = [[5, 4], [4, 5]] has the root [[2, 1], [1, 2]].
    const TFID_2D set = makeSet({{{5, 0}, {4, 0}}, {{4, 0}, {5, 0}}});
    ASSERT_FALSE(rootMatrixRefusal(set));
    std::atomic<bool> stop{false};
    // The worker fills reports and outcome without a lock. That holds only because this thread
    // does not read them until join has returned.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
    RootMatrixOutcome outcome;
    std::thread worker([&] {
        outcome = computeRootMatrix(
            set, [&](std::uint32_t p, std::uint32_t m) { reports.emplace_back(p, m); }, stop);
    });
    worker.join();
    ASSERT_TRUE(outcome.data);
    EXPECT_FALSE(outcome.message);
    EXPECT_FALSE(reports.empty());
    for (const auto& [position, maximum] : reports)
        EXPECT_LE(position, maximum);
    const TFID_2D& root = *outcome.data;
    // A symmetric matrix can have several roots: [[1, 2], [2, 1]] also squares to A. The expected
    // one has the eigenvalues 3 and 1, the positive roots of 9 and 1, while the other has 3 and
    // -1.
    EXPECT_NEAR(root.FID[0].real.sig[0], 2, 1e-12);
    EXPECT_NEAR(root.FID[0].real.sig[1], 1, 1e-12);
    EXPECT_NEAR(root.FID[1].real.sig[0], 1, 1e-12);
    EXPECT_NEAR(root.FID[1].real.sig[1], 2, 1e-12);
}

TEST(RootMatrix, StopsAtTheNextProgressPoint) {
    const TFID_2D set = makeSet({{{5, 0}, {4, 0}}, {{4, 0}, {5, 0}}});
    // The flag is already set before the start, so the run must end at its first check.
    std::atomic<bool> stop{true};
    int reports = 0;
    const RootMatrixOutcome outcome = computeRootMatrix(
        set, [&](std::uint32_t, std::uint32_t) { ++reports; }, stop);
    // A stopped run has neither data nor a message, so stopped is what tells it from a refusal.
    // Callers should look at it before they expect either of the others.
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.message);
    // The flag is checked before progress is reported, so a stopped run does not call back even
    // once.
    EXPECT_EQ(reports, 0);
}

} // namespace
