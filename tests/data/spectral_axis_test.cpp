// The ppm axis and the filter delay: what the Bruker and Varian readers take from their files,
// how the .sm2p keeps them, the axis against what the spectrometers' own processing wrote
// (Bruker's OFFSET, Varian's rfl and rfp), and ref=FROM@TO.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "common/errors.h"
#include "common/text_file.h"
#include "temp_dir.h"

#include "data/fid.h"
#include "data/process_recipe.h"
#include "data/reference_ppm.h"
#include "data/spectral_axis.h"
#include "real_data.h"
#include "recipe_step_check.h"

namespace znmr {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets a folder of its own and starts in the C locale, so numbers have a decimal point
// whatever locale was set before.
class AxisFiles : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }
    std::string write(const std::string& name, const std::string& bytes) const {
        return dir.write(name, bytes).string();
    }
    // The path without its extension: SaveToFile and Readsm2pFile add .sm2p to it themselves.
    std::string base(const std::string& name = "set") const { return (dir.path() / name).string(); }
    std::string bytesOf(const std::string& name) const { return readFileBytes(dir.path() / name); }
    static TFID_2D oneRecord() {
        TFID_2D set(2, 1);
        set.add();
        set.FID[0].real.sig[0] = 1;
        set.FID[0].updateAbs();
        return set;
    }
    test::TempDir dir;
};

// SetUp deliberately does not call the one of AxisFiles, which would put the C locale back and
// leave nothing to test. The locale belongs to the whole process, so TearDown must restore it for
// the tests that follow.
class AxisFilesCommaLocale : public AxisFiles {
protected:
    void SetUp() override {
        if (!test::useCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

// ------------------------------------------------------------------ imported parameters

struct AxisCase {
    const char* what;
    // The Varian test puts its procpar text here and leaves procs empty.
    std::string acqus;
    std::string procs; // pdata/1/procs; empty: none
    // Carrier and reference are in MHz, with 0 for unknown; the delay is in points, with -1 for
    // unknown, since 0 is a real delay.
    double carrier;
    double reference;
    double delay;
};

TEST_F(AxisFiles, BrukerAxisAndFilterDelay) {
    const std::string bf1 = "##$BF1= 300.13\n";
    // The order of precedence: SFO1 beats BF1 + O1 (in the first case O1 = 1 is ignored), and SF
    // from procs beats BF1 as the reference but leaves the carrier alone. A GRPDLY of 0 or more is
    // taken as it stands; at -1 or without it, DSPFVS and DECIM together pick the delay from a
    // table, 10 and 24 giving 61.02 points. A pair without an entry leaves the delay unknown.
    const std::vector<AxisCase> cases = {
        {"SFO1 is the carrier", bf1 + "##$SFO1= 300.132250975\n##$O1= 1\n", "", 300.132250975,
         300.13, -1},
        {"BF1 and O1 without SFO1", bf1 + "##$O1= 2250.975\n", "", 300.13 + 2250.975 / 1e6, 300.13,
         -1},
        {"BF1 alone", bf1, "", 300.13, 300.13, -1},
        {"nothing", "##$TD= 16\n", "", 0, 0, -1},
        {"SF of the processing", bf1, "##$SF= 300.1299\n##$SI= 32768\n", 300.13, 300.1299, -1},
        {"procs without SF", bf1, "##$SI= 32768\n", 300.13, 300.13, -1},
        {"GRPDLY", bf1 + "##$DSPFVS= 20\n##$DECIM= 3637.33\n##$GRPDLY= 67.9873504638672\n", "",
         300.13, 300.13, 67.9873504638672},
        {"GRPDLY -1: the table", bf1 + "##$GRPDLY= -1\n##$DECIM= 24\n##$DSPFVS= 10\n", "", 300.13,
         300.13, 61.020833333333333},
        {"firmware 12", bf1 + "##$DSPFVS= 12\n##$DECIM= 16\n", "", 300.13, 300.13, 71.625},
        {"a pair the table lacks", bf1 + "##$DSPFVS= 10\n##$DECIM= 5\n", "", 300.13, 300.13, -1},
        {"firmware 20 without GRPDLY", bf1 + "##$DSPFVS= 20\n##$DECIM= 24\n", "", 300.13, 300.13,
         -1},
        {"DECIM alone", bf1 + "##$DECIM= 24\n", "", 300.13, 300.13, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or the procs of one case would be read with the acqus of the
        // next.
        test::TempDir folder;
        folder.write("acqus", c.acqus);
        if (!c.procs.empty())
            folder.write("pdata/1/procs", c.procs);
        // Values of an earlier file must not stay.
        TFID_2D set(3, 7);
        // In the "nothing" case these must come back as 0, 0 and -1.
        set.carrierMHz = 1;
        set.referenceMHz = 2;
        set.groupDelayPoints = 3;
        set.ReadAvanceParFile((folder.path() / "acqus").string());
        // Exact equality holds for BF1 and O1 too, because the expected value is worked out in the
        // same way, 300.13 + 2250.975 / 1e6, and so rounds alike.
        EXPECT_EQ(set.carrierMHz, c.carrier);
        EXPECT_EQ(set.referenceMHz, c.reference);
        EXPECT_EQ(set.groupDelayPoints, c.delay);
    }
}

TEST_F(AxisFiles, BrukerAxisValuesThatAreNotNumbersAreRefused) {
    struct Case {
        std::string acqus, procs;
        std::string message;
    };
    // A value must be a number to its end ("1k" fails), and a frequency must be above 0. The last
    // case shows that the message names procs and counts lines in that file, not in acqus.
    const Case cases[] = {
        {"##$SFO1= x\n", "", "acqus\", line 1: the SFO1 value \"x\" is not a number."},
        {"##$SFO1= -300\n", "", "line 1: the SFO1 value \"-300\" is not a positive frequency."},
        {"##$O1= 1k\n", "", "line 1: the O1 value \"1k\" is not a number."},
        {"##$DSPFVS= 1.5\n", "", "line 1: the DSPFVS value \"1.5\" is not a whole number."},
        {"##$GRPDLY= ?\n", "", "line 1: the GRPDLY value \"?\" is not a number."},
        {"##$BF1= 300\n", "##$SI= 4\n##$SF= 0\n",
         "procs\", line 2: the SF value \"0\" is not a positive frequency."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acqus + c.procs);
        test::TempDir folder;
        folder.write("acqus", c.acqus);
        if (!c.procs.empty())
            folder.write("pdata/1/procs", c.procs);
        TFID_2D set(3, 7);
        try {
            set.ReadAvanceParFile((folder.path() / "acqus").string());
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            // Just the end is compared, because the message begins with the path of a temporary
            // folder.
            EXPECT_THAT(e.what(), testing::EndsWith(c.message));
        }
    }
}

TEST_F(AxisFiles, VnmrCarrierAndReference) {
    const std::string sfrq = "sfrq 1 1 1000000000 0 0 2 1 11 1 64\n1 599.7931758 \n0 \n";
    // The value stands on the line after the name, behind the count of values. The numbers on the
    // name's own line, such as the limits 9e17 and -9e17, must not be taken for it.
    const std::string reffrq = "reffrq 1 1 9e17 -9e17 0 4 1 0 1 64\n1 599.790763004 \n0 \n";
    // The order of the entries does not matter. Unlike the Bruker reader, this one does not fall
    // back on another frequency for a missing reference: without reffrq, or with reffrq 0, it
    // stays 0.
    const std::vector<AxisCase> cases = {
        {"sfrq and reffrq", sfrq + reffrq, "", 599.7931758, 599.790763004, -1},
        {"reffrq first", reffrq + sfrq, "", 599.7931758, 599.790763004, -1},
        {"sfrq alone", sfrq, "", 599.7931758, 0, -1},
        {"never referenced", sfrq + "reffrq 1\n1 0 \n", "", 599.7931758, 0, -1},
        // Only the name itself: the nucleus table and the indirect dimensions have their own.
        {"names that end in reffrq", sfrq + "H1reffrq 1\n1 1 \nreffrq1 1\n1 2 \ndreffrq 1\n1 3 \n",
         "", 599.7931758, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(3, 7);
        set.referenceMHz = 2;
        set.groupDelayPoints = 3;
        set.ReadVnmrFile(write("procpar", c.acqus));
        EXPECT_EQ(set.carrierMHz, c.carrier);
        EXPECT_EQ(set.referenceMHz, c.reference);
        // These files give no filter delay, so the 3 set above must be cleared to unknown.
        EXPECT_EQ(set.groupDelayPoints, -1);
    }
    TFID_2D set(3, 7);
    EXPECT_THROW(set.ReadVnmrFile(write("procpar", "reffrq 1\n1 abc \n")), ConversionError);
}

// ---------------------------------------------------------------------- the .sm2p lines

TEST_F(AxisFiles, AxisAndDelayFollowTheGivenLinesAndReadBack) {
    TFID_2D set = oneRecord();
    set.carrierMHz = 300.132250975;
    set.referenceMHz = 300.12999837254671; // as ref=FROM@TO leaves it
    set.groupDelayPoints = 61.020833333333333;
    // The given lines come first and unchanged, then carrier, reference and grpdly. Numbers are
    // written with up to 15 significant digits, so 300.12999837254671 becomes 300.129998372547.
    set.SaveToFile(base(), std::vector<std::string>{"point=1", "dw=2", "sf1=300.13"});
    EXPECT_EQ(bytesOf("set.sm2p"), "point=1\r\ndw=2\r\nsf1=300.13\r\ncarrier=300.132250975\r\n"
                                   "reference=300.129998372547\r\ngrpdly=61.0208333333333\r\n");
    TFID_2D back(1, 1);
    // The carrier has 12 digits and comes back exactly; the other two lost digits in the writing
    // and are compared within 1e-12.
    back.Readsm2pFile(base());
    EXPECT_EQ(back.carrierMHz, 300.132250975);
    EXPECT_NEAR(back.referenceMHz, set.referenceMHz, 1e-12);
    EXPECT_NEAR(back.groupDelayPoints, 61.020833333333333, 1e-12);

    // Only what is known is written; a removed delay is 0, which is known.
    TFID_2D plain = oneRecord();
    plain.groupDelayPoints = 0;
    plain.SaveToFile(base("plain"), std::vector<std::string>{"point=1"});
    EXPECT_EQ(bytesOf("plain.sm2p"), "point=1\r\ngrpdly=0\r\n");
    // A save without a parameter file writes none.
    plain.SaveToFile(base("data-only"));
    EXPECT_FALSE(fs::exists(dir.path() / "data-only.sm2p"));
}

TEST_F(AxisFiles, AFileWithoutAxisLinesLeavesTheAxisUnknown) {
    dir.write("set.sm2p", "point=2\r\ndw=0.5\r\nsf1=300\r\n");
    TFID_2D set(1, 1);
    set.carrierMHz = 1; // from a set read before
    set.referenceMHz = 2;
    set.groupDelayPoints = 3;
    set.Readsm2pFile(base());
    // Shows that the file was really read, so the cleared axis below is not just that of a failed
    // read.
    EXPECT_EQ(set.al(), 2u);
    EXPECT_EQ(set.carrierMHz, 0);
    EXPECT_EQ(set.referenceMHz, 0);
    EXPECT_EQ(set.groupDelayPoints, -1);
    // The keys as any other line is read: case and blanks do not matter.
    dir.write("set.sm2p", "point=2\r\n Carrier = 400.25\r\nREFERENCE=400\r\nGrpDly = 2.5\r\n");
    // Read into the same set, so the values found replace the unknown ones.
    set.Readsm2pFile(base());
    EXPECT_EQ(set.carrierMHz, 400.25);
    EXPECT_EQ(set.referenceMHz, 400);
    EXPECT_EQ(set.groupDelayPoints, 2.5);
}

TEST_F(AxisFiles, ABadAxisValueFailsNamingItsLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A frequency of 0 and a delay of -1 mean unknown in a set, but in a file they are errors:
    // what is unknown has no line at all. The nan case matters because nan < 0 is false, so a
    // plain test for negative values would let it through.
    const Case cases[] = {
        {"point=2\r\ncarrier=abc\r\n",
         "line 2 (\"carrier=abc\"): the carrier frequency is not a positive number."},
        {"carrier=0\r\n",
         "line 1 (\"carrier=0\"): the carrier frequency is not a positive number."},
        {"reference=-1\r\n",
         "line 1 (\"reference=-1\"): the reference frequency is not a positive number."},
        {"grpdly=-1\r\n", "line 1 (\"grpdly=-1\"): the group delay is not a number of 0 or more "
                          "points."},
        {"grpdly=nan\r\n",
         "line 1 (\"grpdly=nan\"): the group delay is not a number of 0 or more points."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("set.sm2p", c.text);
        TFID_2D set(1, 1);
        try {
            set.Readsm2pFile(base());
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot read \"" + base("set.sm2p") + "\": " + c.message);
        }
    }
}

TEST_F(AxisFilesCommaLocale, AxisLinesKeepThePointWhateverTheLocale) {
    TFID_2D set = oneRecord();
    // Both values are exact in binary, so they can be compared for equality. Under this locale, C
    // library formatting would write 300,5, and reading 300.5 would stop at 300.
    set.carrierMHz = 300.5;
    set.groupDelayPoints = 2.75;
    set.SaveToFile(base(), std::vector<std::string>{"point=1"});
    EXPECT_EQ(bytesOf("set.sm2p"), "point=1\r\ncarrier=300.5\r\ngrpdly=2.75\r\n");
    TFID_2D back(1, 1);
    back.Readsm2pFile(base());
    EXPECT_EQ(back.carrierMHz, 300.5);
    EXPECT_EQ(back.groupDelayPoints, 2.75);
}

class RealAxis : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_REAL_DATA(); }
};

TEST_F(RealAxis, BrukerLeftEdgeIsTheOffsetOfItsOwnProcessing) {
    // pdata/1/procs: SI 32768, OFFSET 15.47866 (the ppm of the first point), SW_p 4789.27 Hz.
    TFID_2D set(1, 1);
    set.ReadAvanceParFile((test::realDataSet("bruker-aspirin-1d") / "acqus").string());
    // OFFSET belongs to a spectrum of 32768 points, so the set takes that length before points are
    // turned into ppm; point 16384 is the centre for this length alone.
    set.setAl(32768);
    ASSERT_TRUE(hasPpmAxis(set));
    // The left edge lies half the width above the carrier: (2250.975 + 4789.272 / 2) / 300.13 =
    // 15.47866. The tolerance is half a unit in the last digit of OFFSET.
    EXPECT_NEAR(pointPpm(set, 0), 15.47866, 5e-6);
    EXPECT_NEAR(pointPpm(set, 32768), 15.47866 - 4789.27203065133 / 300.13, 5e-6);
    // The carrier, 2250.975 Hz above the reference, is at the centre.
    EXPECT_NEAR(pointPpm(set, 16384), 2250.975 / 300.13, 1e-9);
    EXPECT_NEAR(pointOfPpm(set, pointPpm(set, 1234.5)), 1234.5, 1e-9);
}

TEST_F(RealAxis, VarianReferenceLiesWhereRflPutsIt) {
    // procpar: sw 6009.61538462 Hz, rfl 592.011622346 Hz (the distance of the reference line
    // from the right edge), rfp 0 (its ppm).
    TFID_2D set(1, 1);
    set.ReadVnmrFile((test::realDataSet("varian-1h-vnmrs") / "procpar").string());
    ASSERT_TRUE(hasPpmAxis(set));
    // One past the last point is the right edge, half the width below the carrier: -3004.81 Hz.
    // The reference line, 592.01 Hz further left, is then at -2412.80 Hz, and as rfp is 0 that is
    // where 0 ppm must be.
    const double rightEdge = pointOffsetHz(set, set.al());
    EXPECT_NEAR(rightEdge, -6009.61538462 / 2, 1e-3);
    EXPECT_NEAR(pointOffsetHz(set, pointOfPpm(set, 0)) - rightEdge, 592.011622346, 1e-3);
}

// The axis of the Bruker set above without its files: a dwell time of 208.8 us makes a width of
// 1e6 / 208.8 = 4789.27 Hz, so point 0 reads 15.47866 ppm.
TFID_2D aspirinLike() {
    TFID_2D set(208.8f, 32768);
    set.carrierMHz = 300.132250975;
    set.referenceMHz = 300.13;
    return set;
}

TEST(ReferencePpm, ThePointAtFromReadsTo) {
    struct Case {
        double from, to;
    };
    for (const Case c : {Case{7.5, 7.26}, Case{2.294, 2.3}, Case{-0.4, 0}, Case{3, 3}}) {
        SCOPED_TRACE(std::to_string(c.from) + "@" + std::to_string(c.to));
        TFID_2D set = aspirinLike();
        // Found before Process, because afterwards the same ppm value belongs to another point.
        const double point = pointOfPpm(set, c.from);
        TReferencePPM e;
        e.setShift(c.from, c.to);
        ASSERT_EQ(e.Process(set), 0) << e.errorMessage;
        // The frequency at this point stays and the reference changes: new = old * (1e6 + from) /
        // (1e6 + to). From 7.5 to 7.26 it rises by 0.24 ppm, about 72 Hz.
        EXPECT_NEAR(pointPpm(set, point), c.to, 1e-9);
        // The whole axis moves by the same amount, to a part in 10^6 of the shift.
        EXPECT_NEAR(pointPpm(set, 0) - 15.47866, c.to - c.from, 1e-5 + 1e-6 * std::abs(c.to));
        EXPECT_EQ(set.carrierMHz, 300.132250975);
    }
}

TEST(ReferencePpm, ASetWithoutFrequencyHasNoAxisToMove) {
    TFID_2D set(208.8f, 1024);
    set.add();
    TReferencePPM e;
    e.setShift(1, 2);
    // The dwell time is known here, so the missing frequency alone makes the step fail. It must
    // leave the set as it was, with the reference still 0.
    EXPECT_EQ(e.Process(set), 1);
    EXPECT_EQ(e.errorMessage, "ref: the data set has no ppm axis (its spectrometer frequency or "
                              "dwell time is not known)");
    EXPECT_EQ(set.referenceMHz, 0);
    // sf1 alone gives an axis, with 0 ppm at the carrier until referenced.
    set.setSf1(300.13f);
    ASSERT_EQ(e.Process(set), 0);
    // With no reference the step starts from sf1 itself, and moving 1 ppm to 2 ppm lowers it by
    // about one part in 10^6. The cast keeps the rounding of 300.13f, which differs from the
    // double 300.13 by far more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(set.referenceMHz, static_cast<double>(300.13f) * (1e6 + 1) / (1e6 + 2));
}

TEST(ReferencePpm, RecipeArgumentReadsBackExactly) {
    struct Case {
        const char* step;
        bool readable;
    };
    // Exactly one @ with a number on both sides is needed; signs and exponents are allowed.
    const Case cases[] = {
        {"ref=7.26@7.27", true}, {"ref=-0.5@0", true}, {"ref=2.2941234567891@2.3", true},
        {"ref=1e-3@-2", true},   {"ref=7.26", false},  {"ref=1@2@3", false},
        {"ref=@2", false},       {"ref=x@2", false},   {"ref=1@", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const auto step = test::readRecipeStep(c.step, c.readable);
        // For a refused step the helper has already checked the message, and there is no element
        // to go on with.
        if (!step)
            continue;
        std::string fault;
        const std::string again = recipeStep(*step->element);
        const auto back = parseRecipeStep(again, fault);
        ASSERT_NE(back, nullptr) << again;
        // A cast to a reference throws when the element is of another type, so a step read as some
        // other operation fails the test.
        const auto& a = dynamic_cast<const TReferencePPM&>(*step->element);
        const auto& b = dynamic_cast<const TReferencePPM&>(*back->element);
        // Equality without a tolerance: recipeStep must write enough digits to bring
        // 2.2941234567891 back unchanged.
        EXPECT_EQ(a.fromPpm(), b.fromPpm());
        EXPECT_EQ(a.toPpm(), b.toPpm());
    }
    std::string fault;
    const auto step = parseRecipeStep("ref=7.26@7.27", fault);
    // The text must also stay short, without rounding tails such as 7.2599999999999998.
    EXPECT_EQ(recipeStep(*step->element), "ref=7.26@7.27");
    EXPECT_EQ(step->element->caption(), "Reference: 7.26 ppm made 7.27 ppm");
}

} // namespace
} // namespace znmr
