// The arrayed delays a set carries: read from Bruker's vdlist, a Varian array and an acquired
// set's parameter lines, kept through the parameter file, and dropped or moved by the steps
// that remake the records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "data/arrayed_delays.h"
#include "data/fid.h"
#include "data/process_array.h"
#include "data/processed_output.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pointwise;

// delaySeconds reads a trimmed number with at most one unit letter. With bare 1, "5m" gives 5e-3
// and "2.5M" gives 2.5e-3, so a capital M is still milli; without a letter the number is
// multiplied by bare, so "7" with 1e-6 gives 7e-6. A negative or infinite number, a two-letter
// unit, a decimal comma, a unit alone and empty text give no value.
TEST(ArrayedDelays, DelaysTakeAUnitLetterOrTheBareUnit) {
    struct Case {
        const char* text;
        double bare;
        // Empty when the text must be refused, which keeps a refusal apart from the valid delay 0.
        std::optional<double> seconds;
    };
    const std::vector<Case> cases = {
        {"10", 1, 10},     {"10s", 1, 10},      {"5m", 1, 5e-3},      {"100u", 1, 100e-6},
        {"20n", 1, 20e-9}, {"2.5M", 1, 2.5e-3}, {" 0.25s ", 1, 0.25}, {"7", 1e-6, 7e-6},
        {"0", 1, 0},       {"1e-3", 1, 1e-3},   {"-1s", 1, {}},       {"10ms", 1, {}},
        {"s", 1, {}},      {"", 1, {}},         {"1,5", 1, {}},       {"inf", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto seconds = delaySeconds(c.text, c.bare);
        // An ASSERT, since it leaves the test on a mismatch: past it both optionals are filled or
        // both empty, so the test of seconds alone also covers reading *c.seconds.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

// GoogleTest builds the fixture anew for each test, so the tests share no files. Within one test
// the loops write the same name again and count on the new text replacing the old.
class DelayFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) const {
        return dir_.write(name, text).string();
    }
    TempDir dir_;
};

TEST_F(DelayFiles, TheParameterFileKeepsThemAndOlderFilesHaveNone) {
    TFID_2D set(10, 4);
    // One record for each of the three delays set below.
    for (int k = 0; k < 3; ++k)
        set.add();
    set.arrayedDelayName = "VD";
    // The middle value has 15 significant digits and is compared exactly after the round trip, so
    // saving it through a 32-bit float or with fewer digits would fail here.
    set.arrayedDelaysSeconds = {0.01, 0.123456789012345, 10};
    const std::string fn = (dir_.path() / "ir.sm2p").string();
    saveProcessedData(set, fn);
    TFID_2D back(0, 0);
    back.Readsm2pFile(fn);
    EXPECT_EQ(back.arrayedDelayName, "VD");
    EXPECT_THAT(back.arrayedDelaysSeconds, ElementsAre(0.01, 0.123456789012345, 10));

    // Read into a set that held delays, a file without them leaves none.
    back.Readsm2pFile(write("old.sm2p", "point=4\r\ndw=10\r\nsf1=100\r\n"));
    EXPECT_EQ(back.arrayedDelayName, "");
    EXPECT_TRUE(back.arrayedDelaysSeconds.empty());
}

// Each line breaks the form in its own way: no list, a word, a negative value, an empty entry, a
// unit letter. The last is stricter than delaySeconds, which takes "1s"; values here are plain
// seconds. The good point=4 line in front makes the expected line number 2.
TEST_F(DelayFiles, ADelaysLineThatCannotBeReadNamesItsFileAndLine) {
    for (const char* line :
         {"delays=VD", "delays=VD:1,x", "delays=VD:1,-2", "delays=VD:1,,2", "delays=VD:1s"}) {
        SCOPED_TRACE(line);
        const std::string fn = write("bad.sm2p", std::string("point=4\r\n") + line + "\r\n");
        TFID_2D set(0, 0);
        try {
            set.Readsm2pFile(fn);
            // Records the failure without throwing, so the loop goes on to the other lines.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot read \"" + fn + "\": line 2 (\"" + line +
                          "\"): the delays are not NAME:V1,V2,... in seconds of 0 or more.");
        }
    }
}

// The lines an acquired data set is saved with: time variables carry a unit letter, and their
// arrays are listed in microseconds.
TEST_F(DelayFiles, AnAcquiredSetGivesItsFirstArrayedTime) {
    const std::string header = "point=1024\r\ndw=10\r\nsf1=100\r\n\r\nVariables:\r\n"
                               "T90 (90-degree pulse) = 5u\r\nVD (recovery delay) = 10000u\r\n"
                               "A90 () = 80\r\nPD (Pulse Delay) = 2s\r\n\r\nArray(s):\r\n";
    struct Case {
        const char* what;
        std::string arrays;
        std::string name;
        std::vector<double> seconds;
    };
    // Array values are microseconds whatever unit the variable itself carries: VD's 10000 becomes
    // 0.01 s, and PD's 1000000 becomes 1 s although PD is given as 2s. The array of A90 is passed
    // over, and with no arrayed time left both name and list stay empty.
    const std::vector<Case> cases = {
        {"one time", "VD: 3 values ( 10000 30000 1E6 )\r\n", "VD", {0.01, 0.03, 1}},
        {"an amplitude first",
         "A90: 2 values ( 10 20 )\r\nPD: 2 values ( 1000000 2000000 )\r\n",
         "PD",
         {1, 2}},
        {"only an amplitude", "A90: 2 values ( 10 20 )\r\n", "", {}},
        {"no array", "no array\r\n", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(0, 0);
        set.Readsm2pFile(write("acq.sm2p", header + c.arrays));
        EXPECT_EQ(set.arrayedDelayName, c.name);
        // DoubleEq leaves room for the rounding of the scaling to seconds; Pointwise also fails
        // when the lengths differ.
        EXPECT_THAT(set.arrayedDelaysSeconds, Pointwise(DoubleEq(), c.seconds));
    }

    // A delays= line, as a processed copy writes, comes first.
    TFID_2D set(0, 0);
    // The delays= line stands after the array and still wins: the array alone would give 1e-6 and
    // 2e-6.
    set.Readsm2pFile(write("both.sm2p", header + "VD: 2 values ( 1 2 )\r\ndelays=VD:5,6\r\n"));
    EXPECT_THAT(set.arrayedDelaysSeconds, ElementsAre(5, 6));

    // Announces 3 values but lists 2.
    const std::string bad = write("bad.sm2p", header + "VD: 3 values ( 1 2 )\r\n");
    try {
        set.Readsm2pFile(bad);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read \"" + bad +
                      "\": line 12 (\"VD: 3 values ( 1 2 )\"): the array of VD is not \"N values "
                      "( V1 ... VN )\".");
    }
}

// Only the path of acqus is passed in; vdlist, pulseprogram and acqu2s are found in the same
// folder.
TEST_F(DelayFiles, BrukerVdlistBesideAcqusWhenThePulseProgramStepsVd) {
    const std::string program = "1 ze\n2 d1\n  p1*2 ph1\n  vd\n  p1 ph2\n  go=2 ph31\n";
    struct Case {
        const char* what;
        std::string vdlist;
        // With nullopt the file is not written at all, which differs from a program that lacks vd:
        // a missing program lets the list count, while one naming vd only in a comment after ";"
        // discards it.
        std::optional<std::string> pulseProgram;
        std::optional<std::string> acqu2s;
        std::vector<double> seconds;
    };
    const std::vector<Case> cases = {
        {"units and bare seconds",
         "10s\n5m\n100u\n0.5\n",
         program,
         std::nullopt,
         {10, 5e-3, 100e-6, 0.5}},
        {"entries past TD of acqu2s were not used",
         "1\n2\n3\n4\n",
         program,
         "##$TD= 3\n",
         {1, 2, 3}},
        {"without a pulse program", "1\n# a comment\n\n2\n", std::nullopt, std::nullopt, {1, 2}},
        {"a pulse program without vd",
         "1\n2\n",
         std::string(";vd in a comment\n1 ze\n  d1\n"),
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, because a pulseprogram or acqu2s left by an earlier case
        // would change the result of the next.
        TempDir folder;
        const std::string acqus = folder.write("acqus", "##$TD= 16\n##$SW_h= 1000\n").string();
        folder.write("vdlist", c.vdlist);
        if (c.pulseProgram)
            folder.write("pulseprogram", *c.pulseProgram);
        if (c.acqu2s)
            folder.write("acqu2s", *c.acqu2s);
        TFID_2D set(0, 0);
        set.ReadAvanceParFile(acqus);
        // The name is the fixed word "vdlist", and it is empty whenever no delays were taken.
        EXPECT_EQ(set.arrayedDelayName, c.seconds.empty() ? "" : "vdlist");
        EXPECT_THAT(set.arrayedDelaysSeconds, Pointwise(DoubleEq(), c.seconds));
    }

    TempDir folder;
    const std::string acqus = folder.write("acqus", "##$TD= 16\n").string();
    // The space between number and unit makes "2 s" unreadable. No pulse program is written, so
    // the list is read, and the message names vdlist rather than the acqus passed in.
    const std::string vdlist = folder.write("vdlist", "1s\n2 s\n").string();
    TFID_2D set(0, 0);
    try {
        set.ReadAvanceParFile(acqus);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read \"" + vdlist +
                      "\": line 2 (\"2 s\"): not a delay (a number of seconds, or with the unit "
                      "s, m or u).");
    }
}

TEST_F(DelayFiles, VarianArrayOfADelayOrAPulse) {
    const std::string start = "np 7 1 1 1 1 2 1 1 1 64\n1 64 \n0 \n";
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        std::vector<double> seconds;
    };
    const std::vector<Case> cases = {
        {"a delay, seconds",
         "array 2 2 256 0 0 2 1 1 1 64\n1 \"tau\"\n0 \n"
         "tau 3 1 100000000 0 1e-06 2 1 16384 1 64\n3 0.001 0.1 5 \n0 \n",
         "tau",
         {0.001, 0.1, 5}},
        {"a pulse, microseconds",
         "array 2 2 256 0 0 2 1 1 1 64\n1 \"pw\"\n0 \n"
         "pw 6 1 13 13 13 2 1 8194 1 64\n2 2.5 5 \n0 \n",
         "pw",
         {2.5e-6, 5e-6}},
        {"a frequency",
         "array 2 2 256 0 0 2 1 1 1 64\n1 \"tof\"\n0 \n"
         "tof 5 1 1e9 -1e9 0 2 1 8194 1 64\n2 100 200 \n0 \n",
         "",
         {}},
        {"two arrayed together", "array 2 2 256 0 0 2 1 1 1 64\n1 \"(d2,p1)\"\n0 \n", "", {}},
        {"nothing arrayed", "array 2 2 256 0 0 2 1 1 1 64\n1 \"\"\n0 \n", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(0, 0);
        set.ReadVnmrFile(write("procpar", start + c.text));
        EXPECT_EQ(set.arrayedDelayName, c.name);
        EXPECT_THAT(set.arrayedDelaysSeconds, Pointwise(DoubleEq(), c.seconds));
    }

    const std::string fn = write("procpar", start + "array 2 2 256 0 0 2 1 1 1 64\n1 \"tau\"\n"
                                                    "0 \ntau 3 1 1 0 0 2 1 1 1 64\n3 0.1 0.2 \n");
    TFID_2D set(0, 0);
    try {
        set.ReadVnmrFile(fn);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\"" + fn +
                      "\", line 8: the tau array does not hold the number of values it "
                      "announces.");
    }
}

TEST(ArrayedDelays, StepsThatRemakeTheRecordsDropThem) {
    // The steps change the set in place, so each block starts from a fresh one.
    const auto makeSet = [] {
        // Three points as well as three records: a transposed set has three records again, so
        // comparing counts could not reveal stale delays.
        TFID_2D set(10, 3);
        for (int k = 0; k < 3; ++k)
            set.add();
        set.arrayedDelayName = "VD";
        set.arrayedDelaysSeconds = {1, 2, 3};
        return set;
    };
    {
        TFID_2D set = makeSet();
        // Reversing keeps each record whole, so the delays move with the records instead of being
        // dropped.
        set.reverse();
        EXPECT_THAT(set.arrayedDelaysSeconds, ElementsAre(3, 2, 1));
        // The index counts from 0 and applies to the reversed order: 3, 2, 1 loses its middle
        // entry.
        set.deleteRecord(1);
        EXPECT_THAT(set.arrayedDelaysSeconds, ElementsAre(3, 1));
    }
    {
        TFID_2D set = makeSet();
        TTranspose transpose;
        // Process returns 0 on success; without this check a step that failed could be mistaken
        // for one that mishandled the delays.
        ASSERT_EQ(transpose.Process(set), 0);
        EXPECT_TRUE(set.arrayedDelaysSeconds.empty());
        EXPECT_EQ(set.arrayedDelayName, "");
    }
    {
        TFID_2D set = makeSet();
        TaverageOverT1 average;
        ASSERT_EQ(average.Process(set), 0);
        EXPECT_TRUE(set.arrayedDelaysSeconds.empty());
    }
    {
        TFID_2D set = makeSet();
        ASSERT_EQ(set.longitudinalFFT(), 0);
        EXPECT_TRUE(set.arrayedDelaysSeconds.empty());
    }
    {
        // A step on each record alone keeps them.
        TFID_2D set = makeSet();
        TFlatten flatten;
        ASSERT_EQ(flatten.Process(set), 0);
        EXPECT_THAT(set.arrayedDelaysSeconds, ElementsAre(1, 2, 3));
    }
}

} // namespace
} // namespace znmr::test
