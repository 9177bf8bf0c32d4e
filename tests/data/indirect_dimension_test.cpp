// The indirect dimension of a 2-D set: what the Bruker, Varian and own parameter files give for
// the time between records and the F1 axis, how the .sm2p keeps it with the kind of every
// record, and the group delay that follows the steps that move the start of the records.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "data/indirect_dimension.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr {
namespace {

namespace fs = std::filesystem;

// Every test works in a temporary folder of its own. base() gives a path without an extension for
// SaveToFile and the .sm2p and .sm2d readers, which add their own, while bytesOf() takes the whole
// file name. The foreign-file tests pass whole names such as "acqus" to base() as well.
class IndirectFiles : public ::testing::Test {
protected:
    // The number locale belongs to the whole process, and the expected bytes, such as 181.866669,
    // need a '.' as the decimal mark.
    void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }
    std::string base(const std::string& name = "set") const { return (dir.path() / name).string(); }
    std::string bytesOf(const std::string& name) const { return readFileBytes(dir.path() / name); }
    // Records of one point each; `spectra` says which are spectra.
    static TFID_2D records(const std::vector<bool>& spectra) {
        // The first argument is the dwell time in microseconds, the second the points of a record.
        // The set starts with no records and each add() appends one.
        TFID_2D set(2, 1);
        for (bool spectrum : spectra) {
            set.add();
            set.FID.back().domain = spectrum ? TDomain::dmFrequency : TDomain::dmTime;
        }
        return set;
    }
    // The order matters: the .sm2p is read first, then the records, and the saved kinds are
    // applied last because there must be records to receive them. The clear() between the two
    // reads must leave those saved kinds in place.
    TFID_2D readBack(const std::string& name = "set") const {
        TFID_2D back(1, 1);
        back.Readsm2pFile(base(name));
        back.clear();
        back.Readsm2dFile(base(name));
        back.applySavedDomains();
        return back;
    }
    test::TempDir dir;
};

// ------------------------------------------------------------------------- the .sm2p lines

TEST_F(IndirectFiles, EveryKindOfRecordIsWrittenAndReadBack) {
    struct Case {
        std::vector<bool> spectra;
        const char* line; // "" for none
    };
    // Record numbers in the line count from 1. Spectra at indexes 1, 2 and 4 are records 2, 3 and
    // 5, so the line says 2-3,5. A run of one is its number alone, a set of spectra throughout
    // needs no list, and a set of time signals gets no line.
    const Case cases[] = {
        {{true, true, true}, "domain=frequency\r\n"},
        {{false, false}, ""},
        {{false, true, true, false, true}, "domain=frequency:2-3,5\r\n"},
        {{true, false, false, false}, "domain=frequency:1\r\n"},
        {{true, true, false, true, true, true}, "domain=frequency:1-2,4-6\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TFID_2D set = records(c.spectra);
        // The caller supplies the parameter lines; SaveToFile puts the line for the kinds after
        // them.
        set.SaveToFile(base(), std::vector<std::string>{"point=1"});
        EXPECT_EQ(bytesOf("set.sm2p"), std::string("point=1\r\n") + c.line);
        const TFID_2D back = readBack();
        // This must stop the test on a wrong count, since the loop below indexes back.FID by the
        // records of the case.
        ASSERT_EQ(back.length_2D(), c.spectra.size());
        for (std::size_t k = 0; k < c.spectra.size(); ++k)
            EXPECT_EQ(back.FID[k].domain == TDomain::dmFrequency, c.spectra[k]) << k;
    }
}

TEST_F(IndirectFiles, TheIndirectAxisIsWrittenWhenKnownAndReadBack) {
    TFID_2D set = records({false, false});
    // The values are given by position: dwell time, carrier, reference, group delay, domain. A
    // change in the order of the fields has to be followed here.
    set.indirect = {181.866669f, 500.13224958474, 500.13, 2.5, TDomain::dmFrequency};
    set.SaveToFile(base(), std::vector<std::string>{"point=1", "dw=2"});
    // The dwell time is a float and gets nine significant digits, enough to give back any float
    // exactly. The frequencies are doubles and keep all the digits they were given. The records
    // themselves are time signals, so there is an indirectdomain line but no domain line.
    EXPECT_EQ(bytesOf("set.sm2p"), "point=1\r\ndw=2\r\nindirectdw=181.866669\r\n"
                                   "indirectcarrier=500.13224958474\r\n"
                                   "indirectreference=500.13\r\nindirectgrpdly=2.5\r\n"
                                   "indirectdomain=frequency\r\n");
    const TFID_2D back = readBack();
    // These compare exactly, not within a tolerance: a value that lost digits on its way through
    // the text would fail.
    EXPECT_EQ(back.indirect.dwellUs, 181.866669f);
    EXPECT_EQ(back.indirect.carrierMHz, 500.13224958474);
    EXPECT_EQ(back.indirect.referenceMHz, 500.13);
    EXPECT_EQ(back.indirect.groupDelayPoints, 2.5);
    EXPECT_EQ(back.indirect.domain, TDomain::dmFrequency);

    // A file without the lines, as every older one, has no indirect axis, whatever was read
    // before.
    dir.write("old.sm2p", "point=1\r\ndw=2\r\nsf1=300\r\n");
    // The copy starts with every indirect value set, so the defaults checked below can only come
    // from the reader resetting them.
    TFID_2D again = back;
    again.Readsm2pFile(base("old"));
    EXPECT_EQ(again.indirect.dwellUs, 0);
    EXPECT_EQ(again.indirect.carrierMHz, 0);
    // No delay is -1 and not 0, because 0 points is a value that an indirectgrpdly line may hold.
    EXPECT_EQ(again.indirect.groupDelayPoints, -1);
    EXPECT_EQ(again.indirect.domain, TDomain::dmTime);
    EXPECT_TRUE(again.savedSpectrumRuns.empty());
}

TEST_F(IndirectFiles, ABadLineFailsNamingIt) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::string runs = "the records that are spectra are not runs of record numbers from "
                             "1, rising, such as 1-3,7.";
    // The lists that are refused are a run that falls, a record 0, a record named twice (2 is
    // already in 1-2), a part that is no number, and an empty list. A message that ends in a space
    // is only the start of the expected text; the loop completes it with the sentence in `runs`,
    // which these five share.
    const Case cases[] = {
        {"domain=frequency:3-1", "line 1 (\"domain=frequency:3-1\"): "},
        {"domain=frequency:0", "line 1 (\"domain=frequency:0\"): "},
        {"domain=frequency:1-2,2", "line 1 (\"domain=frequency:1-2,2\"): "},
        {"domain=frequency:1,x", "line 1 (\"domain=frequency:1,x\"): "},
        {"domain=frequency:", "line 1 (\"domain=frequency:\"): "},
        {"indirectdw=0", "line 1 (\"indirectdw=0\"): the dwell time of the indirect dimension "
                         "is not a positive number."},
        {"indirectcarrier=-5", "line 1 (\"indirectcarrier=-5\"): the frequency of the indirect "
                               "dimension is not a positive number."},
        {"indirectgrpdly=x", "line 1 (\"indirectgrpdly=x\"): the group delay is not a number of "
                             "0 or more points."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("set.sm2p", std::string(c.text) + "\r\n");
        std::string expected = c.message;
        if (expected.back() == ' ')
            expected += runs;
        // A new set for each case, so nothing read by the one before can affect it.
        TFID_2D set(1, 1);
        try {
            set.Readsm2pFile(base());
            // ADD_FAILURE notes the failure and goes on, so the remaining cases still run; FAIL
            // would leave the test here.
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot read \"" + base("set.sm2p") + "\": " + expected);
        }
    }
}

// ------------------------------------------------------------------ this program's arrays

const char* acquiredLines = "point=1024\r\ndw=10\r\nsf1=100\r\n\r\nVariables:\r\n"
                            "T90 (90-degree pulse) = 5u\r\nTAU (echo delay) = 100u\r\n"
                            "A90 (pulse amplitude) = 80\r\nPD (Pulse Delay) = 10m\r\n"
                            "\r\nArray(s):\r\n";

TEST(IndirectArrays, AnArrayedTimeOfEqualStepsGivesTheDwellTime) {
    struct Case {
        const char* arrays;
        float increment; // 0: none
    };
    // The increment is in microseconds whatever unit the variable's own line uses: PD is given as
    // 10m, yet its steps of 1000 count as 1000 us. With two arrayed times, both must step alike:
    // TAU and T90 both rising by 100 give 100, but steps of 100 and 5 give nothing. An array that
    // is not a time, such as A90, is passed over and does not spoil the answer TAU gives.
    const Case cases[] = {
        {"TAU: 4 values ( 100 200 300 400 )", 100},
        {"TAU: 3 values ( 0 0.5 1 )", 0.5f},
        {"no array", 0},
        {"TAU: 1 values ( 100 )", 0},
        {"TAU: 4 values ( 100 200 400 800 )", 0},  // a list, as of an inversion recovery
        {"TAU: 3 values ( 300 200 100 )", 0},      // falling: no dwell time
        {"A90: 3 values ( 10 20 30 )", 0},         // not a time
        {"PD: 3 values ( 1000 2000 3000 )", 1000}, // a time in milliseconds, kept in us
        {"TAU: 3 values ( 100 200 300 )\r\nT90: 3 values ( 5 105 205 )", 100},
        {"TAU: 3 values ( 100 200 300 )\r\nT90: 3 values ( 5 10 15 )", 0}, // which one?
        {"TAU: 3 values ( 100 200 300 )\r\nA90: 3 values ( 1 5 9 )", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrays);
        // acquiredTimeArrays picks the arrays of times out of the lines, and
        // arrayedTimeIncrementUs finds their common step. An empty result is compared as 0.
        const auto step = arrayedTimeIncrementUs(acquiredTimeArrays(
            splitLines(std::string(acquiredLines) + c.arrays + "\r\n"), "set.sm2p"));
        EXPECT_EQ(step.value_or(0), c.increment);
    }
}

TEST_F(IndirectFiles, AnAcquiredSetKnowsTheTimeBetweenItsRecords) {
    dir.write("acq.sm2p", std::string(acquiredLines) + "TAU: 4 values ( 100 200 300 400 )\r\n");
    TFID_2D set(1, 1);
    set.Readsm2pFile(base("acq"));
    EXPECT_EQ(set.indirect.dwellUs, 100);
    // A processed set's own line says it, whatever the array.
    dir.write("acq.sm2p", std::string(acquiredLines) +
                              "TAU: 4 values ( 100 200 300 400 )\r\nindirectdw=20\r\n");
    // The same set is read into again. It held 100 from the first read and the array still steps
    // by 100, so 20 can only come from the indirectdw line.
    set.Readsm2pFile(base("acq"));
    EXPECT_EQ(set.indirect.dwellUs, 20);
}

// ----------------------------------------------------------------------- foreign files

const std::string acqus = "##TITLE= Parameter file\n##$TD= 16\n##$SW_h= 5000\n##$BF1= 400.13\n"
                          "##$SFO1= 400.132\n##$BYTORDA= 0\n##$DTYPA= 0\n##END=\n";

TEST_F(IndirectFiles, BrukerAcqu2sGivesTheF1DwellTimeAndAxis) {
    struct Case {
        const char* what;
        std::string acqu2s; // "" for none
        const char* beside; // another file beside acqus, or ""
        const char* proc2s; // pdata/1/proc2s, or ""
        // Zeros in these three fields mean that the set must end up with no F1 axis.
        float dwellUs;
        double carrier, reference;
    };
    // The two frequencies differ so that exchanging them would show: SFO1 is expected as the
    // carrier, and BF1 as the reference when proc2s gives no SF.
    const std::string axis = "##$SFO1= 100.61\n##$BF1= 100.6\n";
    // The first case also carries an SW_h of 6666, which would give about 150 us instead of the
    // 993.9 us expected, so it shows that SW is the one used. IN_F serves when SW is missing, and
    // its first value is the dwell time itself. The pseudo-2-D case has an acceptable FnMODE and
    // SW; the vdlist beside it is what takes the axis away. A missing FnMODE is treated like 0,
    // which leaves the decision to MC2.
    const Case cases[] = {
        // SW 10 ppm times 100.61 MHz is 1006.1 Hz.
        {"SW in ppm", "##$TD= 64\n##$FnMODE= 1\n##$SW= 10\n##$SW_h= 6666\n" + axis, "", "",
         static_cast<float>(1e6 / 1006.1), 100.61, 100.6},
        {"an undefined mode", "##$TD= 64\n##$FnMODE= 0\n##$SW= 10\n" + axis, "", "",
         static_cast<float>(1e6 / 1006.1), 100.61, 100.6},
        // proc2s gives the reference and, for an undefined mode, the mode.
        {"an undefined mode, QF in MC2", "##$TD= 64\n##$FnMODE= 0\n##$SW= 10\n" + axis, "",
         "##$MC2= 0\n##$SF= 100.5\n", static_cast<float>(1e6 / 1006.1), 100.61, 100.5},
        {"an undefined mode, States in MC2", "##$TD= 64\n##$SW= 10\n" + axis, "",
         "##$MC2= 3\n##$SF= 100.5\n", 0, 0, 0},
        {"IN_F without SW", "##$TD= 64\n##$IN_F= (0..7)\n250 0 0 0 0 0 0 0\n" + axis, "", "", 250,
         100.61, 100.6},
        {"no acqu2s", "", "", "", 0, 0, 0},
        {"a single increment", "##$TD= 1\n##$SW= 10\n" + axis, "", "", 0, 0, 0},
        {"echo-antiecho pairs", "##$TD= 64\n##$FnMODE= 6\n##$SW= 10\n" + axis, "", "", 0, 0, 0},
        {"a pseudo-2-D", "##$TD= 10\n##$FnMODE= 1\n##$SW= 10\n" + axis, "vdlist", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own; in a shared one, the vdlist or acqu2s of one case
        // would be found by the next.
        test::TempDir folder;
        folder.write("acqus", acqus);
        if (!c.acqu2s.empty())
            folder.write("acqu2s", c.acqu2s);
        if (*c.beside != '\0')
            folder.write(c.beside, "10s\n5s\n");
        if (*c.proc2s != '\0')
            folder.write("pdata/1/proc2s", c.proc2s);
        TFID_2D set(0, 0);
        // Starting from 7 makes the cases that expect 0 show that the reader clears an old value
        // and does not just leave it alone.
        set.indirect.dwellUs = 7; // from a set read before
        set.ReadAvanceParFile((folder.path() / "acqus").string());
        EXPECT_FLOAT_EQ(set.indirect.dwellUs, c.dwellUs);
        EXPECT_EQ(set.indirect.carrierMHz, c.carrier);
        EXPECT_EQ(set.indirect.referenceMHz, c.reference);
    }
}

TEST_F(IndirectFiles, ABrukerF1ValueThatIsNoNumberFailsNamingIt) {
    dir.write("acqus", acqus);
    dir.write("acqu2s", "##$TD= 64\n##$SW= ten\n");
    TFID_2D set(0, 0);
    try {
        set.ReadAvanceParFile(base("acqus"));
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        // The message names acqu2s, where the bad value stands, although the caller passed acqus.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read \"" + base("acqu2s") + "\": line 2: SW (\"ten\") is not a number.");
    }
}

TEST_F(IndirectFiles, VarianSw1GivesTheF1DwellTimeOfA2D) {
    struct Case {
        const char* procpar;
        float dwellUs;
    };
    // Each parameter has a header line, then a line with the count of its values and the value.
    // With 128 increments, an sw1 of 5000 Hz gives 1e6 / 5000 = 200 us. With ni at 1, or no ni at
    // all, there is no second dimension and sw1 is ignored.
    const Case cases[] = {
        {"ni 7 1 32767 1 1 2 1 1 1 64\n1 128 \nsw1 1 1 1e9 0 0 2 1 0 1 64\n1 5000 \n", 200},
        {"sw1 1 1 1e9 0 0 2 1 0 1 64\n1 5000 \nni 7 1 32767 1 1 2 1 1 1 64\n1 1 \n", 0},
        {"sw1 1 1 1e9 0 0 2 1 0 1 64\n1 5000 \n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procpar);
        dir.write("procpar", std::string("np 7 1 524288 32 2 2 1 11 1 64\n1 64 \n"
                                         "sw 1 1 5 5 5 2 1 8203 1 64\n1 6000 \n") +
                                 c.procpar);
        TFID_2D set(0, 0);
        set.ReadVnmrFile(base("procpar"));
        EXPECT_FLOAT_EQ(set.indirect.dwellUs, c.dwellUs);
        EXPECT_FLOAT_EQ(set.dw(), static_cast<float>(1e6 / 6000)); // sw, not sw1 after it
    }
}

class RealIndirect : public ::testing::Test {
protected:
    // The check stands in SetUp so that it comes before any test body asks for the folder of a
    // set.
    void SetUp() override { SKIP_WITHOUT_REAL_DATA(); }
    static std::string folder(const char* set) { return test::realDataSet(set).string(); }
};

// bruker-cosy-2d: acqu2s SW 10.9942 ppm, SFO1 500.13224958474 MHz, BF1 500.13; proc2s SF
// 500.13 and SW_p 5498.55397838455 Hz, the width TopSpin's own F1 processing took. Its SW_h,
// 6666.67 Hz, is not that width. The inversion recovery steps through its vdlist, the Varian
// sets are 1-D.
TEST_F(RealIndirect, TheSetsGiveTheirF1AsTheirOwnProcessingDid) {
    TFID_2D cosy(0, 0);
    cosy.ReadAvanceParFile(folder("bruker-cosy-2d") + "/acqus");
    // The dwell time is a float near 181.87 us. Rounding can move it by up to 7.6e-6 us, which
    // moves the width by about 2.3e-4 Hz, so the tolerance is just above what a float can keep.
    EXPECT_NEAR(1e6 / cosy.indirect.dwellUs, 5498.55397838455, 5e-4);
    EXPECT_EQ(cosy.indirect.carrierMHz, 500.13224958474);
    EXPECT_EQ(cosy.indirect.referenceMHz, 500.13);
    EXPECT_EQ(cosy.indirect.domain, TDomain::dmTime);

    TFID_2D ir(0, 0);
    ir.ReadAvanceParFile(folder("bruker-ir-pseudo2d") + "/acqus");
    EXPECT_EQ(ir.indirect.dwellUs, 0);
    for (const char* set : {"varian-1h-vnmrs", "varian-satrec-arrayed"}) {
        TFID_2D varian(0, 0);
        varian.ReadVnmrFile(folder(set) + "/procpar");
        EXPECT_EQ(varian.indirect.dwellUs, 0) << set;
    }
}

// A transform along the records makes that dimension a frequency; the transpose then hands
// the records that kind.
TEST(IndirectTransform, ALongitudinalTransformMakesTheRecordsAxisAFrequency) {
    TFID_2D set(10, 2);
    for (int r = 0; r < 4; ++r)
        set.add();
    set.indirect.dwellUs = 50;
    // A return of 0 means success. The transform runs across the four records, not along the two
    // points of each.
    ASSERT_EQ(set.longitudinalFFT(), 0);
    EXPECT_EQ(set.indirect.domain, TDomain::dmFrequency);
    ProcessList list;
    ASSERT_FALSE(applyRecipe(std::vector<std::string>{"transpose"}, set, list));
    for (const TFID& record : set.FID)
        EXPECT_EQ(record.domain, TDomain::dmFrequency);
    // The transpose exchanges the axes: the 50 us between records becomes the dwell time within a
    // record, and the records' old time axis, which was not transformed, becomes the indirect one.
    EXPECT_EQ(set.dw(), 50);
    EXPECT_EQ(set.indirect.domain, TDomain::dmTime);
}

// ---------------------------------------------------------------------------- group delay

// The delay counts points from the start of each record: a cut takes it down, zeros in front
// put it up, a transform leaves no time signal for it to describe.
TEST(IndirectGroupDelay, FollowsTheStepsThatMoveTheStartOfTheRecords) {
    struct Case {
        std::vector<std::string> steps;
        double delay;
    };
    // The delay 67.75 is exact in binary, so the results can be compared without a tolerance.
    // Zeros or cuts at the tail leave it alone. An inverse transform does not bring back a delay
    // that the transform dropped. After grpdly has removed the delay, a cut leaves -1 as it is,
    // but three zeros in front give 3: they count from a delay of 0, not from the -1 that marks
    // none.
    const Case cases[] = {
        {{"cuthead=60"}, 67.75 - 60},
        {{"cuthead=68"}, -1}, // 0.25 points early is no delay left to remove
        {{"cuthead=67"}, 0.75},
        {{"zerofill=10:prepend"}, 77.75},
        {{"zerofill=10"}, 67.75},
        {{"cuttail=10"}, 67.75},
        {{"fft"}, -1},
        {{"fft", "ifft"}, -1},
        {{"grpdly", "cuthead=2"}, -1},
        {{"grpdly", "zerofill=3:prepend"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.front() + (c.steps.size() > 1 ? " " + c.steps.back() : ""));
        TFID_2D set(10, 128);
        set.add();
        set.FID[0].setDW(10);
        set.groupDelayPoints = 67.75;
        ProcessList list;
        // applyRecipe returns something that tests true when a step fails.
        ASSERT_FALSE(applyRecipe(c.steps, set, list));
        EXPECT_EQ(set.groupDelayPoints, c.delay);
    }
}

TEST_F(IndirectFiles, NoGroupDelayLineAfterTheCut) {
    TFID_2D set(10, 128);
    set.add();
    set.FID[0].setDW(10);
    set.groupDelayPoints = 67.9873504638672;
    ProcessList list;
    ASSERT_FALSE(applyRecipe(std::vector<std::string>{"cuthead=68"}, set, list));
    saveProcessedData(set, base());
    // Cutting 68 of 128 points leaves 60. The delay would be 67.987 - 68, just below 0, so it
    // counts as none and no line for it is written. The record is a time signal and the set has no
    // indirect axis, so no other lines follow.
    EXPECT_EQ(bytesOf("set.sm2p"), "point=60\r\ndw=10\r\nsf1=0\r\n");
}

} // namespace
} // namespace znmr
