// JCAMP-DX export and import: what the writer writes comes back (bit for bit in AFFN, within
// half the factor in the compressed forms), the compressed forms decode as the standard defines
// them, files in the styles of other programs read with their axes, and bad files are refused
// with the line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "comma_locale.h"
#include "common/errors.h"
#include "data/fid.h"
#include "data/jcamp_reader.h"
#include "data/jcamp_writer.h"
#include "data/memory_limit.h"
#include "data/spectral_axis.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

// Comparing bit patterns is stricter than ==, which takes 0.0 and -0.0 as equal. The overload
// follows the type of the argument, so both sides of a comparison must be of the same type.
std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// The kinds stress different things: magnitudes up to 2^20 with many small ones among them, whole
// numbers that stay below 2^31, nothing but zeros, and values below 0.001 that need a small
// factor.
enum class Values { wideFloats, integers, zeros, smallFloats };

// A set of `records` records of `al` points with values of the kind asked for; the points are
// floats, as a set read from its data file holds them.
TFID_2D makeSet(std::uint32_t al, std::uint32_t records, Values kind, bool spectra, unsigned seed) {
    TFID_2D set(12.5f, al);
    set.setSf1(300.13f);
    // A fixed seed gives the same sequence on each run, so a failing point can be found again.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::uniform_int_distribution<long long> whole(-2000000000LL, 2000000000LL);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        TFID& f = set.FID.back();
        f.setDW(set.dw());
        f.domain = spectra ? TDomain::dmFrequency : TDomain::dmTime;
        for (std::uint32_t i = 0; i < al; ++i)
            for (double* y : {&f.real.sig[i], &f.imag.sig[i]}) {
                double v = 0;
                switch (kind) {
                case Values::wideFloats:
                    // The mantissa lies between -1 and 1 and is scaled by a power of two from
                    // 2^-20 to 2^20.
                    v = std::ldexp(mantissa(random), exponent(random));
                    break;
                case Values::integers:
                    // Near 2e9 a float can only hold multiples of 128, so the conversion below
                    // changes the low digits, but the value stays a whole number. The tests that
                    // expect integers back exactly depend on that.
                    v = static_cast<double>(whole(random));
                    break;
                case Values::zeros:
                    break;
                case Values::smallFloats:
                    v = mantissa(random) * 1e-3;
                    break;
                }
                *y = static_cast<float>(v);
            }
        f.updateAbs();
    }
    return set;
}

// The set starts empty, with a dwell time of 0, so what the tests find in it came from the text.
// The name "x.jdx" serves the error messages; no such file is opened.
TFID_2D readBack(const std::string& text) {
    TFID_2D back(0, 0);
    readJcampText(back, text, "x.jdx");
    return back;
}

// --------------------------------------------------------------------------- the round trip

TEST(JcampRoundTrip, AffnGivesBackEveryPointBitForBit) {
    struct Case {
        const char* name;
        std::uint32_t al, records;
        Values values;
        bool spectra;
        double carrier, reference;
    };
    // A carrier and a reference of 0 stand for a set without them; the second case has a carrier
    // alone. The one-point case matters because its first and last x are the same point: the dwell
    // time cannot be worked out from the spacing of x, yet it must come back bit for bit.
    const std::vector<Case> cases = {
        {"FID, floats of 40 octaves", 1000, 1, Values::wideFloats, false, 0, 0},
        {"FID, three records", 64, 3, Values::smallFloats, false, 300.131234, 0},
        {"spectrum with a ppm axis", 513, 1, Values::wideFloats, true, 300.131234567, 300.13},
        {"spectrum without an axis", 17, 2, Values::integers, true, 0, 0},
        {"one point", 1, 1, Values::integers, false, 0, 0},
        {"zeros", 40, 1, Values::zeros, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFID_2D set = makeSet(c.al, c.records, c.values, c.spectra, 7);
        set.carrierMHz = c.carrier;
        set.referenceMHz = c.reference;
        // jcampText takes record indexes counted from 0, in the order they are to be written.
        std::vector<std::uint32_t> records;
        for (std::uint32_t r = 0; r < c.records; ++r)
            records.push_back(r);
        const TFID_2D back = readBack(jcampText(set, records, {}));
        // The loops below index by the counts of the case, so a wrong number of records has to
        // stop the test.
        ASSERT_EQ(back.length_2D(), c.records);
        EXPECT_EQ(back.al(), c.al);
        EXPECT_EQ(bits(back.dw()), bits(set.dw()));
        EXPECT_EQ(bits(back.sf1()), bits(set.sf1()));
        EXPECT_EQ(bits(back.carrierMHz), bits(set.carrierMHz));
        EXPECT_EQ(bits(back.referenceMHz), bits(set.referenceMHz));
        for (std::uint32_t r = 0; r < c.records; ++r) {
            EXPECT_EQ(back.FID[r].domain, set.FID[r].domain);
            for (std::uint32_t i = 0; i < c.al; ++i) {
                ASSERT_EQ(bits(back.FID[r].real.sig[i]), bits(set.FID[r].real.sig[i])) << i;
                ASSERT_EQ(bits(back.FID[r].imag.sig[i]), bits(set.FID[r].imag.sig[i])) << i;
            }
        }
    }
}

// The compressed forms write round(y / f) for the factor f: every point comes back as that
// integer times f, within f/2 of what it was, and exactly when it is a whole number of factors
// (integers below 2^31, and any float of magnitude 2^23 f or more).
TEST(JcampRoundTrip, CompressedFormsComeBackWithinHalfTheFactor) {
    struct Case {
        const char* name;
        JcampForm form;
        Values values;
        std::uint32_t records;
    };
    const std::vector<Case> cases = {
        {"DIF/DUP, floats", JcampForm::difdup, Values::wideFloats, 2},
        {"SQZ, floats", JcampForm::sqz, Values::wideFloats, 1},
        {"DIF/DUP, small floats", JcampForm::difdup, Values::smallFloats, 1},
        {"DIF/DUP, integers", JcampForm::difdup, Values::integers, 2},
        {"SQZ, integers", JcampForm::sqz, Values::integers, 1},
        {"DIF/DUP, zeros", JcampForm::difdup, Values::zeros, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFID_2D set = makeSet(700, c.records, c.values, false, 11);
        // One factor for each part.
        double factors[2];
        bool wholes[2];
        // The largest magnitude and the wholeness are taken over all records of a part, because
        // its one factor serves every record in the file. The real and the imaginary part are
        // measured apart and can have different factors.
        for (int k = 0; k < 2; ++k) {
            double largest = 0;
            bool whole = true;
            for (const TFID& f : set.FID)
                for (const double y : k == 0 ? f.real.sig : f.imag.sig) {
                    largest = std::max(largest, std::fabs(y));
                    // Zero equals its own truncation, so a set of zeros counts as whole and must
                    // come back exactly.
                    whole = whole && y == std::trunc(y);
                }
            factors[k] = jcampCompressionFactor(largest, whole);
            wholes[k] = whole;
            // For fractional data the factor must put the largest value between 2^30 and 2^31: big
            // enough to use the full precision of a 32-bit integer, small enough not to overflow
            // it. Whole numbers need no such scaling, and zeros have no largest value to scale by.
            if (largest > 0 && !whole) {
                EXPECT_GE(largest / factors[k], std::ldexp(1.0, 30));
                EXPECT_LT(largest / factors[k], std::ldexp(1.0, 31));
            }
        }
        JcampOptions options;
        options.form = c.form;
        std::vector<std::uint32_t> records;
        for (std::uint32_t r = 0; r < c.records; ++r)
            records.push_back(r);
        const TFID_2D back = readBack(jcampText(set, records, options));
        ASSERT_EQ(back.length_2D(), c.records);
        std::size_t exact = 0, points = 0;
        for (std::uint32_t r = 0; r < c.records; ++r)
            for (std::uint32_t i = 0; i < set.al(); ++i) {
                const double in[2] = {set.FID[r].real.sig[i], set.FID[r].imag.sig[i]};
                const double out[2] = {back.FID[r].real.sig[i], back.FID[r].imag.sig[i]};
                for (int k = 0; k < 2; ++k) {
                    const double factor = factors[k];
                    const bool whole = wholes[k];
                    // This repeats the whole path of a point: divided by the factor, rounded to an
                    // integer with halves going away from zero, multiplied back, and stored as a
                    // float. The result must match to the last bit, not merely be close.
                    const double written =
                        static_cast<float>(std::llround(in[k] / factor) * factor);
                    ASSERT_EQ(bits(out[k]), bits(written)) << i;
                    // Half the factor covers the rounding to an integer. The second term covers
                    // the rounding to a float, whose 24 significant bits allow a relative error of
                    // 2^-24.
                    ASSERT_LE(std::fabs(out[k] - in[k]), factor / 2 + std::fabs(in[k]) * 0x1p-24)
                        << i;
                    // From 2^23 factors upward, the last of a float's 24 bits is worth a factor or
                    // more. With a factor that is a power of two, the division then gives a whole
                    // number and nothing is lost in rounding.
                    if (std::fabs(in[k]) >= std::ldexp(factor, 23) || whole) {
                        ASSERT_EQ(bits(out[k]), bits(in[k])) << i;
                    }
                    // The comparison adds 1 when the point came back unchanged.
                    exact += out[k] == in[k];
                    ++points;
                }
            }
        // Only when both parts are whole must the count of exact points be complete, for two
        // records 2 x 2 x 700 = 2800.
        if (wholes[0] && wholes[1]) {
            EXPECT_EQ(exact, points);
        }
    }
}

TEST(JcampRoundTrip, ArrayedDelaysArePageValues) {
    TFID_2D set = makeSet(32, 3, Values::smallFloats, false, 3);
    set.arrayedDelayName = "VD";
    // One delay for each record, in seconds. Each becomes the T value of that record's page.
    set.arrayedDelaysSeconds = {0.001, 0.5, 2};
    const std::string text = jcampText(set, {0, 1, 2}, {});
    EXPECT_NE(text.find("##PAGE= T=0.5\r\n"), std::string::npos);
    const TFID_2D back = readBack(text);
    EXPECT_EQ(back.arrayedDelayName, "VD");
    // The delays are compared as exact doubles, so their text must carry enough digits to restore
    // them.
    EXPECT_EQ(back.arrayedDelaysSeconds, set.arrayedDelaysSeconds);
}

TEST(JcampExport, RefusesWhatItCannotWrite) {
    TFID_2D set = makeSet(8, 2, Values::integers, false, 1);
    // Record 1 stays a time signal, so the two records asked for are now of different kinds.
    set.FID[1].domain = TDomain::dmFrequency;
    try {
        jcampText(set, {0, 1}, {});
        FAIL();
    } catch (const ConversionError& e) {
        // The indexes 0 and 1 passed in are records 1 and 2 in the message, which counts from 1
        // for the user.
        EXPECT_STREQ(e.what(), "Cannot export records 1 and 2 together: one is a spectrum and "
                               "the other a time signal; export them one at a time with --record");
    }
    // Record 1 is now exported alone, so the mixture of kinds cannot be the reason for the
    // refusal. Index 5 is point 6 in the message.
    set.FID[0].imag.sig[5] = std::nan("");
    try {
        jcampText(set, {0}, {});
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot export record 1: point 6 (imaginary) is not a finite number");
    }
}

// The files are read by machines: '.' and the same bytes whatever the user's locale (a comma
// would split a number in two).
class JcampCommaLocale : public CommaLocaleTest {};

TEST_F(JcampCommaLocale, FilesAreTheSameBytesAsUnderC) {
    TFID_2D set = makeSet(33, 2, Values::smallFloats, true, 5);
    set.carrierMHz = 400.1321;
    set.referenceMHz = 400.13;
    for (const JcampForm form : {JcampForm::affn, JcampForm::difdup}) {
        JcampOptions options;
        options.form = form;
        // The fixture starts in the comma locale, so this first text is made under it.
        const std::string comma = jcampText(set, {0, 1}, options);
        std::setlocale(LC_NUMERIC, "C");
        const std::string c = jcampText(set, {0, 1}, options);
        // Back to the comma locale, both for reading the text below and for the next form in the
        // loop.
        ASSERT_TRUE(useCommaLocale());
        EXPECT_EQ(comma, c);
        // Reading happens under the comma locale too. For DIF/DUP, exact equality depends on the
        // values that seed 5 gives being whole numbers of factors; with another seed, a very small
        // value could come back rounded.
        EXPECT_EQ(readBack(comma).FID[1].imag.sig, set.FID[1].imag.sig);
    }
}

// ------------------------------------------------------------------- the compressed forms

// The DIF lines end each line's run with the value the next line repeats (the Y check), and the
// file ends with a check of its last point; decoding gives back the integers.
TEST(JcampAsdf, LinesDecodeToTheIntegersWritten) {
    struct Case {
        const char* name;
        std::vector<long long> ys;
    };
    // The ramp has one constant difference and so gives long repeat counts, and it passes from
    // negative to positive between i = 123 (-456) and i = 124 (544). The long run repeats one
    // value 500 times. The alternating values differ by 4294967294, which does not fit in 32 bits,
    // so the differences need wider arithmetic than the values.
    std::vector<long long> ramp, longRun(500, 7), alternating;
    for (long long i = 0; i < 300; ++i) {
        ramp.push_back(1000 * i - 123456);
        alternating.push_back(i % 2 == 0 ? 2147483647LL : -2147483647LL);
    }
    const std::vector<Case> cases = {
        {"one point", {42}},
        {"two points", {5, -5}},
        {"ramp", ramp},
        {"a long run", longRun},
        {"alternating extremes", alternating},
    };
    for (const Case& c : cases)
        for (const JcampForm form : {JcampForm::sqz, JcampForm::difdup}) {
            SCOPED_TRACE(std::string(c.name) + (form == JcampForm::sqz ? ", SQZ" : ", DIF/DUP"));
            // asdfLines takes an x for every point as text, and begins a line with the x of the
            // point that the line starts from.
            std::vector<std::string> xs;
            for (std::size_t i = 0; i < c.ys.size(); ++i)
                xs.push_back(std::to_string(i));
            const std::vector<std::string> lines = asdfLines(c.ys, form, xs);
            // The views point into `lines`, which must stay alive and unchanged while they are
            // used.
            std::vector<std::string_view> views(lines.begin(), lines.end());
            // JCAMP-DX limits a line to 80 characters, and a break has to fall between values, not
            // inside one.
            for (const std::string& line : lines)
                EXPECT_LE(line.size(), 80u) << line;
            // The second argument is the number of the first line in its file, which only matters
            // for error messages.
            const std::vector<double> decoded = decodeAsdf(views, 1, "x.jdx");
            ASSERT_EQ(decoded.size(), c.ys.size());
            for (std::size_t i = 0; i < c.ys.size(); ++i)
                ASSERT_EQ(decoded[i], static_cast<double>(c.ys[i])) << i;
        }
}

// The writer's lines for 100 102 104 104 104 99 0: SQZ digits, or a SQZ start, DIF steps with
// DUP counts of the repeated steps, and the last point's Y check on a line of its own.
TEST(JcampAsdf, WriterLinesOfAShortTable) {
    const std::vector<long long> ys = {100, 102, 104, 104, 104, 99, 0};
    const std::vector<std::string> xs = {"1", "2", "3", "4", "5", "6", "7"};
    // Read from the left: x is 1, A00 is 100, K adds 2 (102), T makes that step count twice (104),
    // % adds 0 (104), T repeats it (104), n subtracts 5 (99) and r9 subtracts 99 (0). On the
    // second line, x is 7 and @ is 0, the check of the last point, which adds no point of its own.
    EXPECT_EQ(asdfLines(ys, JcampForm::difdup, xs),
              (std::vector<std::string>{"1 A00KT%Tnr9", "7 @"}));
    // In SQZ the first digit carries the sign and also separates the values, so I9 is 99 and @ is
    // 0. There are no differences, and therefore no check line at the end.
    EXPECT_EQ(asdfLines(ys, JcampForm::sqz, xs),
              (std::vector<std::string>{"1 A00A02A04A04A04I9@"}));
}

// The same points, 100 102 104 104 104 99 0, in each form the standard defines.
TEST(JcampAsdf, EveryFormOfTheSamePoints) {
    struct Case {
        const char* form;
        std::vector<std::string> lines;
    };
    // After a line that ends in a difference, the next line opens with a check, not with a new
    // point. In "DIF over two lines", 1A00KK% gives 100 102 104 104; the A04 of the next line
    // repeats the fourth point, and %nr9 adds 104 99 0. A line that ends in SQZ values has no
    // check: in "SQZ with DUP", U makes three of the 104, and 6I9@ goes straight on with 99 and 0.
    // Lines that hold only separators or nothing are skipped, even between a line and its check.
    const std::vector<Case> cases = {
        {"AFFN", {"1 100 102 104", "4 104 104 99 0"}},
        {"AFFN with commas and exponents", {"1 1.00E+02,102,1.04e+2", "4 104 104 99 0"}},
        {"a line of separators alone", {"1 100 102 104", " , ;", "4 104 104 99 0"}},
        {"PAC", {"1+100+102+104+104+104+99+0"}},
        {"SQZ", {"1A00A02A04A04A04I9@"}},
        {"DIF", {"1A00KK%%nr9", "7@"}},
        {"DIF with DUP", {"1A00KT%Tnr9", "7@"}},
        {"DIF over two lines", {"1A00KK%", "4A04%nr9", "7@"}},
        {"SQZ with DUP", {"1A00A02A04U", "6I9@"}},
        {"comments and blank lines", {"1A00KT%T $$ five", "", "5A04nr9 $$ check next", "7@"}},
    };
    const std::vector<double> expected = {100, 102, 104, 104, 104, 99, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::vector<std::string_view> views(c.lines.begin(), c.lines.end());
        EXPECT_EQ(decodeAsdf(views, 1, "x.jdx"), expected);
    }
}

TEST(JcampAsdf, RefusesMalformedLinesWithTheLine) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    // A count T includes the value it follows, so it needs one on its own line. A difference
    // likewise needs a value before it. In "7A" the check reads 1, but the line before ended with
    // 0. In "3K" a difference stands where the check belongs. The mark "?" for a missing value is
    // refused and not filled in with a number.
    const std::vector<Case> cases = {
        {{"1A00KK%%nr9", "7A"},
         "Cannot read \"x.jdx\": line 11 (\"7A\"): the Y check 1 is not the value the line before "
         "ended with (0)"},
        {{"1 100 1x2"},
         "Cannot read \"x.jdx\": line 10 (\"1 100 1x2\"): the character \"x\" is not part of a "
         "number"},
        {{"1 100 ? 3"},
         "Cannot read \"x.jdx\": line 10 (\"1 100 ? 3\"): a value is missing (\"?\")"},
        {{"J 100"},
         "Cannot read \"x.jdx\": line 10 (\"J 100\"): the line does not begin with its "
         "x value"},
        {{"1 K"},
         "Cannot read \"x.jdx\": line 10 (\"1 K\"): a difference (DIF) has no value "
         "before it"},
        {{"1 T"},
         "Cannot read \"x.jdx\": line 10 (\"1 T\"): a repeat count (DUP) has no value "
         "before it on its line"},
        {{"1 1.2.3"}, "Cannot read \"x.jdx\": line 10 (\"1 1.2.3\"): \"1.2.3\" is not a number"},
        {{"1A00KK", "3K"},
         "Cannot read \"x.jdx\": line 11 (\"3K\"): the line after a difference does not begin "
         "with its Y check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        const std::vector<std::string_view> views(c.lines.begin(), c.lines.end());
        try {
            decodeAsdf(views, 10, "x.jdx");
            FAIL();
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// --------------------------------------------------------------- files of other programs

// Written after the examples of the JCAMP-DX 5.01 and NMR dictionaries: a spectrum as XYDATA in
// hertz rising from left to right with factors and SQZ points, a Bruker-style NTUPLES spectrum
// with DIF/DUP pages, $OFFSET and SFO1, and an FID as two XYDATA tables of real and imaginary
// points in AFFN and PAC.
TEST(JcampForeign, FilesInTheStylesOfOtherPrograms) {
    struct Case {
        const char* name;
        std::string text;
        bool spectra;
        // A file without an imaginary table must give zeros here, one for each real point.
        std::vector<double> real, imag; // in the set's order (point 0 = the highest frequency)
        double dwUs, carrierMHz, ppmOfPoint0;
    };
    // In the first case A6, C2, D8 and F4 are 16, 32, 48 and 64; times the factor 0.25 they are 4,
    // 8, 12 and 16. The file rises from -150 Hz to 150 Hz while the set keeps the highest
    // frequency first, so the points come out reversed. The -300 that opens the line is an x
    // before its own factor: -300 x 0.5 = -150.
    const std::vector<Case> cases = {
        {"XYDATA spectrum in Hz, rising",
         "##TITLE= rising\r\n##JCAMP-DX= 4.24\r\n##DATA TYPE= NMR SPECTRUM\r\n"
         "##.OBSERVE FREQUENCY= 100.0\r\n##XUNITS= HZ\r\n##YUNITS= ARBITRARY UNITS\r\n"
         "##XFACTOR= 0.5\r\n##YFACTOR= 0.25\r\n##FIRSTX= -150\r\n##LASTX= 150\r\n"
         "##NPOINTS= 4\r\n##XYDATA= (X++(Y..Y))\r\n-300A6C2D8F4\r\n##END=\r\n",
         true,
         {16, 12, 8, 4},
         {0, 0, 0, 0},
         1e6 / 400.0,
         100.0,
         1.5},
        {"NTUPLES spectrum with $OFFSET",
         "##TITLE= bruker style\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n"
         "##DATA CLASS= NTUPLES\n##ORIGIN= test\n##OWNER= test\n"
         "##.OBSERVE FREQUENCY= 400.13\n##.OBSERVE NUCLEUS= ^1H\n##$OFFSET= 12.5\n"
         "##$SFO1= 400.132\n"
         "##NTUPLES= NMR SPECTRUM\n##VAR_NAME= FREQUENCY, SPECTRUM/REAL, SPECTRUM/IMAG, "
         "PAGE NUMBER\n##SYMBOL= X, R, I, N\n##VAR_TYPE= INDEPENDENT, DEPENDENT, DEPENDENT, PAGE\n"
         "##VAR_FORM= AFFN, ASDF, ASDF, AFFN\n##VAR_DIM= 5, 5, 5, 2\n"
         "##UNITS= HZ, ARBITRARY UNITS, ARBITRARY UNITS,\n"
         "##FIRST= 4000, 0, 0, 1\n##LAST= 0, 0, 0, 2\n##FACTOR= 1, 2, 1, 1\n"
         "##PAGE= N=1\n##DATA TABLE= (X++(R..R)), XYDATA\n4000@JJ\n2000B%J\n0C\n"
         "##PAGE= N=2\n##DATA TABLE= (X++(I..I)), XYDATA\n4000a%V\n0a\n"
         "##END NTUPLES= NMR SPECTRUM\n##END=\n",
         true,
         {0, 2, 4, 4, 6},
         {-1, -1, -1, -1, -1},
         1e6 / 5000.0,
         400.132,
         12.5},
        {"FID as two XYDATA tables",
         "##TITLE= fid\r\n##JCAMP-DX= 5.00\r\n##DATA TYPE= NMR FID\r\n"
         "##.OBSERVE FREQUENCY= 75.47\r\n##XUNITS= SECONDS\r\n##FIRSTX= 0\r\n"
         "##LASTX= 0.0003\r\n##NPOINTS= 4\r\n##YFACTOR= 1\r\n##XYDATA= (X++(R..R))\r\n"
         "0 1.5 -2.5 $$ real\r\n0.0002 3.25E+1 4\r\n##XYDATA= (X++(I..I))\r\n0+1+2-3-4\r\n"
         "##END=\r\n",
         false,
         {1.5, -2.5, 32.5, 4},
         {1, 2, -3, -4},
         100,
         75.47,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFID_2D set = readBack(c.text);
        ASSERT_EQ(set.length_2D(), 1u);
        const TFID& f = set.FID[0];
        EXPECT_EQ(f.domain, c.spectra ? TDomain::dmFrequency : TDomain::dmTime);
        // In the NTUPLES case, 4000@JJ gives 0 1 2. The B of the next line checks the 2, %J adds 2
        // and 3, and 0C only checks the 3. The page's factor 2 makes this 0 2 4 4 6.
        EXPECT_EQ(f.real.sig, c.real);
        // In the NTUPLES case, a is -1 and %V four differences of 0, which makes five points of
        // -1; the a on the last line is their check. In the FID, the signs of 0+1+2-3-4 separate
        // the values, and the leading 0 is the x.
        EXPECT_EQ(f.imag.sig, c.imag);
        // A spectrum's width is its step times the number of points: 300 Hz over three steps is
        // 100 Hz, times 4 is 400 Hz, hence 2500 us. For an FID, the step of the time is the dwell
        // time itself: 0.0003 s over three steps is 100 us.
        EXPECT_FLOAT_EQ(set.dw(), static_cast<float>(c.dwUs));
        // The NTUPLES case has both frequencies, and SFO1 (400.132) is used ahead of .OBSERVE
        // FREQUENCY (400.13).
        EXPECT_DOUBLE_EQ(set.carrierMHz, c.carrierMHz);
        EXPECT_FLOAT_EQ(set.sf1(), static_cast<float>(c.carrierMHz));
        if (c.spectra) {
            ASSERT_TRUE(hasPpmAxis(set));
            // The reference is the frequency of 0 ppm, so the first point has the file's ppm.
            EXPECT_NEAR(pointPpm(set, 0), c.ppmOfPoint0, 1e-9);
        }
    }
}

TEST(JcampForeign, RefusesFilesItCannotRead) {
    const std::string head = "##TITLE= t\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR FID\n";
    const std::string table = "##XUNITS= SECONDS\n##FIRSTX= 0\n##LASTX= 1\n##NPOINTS= 2\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not JCAMP-DX", "hello\n",
         "Cannot read \"x.jdx\": line 1 (\"hello\"): text before the first label (##TITLE=)"},
        {"no title", "##JCAMP-DX= 5\n",
         "Cannot read \"x.jdx\": it does not begin with ##TITLE=, as a JCAMP-DX file does"},
        {"no table", head + "##END=\n",
         "Cannot read \"x.jdx\": it holds no table of points (##XYDATA= or ##DATA TABLE=)"},
        {"infrared",
         "##TITLE= t\n##DATA TYPE= INFRARED SPECTRUM\n" + table +
             "##XYDATA= (X++(Y..Y))\n0 1 2\n##END=\n",
         "Cannot read \"x.jdx\": its ##DATA TYPE= \"INFRARED SPECTRUM\" is not NMR FID or NMR "
         "SPECTRUM"},
        {"too few points", head + table + "##XYDATA= (X++(Y..Y))\n0 1\n##END=\n",
         "Cannot read \"x.jdx\": line 8 (\"##XYDATA= (X++(Y..Y))\"): the table holds 1 points, "
         "not the 2 it says"},
        {"too many points", head + table + "##XYDATA= (X++(Y..Y))\n0 1 2 3\n##END=\n",
         "Cannot read \"x.jdx\": line 9 (\"0 1 2 3\"): the table holds more points than it says "
         "(2)"},
        {"no points count",
         head + "##XUNITS= SECONDS\n##FIRSTX= 0\n##LASTX= 1\n##XYDATA= (X++(Y..Y))\n0 1 2\n",
         "Cannot read \"x.jdx\": line 7 (\"##XYDATA= (X++(Y..Y))\"): the table has no ##NPOINTS="},
        {"bad first x",
         head + "##XUNITS= SECONDS\n##FIRSTX= zero\n##LASTX= 1\n##NPOINTS= 2\n"
                "##XYDATA= (X++(Y..Y))\n0 1 2\n",
         "Cannot read \"x.jdx\": line 8 (\"##XYDATA= (X++(Y..Y))\"): the first x \"zero\" is not a "
         "number"},
        {"peak table", head + "##PEAK TABLE= (XY..XY)\n1 2\n",
         "Cannot read \"x.jdx\": line 4 (\"##PEAK TABLE= (XY..XY)\"): a table of (x, y) pairs, "
         "not of equally spaced points"},
        {"compound file", "##TITLE= link\n##DATA TYPE= LINK\n##BLOCKS= 2\n",
         "Cannot read \"x.jdx\": line 3 (\"##BLOCKS= 2\"): a file of several blocks is not read; "
         "give the block of the spectrum or FID alone"},
        {"FID in hertz",
         head + "##XUNITS= HZ\n##FIRSTX= 0\n##LASTX= 1\n##NPOINTS= 2\n##XYDATA= (X++(Y..Y))\n0 1 "
                "2\n",
         "Cannot read \"x.jdx\": an FID's x is not in seconds"},
        {"time backwards",
         head + "##XUNITS= SECONDS\n##FIRSTX= 1\n##LASTX= 0\n##NPOINTS= 2\n"
                "##XYDATA= (X++(Y..Y))\n0 1 2\n",
         "Cannot read \"x.jdx\": the time of its last point is not after that of its first"},
        {"own dwell time beyond a float",
         head + "##$ZNMR POINTS= 2\n##$ZNMR DW= 1e39\n" + table + "##XYDATA= (X++(Y..Y))\n0 1 2\n",
         "Cannot read \"x.jdx\": line 5 (\"##$ZNMR DW= 1e39\"): the value is not a number from 0 "
         "to the largest 32-bit float"},
        {"label without =", head + "##XUNITS SECONDS\n",
         "Cannot read \"x.jdx\": line 4 (\"##XUNITS SECONDS\"): a label without \"=\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFID_2D set(0, 0);
        // One record is put in beforehand, so that a read that fails after clearing or changing
        // the set would show in the count at the end.
        set.add();
        try {
            readJcampText(set, c.text, "x.jdx");
            FAIL();
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(set.length_2D(), 1u); // left as it was
    }
}

// A repeat count makes any number of points from a few bytes: the table's count is checked
// against the memory limit before any point is made.
TEST(JcampForeign, RefusesTablesBeyondTheMemoryLimit) {
    // The limit of 1 MiB outlives this test unless it is taken off again, which the last line
    // does.
    setMemoryLimitForTesting(std::uint64_t{1} << 20);
    TFID_2D set(0, 0);
    try {
        // The data line is an x of 0, one value 0, and a zero difference repeated 99999999 times,
        // which makes exactly the 100000000 points that ##NPOINTS= gives. The table is consistent,
        // so its size is the only ground for refusing it.
        readJcampText(set,
                      "##TITLE= t\n##DATA TYPE= NMR FID\n##XUNITS= SECONDS\n##FIRSTX= 0\n"
                      "##LASTX= 1\n##NPOINTS= 100000000\n##XYDATA= (X++(Y..Y))\n0@%s9999999\n",
                      "x.jdx");
        // This must not be FAIL, which would return before the limit is reset and leave it in
        // force for the tests that follow.
        ADD_FAILURE();
    } catch (const FileError& e) {
        // The 2.2 GiB comes from 24 bytes for each point: 2.4e9 / 2^30 is about 2.24.
        EXPECT_EQ(std::string(e.what()), "Cannot read \"x.jdx\": its 1 records would need 2.2 GiB, "
                                         "more than the 1.0 MiB limit (set for testing).");
    }
    setMemoryLimitForTesting(0);
}

TEST(JcampForeign, PassesOverAByteOrderMark) {
    TFID_2D set(0, 0);
    // The three bytes in front are the UTF-8 byte order mark. If they were not skipped, they would
    // count as text before the first label, which is an error.
    readJcampText(set,
                  "\xEF\xBB\xBF##TITLE= t\n##DATA TYPE= NMR FID\n##XUNITS= SECONDS\n"
                  "##FIRSTX= 0\n##LASTX= 1E-4\n##NPOINTS= 2\n##XYDATA= (X++(Y..Y))\n0 1 2\n",
                  "x.jdx");
    ASSERT_EQ(set.length_2D(), 1u);
    EXPECT_EQ(set.FID[0].real.sig, (std::vector<double>{1, 2}));
    // Two points make one step, so the dwell time is the whole 1E-4 s, or 100 us.
    EXPECT_FLOAT_EQ(set.dw(), 100);
}

TEST(JcampForeign, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = (dir.path() / "pipe.jdx").string();
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // here, so the reader has to look at the kind of file before such an open, or the test would
    // hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TFID_2D set(0, 0);
    try {
        readJcampFile(set, fifo);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "\"" + fifo + "\": not a regular file (a FIFO)");
    }
}

} // namespace
} // namespace znmr::test
