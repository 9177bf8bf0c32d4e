// znmr info, import and process on small data sets and on the real Bruker and Varian sets.
#include <cmath>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/data_commands.h"
#include "common/text_file.h"
#include "data/process_element.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;

// Runs the commands in-process on files in a temporary folder: the status a call returns is
// compared, and what it prints is caught in string streams and matched, often to the byte.
// GoogleTest builds a new fixture object for each test, so names such as "in" and "out" can be
// used again without meeting files of another test. The statuses checked here follow a pattern: 0
// for success, 1 when an operation fails while it runs, 2 when the input, the recipe text or the
// output file is refused.
class DataCommands : public ::testing::Test {
protected:
    // A set of `records` records of 6 points with distinct values, saved as name.sm2p/.sm2d.
    std::string savedSet(const std::string& name, std::uint32_t records = 2) {
        // The dwell time 2.5 and the frequency 300.125 set below are exact in 32-bit floats, so
        // tests can compare the printed text without rounding digits.
        TFID_2D set(2.5f, 6);
        set.setSf1(300.125f);
        for (std::uint32_t r = 0; r < records; ++r) {
            // A record has to be added before FID[r] is indexed; with records = 0 the loop never
            // runs and the saved set has its 6-point length but no data.
            set.add();
            for (std::uint32_t i = 0; i < 6; ++i) {
                set.FID[r].real.sig[i] = std::cos(0.5 * i) * (r + 1);
                // The product is a double, so r is converted before the subtraction and does not
                // wrap although it is unsigned: point 0 of record 1 is 0 - 1 = -1.
                set.FID[r].imag.sig[i] = 0.25 * i - r;
            }
            set.FID[r].updateAbs();
        }
        const std::string file = (dir.path() / (name + ".sm2p")).string();
        // One call writes both halves of the pair, the .sm2p and the .sm2d beside it. The caller
        // gets the .sm2p path back and derives the other name where it needs it.
        saveProcessedData(set, file);
        return file;
    }
    TempDir dir;
};

// The same file is reported twice, as text for people and as JSON for programs, so a change to one
// form must keep the values of the other.
TEST_F(DataCommands, InfoTextAndJson) {
    const std::string file = savedSet("a", 3);
    std::ostringstream out, err;
    ASSERT_EQ(cli::runInfo(file, false, out, err), 0) << err.str();
    // The whole text is compared. The set holds no carrier, reference or group delay, and no lines
    // for them may appear.
    EXPECT_EQ(out.str(), "AL: 6\nDW: 2.5 us\nSF1: 300.125 MHz\nrecords: 3\n");
    std::ostringstream jout;
    ASSERT_EQ(cli::runInfo(file, true, jout, err), 0);
    // The parser throws on text that is not valid JSON, which fails the test before a key is
    // looked up.
    const auto j = nlohmann::json::parse(jout.str());
    // The values have to be JSON numbers without units: a string "6" would not compare equal to 6.
    EXPECT_EQ(j["AL"], 6);
    EXPECT_EQ(j["records"], 3);
    EXPECT_DOUBLE_EQ(j["DW"].get<double>(), 2.5);
}

TEST_F(DataCommands, InfoErrorsAreOneLine) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::runInfo((dir.path() / "none.sm2p").string(), false, out, err), 2);
    const std::string message = err.str();
    // Counting the line ends proves that a missing file gives one line, not a chain of messages
    // from the layers below.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    const std::string file = savedSet("b");
    // Half of the pair goes away while its parameter file stays readable. The message must then
    // name the .sm2d, although the caller passed the .sm2p.
    std::filesystem::remove(dir.path() / "b.sm2d");
    std::ostringstream err2;
    EXPECT_EQ(cli::runInfo(file, false, out, err2), 2);
    EXPECT_THAT(err2.str(), HasSubstr("b.sm2d"));
}

// A transform followed by its inverse should give the input back, so the test checks the numbers
// as well as the listing, without needing a table of expected spectra.
TEST_F(DataCommands, ProcessAppliesTheOperationsInOrder) {
    const std::string in = savedSet("in");
    const std::string outFile = (dir.path() / "out.sm2p").string();
    std::ostringstream out, err;
    ASSERT_EQ(cli::runProcess(in, outFile, {"fft", "ifft"}, out, err), 0) << err.str();
    // The list shows the listed elements, as the data-process page does; the zero fill of the
    // working element is reported beside it.
    EXPECT_EQ(out.str(), "1: Fast Fourier transformation (FFT)\n"
                         "2: Inverse Fast Fourier transformation (IFFT)\n");
    // 6 points are filled to 8, the next power of two, before the transform. This is a warning, so
    // the status stays 0, and ifft adds none of its own because it already receives 8 points.
    EXPECT_EQ(err.str(),
              "znmr: fft: Warning: The data was automatically zero-filled to 8 points.\n");
    // The element pair gives the zero-filled record back, to 32-bit rounding of the file.
    TFID_2D result(0, 0);
    // The set starts with no points, so the sizes checked below come from the files. The parameter
    // file is read first, then the data.
    result.Readsm2pFile(outFile);
    result.Readsm2dFile(outFile);
    ASSERT_EQ(result.al(), 8u);
    ASSERT_EQ(result.length_2D(), 2u);
    // Point 3 of record 1 was saved as cos(0.5 * 3) * (1 + 1), about 0.1415. Taking the second
    // record also shows that the records were not mixed up.
    EXPECT_NEAR(result.FID[1].real.sig[3], std::cos(1.5) * 2, 1e-6);
    // Index 7 lies in the two points added by the zero fill, so it must come back as zero.
    EXPECT_NEAR(result.FID[1].imag.sig[7], 0.0, 1e-6);
}

TEST_F(DataCommands, ProcessRefusesBeforeReadingOrWriting) {
    const std::string in = savedSet("in");
    const std::string outFile = (dir.path() / "out.sm2p").string();
    std::ostringstream out, err;
    // The first step is good and the second is unknown. The recipe is refused as a whole, with
    // status 2, rather than run up to the bad step.
    EXPECT_EQ(cli::runProcess(in, outFile, {"fft", "bogus"}, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("bogus"));
    EXPECT_FALSE(std::filesystem::exists(outFile));
    std::ostringstream err2;
    // Here the recipe is good and the input is missing: the same status 2, and again no output
    // file may be left behind.
    EXPECT_EQ(cli::runProcess((dir.path() / "missing.sm2p").string(), outFile, {"fft"}, out, err2),
              2);
    EXPECT_FALSE(std::filesystem::exists(outFile));
}

TEST_F(DataCommands, ProcessOfASetWithoutAWholeRecordFails) {
    // No records: the parameter file still states 6 points, so the set is well formed and merely
    // empty.
    const std::string in = savedSet("none", 0);
    const std::string outFile = (dir.path() / "out.sm2p").string();
    std::ostringstream out, err;
    // Doubling nothing would succeed trivially, so the command has to detect the empty set itself.
    // Its message names the data file, which is where the records are lacking.
    EXPECT_EQ(cli::runProcess(in, outFile, {"mul=2"}, out, err), 2);
    EXPECT_EQ(err.str(), "znmr: \"" + (dir.path() / "none.sm2d").string() +
                             "\" holds no whole record: nothing to process\n");
    EXPECT_FALSE(std::filesystem::exists(outFile));
}

// The output pair is replaced as a pair: when its parameter file cannot be, the old data file
// stays as it was.
TEST_F(DataCommands, AnOutputThatCannotBeReplacedKeepsTheOldPair) {
    const std::string in = savedSet("in");
    // The old output has one record and the input two, so the old data file would change in length
    // if the new one replaced it.
    const std::string outFile = savedSet("out", 1);
    const std::string oldData = readFileBytes(dir.path() / "out.sm2d");
    // A folder in place of the parameter file makes its replacement fail. Unlike removed write
    // permission, this also works when the tests run as root.
    std::filesystem::remove(outFile);
    std::filesystem::create_directory(outFile);
    std::ostringstream out, err;
    // The multiplication itself works; failing to write the result counts as a refused output with
    // status 2, not as a failed operation with status 1.
    EXPECT_EQ(cli::runProcess(in, outFile, {"mul=2"}, out, err), 2);
    EXPECT_EQ(err.str(), "znmr: Cannot write \"" + outFile + "\": Is a directory\n");
    EXPECT_EQ(readFileBytes(dir.path() / "out.sm2d"), oldData);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              4); // in.sm2p, in.sm2d, out.sm2p (the folder), out.sm2d: no temporaries
}

TEST_F(DataCommands, RecipesMergeAsTheDataProcessPageDoes) {
    const std::string in = savedSet("in", 3);
    const std::string outFile = (dir.path() / "out.sm2p").string();
    // The script mixes full-line and trailing comments, indentation and a blank line, none of
    // which may reach the steps read from it.
    const auto script =
        dir.write("recipe.txt", "# phase first\nphase0=10\n  phase0=-2.5  # fine tune\n"
                                "\ncuthead=0\ncuthead=1\n");
    struct Case {
        std::vector<std::string> steps;
        const char* listing;
    };
    // Amounts of neighbouring steps of one kind add up: cuthead 1 + 2 = 3, prepended zeros 5 + 2 =
    // 7, phase0 10 - 2.5 = 7.5. Factors multiply, 1 * 2 = 2, while for the pivot the last value
    // wins, 1 after 3. The gauss:0 step leaves no line beside lorentz:5. Flatten prints without a
    // number but still takes a place in the count, so the multiplication after it is number 3.
    const Case cases[] = {
        // Zeros at the end and zeros at the start do not fold into one zero fill.
        {{"cuthead=1", "cuthead=2", "zerofill=3", "zerofill=5:prepend", "zerofill=2:prepend"},
         "1: Cut first 3 point(s)\n2: Zero fill 3 point(s)\n3: Zero fill 7 point(s)\n"},
        {{"phase0=10", "phase0=-2.5", "pivot=3", "pivot=1", "phase1=5"},
         "1: 0th-order phase rotation: 7.5 degree\n2: Set phase pivot at 1-th point\n"
         "3: 1st-order phase rotation: 5 degree\n"},
        {{"cuttail=1", "flatten", "mul=1", "mul=2"},
         "1: Cut last 1 point(s)\nFlatten\n3: Multiplied by 2\n"},
        {{"apod=gauss:0", "apod=lorentz:5", "dc=2", "average"},
         "1: Lorenzian apodization (5Hz)\n"
         "2: DC-offset cut: subtraction by average of the last 2 points\n3: average over T1\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        // The cases share one output path, so from the second on the run also replaces an existing
        // pair, which process does without being asked to.
        ASSERT_EQ(cli::runProcess(in, outFile, c.steps, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), c.listing);
    }
    // Reading a recipe file yields its steps as written, cuthead=0 included; the merging happens
    // later, inside runProcess.
    const auto steps = readRecipeFile(script.string());
    EXPECT_EQ(steps,
              (std::vector<std::string>{"phase0=10", "phase0=-2.5", "cuthead=0", "cuthead=1"}));
    std::ostringstream out, err;
    ASSERT_EQ(cli::runProcess(in, outFile, steps, out, err), 0) << err.str();
    // The four steps become two: 10 - 2.5 = 7.5 degrees, and a cut of 0 + 1 = 1 point.
    EXPECT_EQ(out.str(), "1: 0th-order phase rotation: 7.5 degree\n2: Cut first 1 point(s)\n");
}

TEST_F(DataCommands, AFailingOperationWritesNothing) {
    const std::string in = savedSet("in");
    const std::string outFile = (dir.path() / "out.sm2p").string();
    struct Case {
        std::vector<std::string> steps;
        // Null where the exact text is not compared; the status and the absence of output files
        // are still checked.
        const char* message;
    };
    // In the first case mul=3 succeeds and the message names div=0 alone. Cutting 6 of 6 points is
    // already too many, because no point would be left. In the last case -3e38 still fits a 32-bit
    // float, whose limit is about 3.4e38, so the step is accepted as text and it is the result
    // that is found not finite.
    const Case cases[] = {
        {{"mul=3", "div=0"}, "znmr: div=0: Cannot divide by 0.\n"},
        {{"cuthead=6"},
         "znmr: cuthead=6: Cut-head: You are trying to cut more points than possible.\n"},
        {{"add=nowhere"}, nullptr},
        // The step that first makes a value not finite is named; nothing is written.
        {{"mul=2", "lt=-3e38"},
         "znmr: lt=-3e38: the result holds values that are not finite (NaN or infinity).\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(cli::runProcess(in, outFile, c.steps, out, err), 1);
        if (c.message != nullptr) {
            EXPECT_EQ(err.str(), c.message);
        }
        // Both halves are looked for, because a data file without its parameter file would also be
        // a leftover.
        EXPECT_FALSE(std::filesystem::exists(outFile));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.sm2d"));
    }
    std::ostringstream out, err;
    // An argument that is not a number is found while the recipe is parsed, hence status 2 and not
    // the 1 of an operation that ran and failed.
    EXPECT_EQ(cli::runProcess(in, outFile, {"zerofill=x"}, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("cannot read the operation \"zerofill=x\""));
}

TEST_F(DataCommands, EveryOperationIsReachable) {
    // A 4 x 4 set (square, for the matrix steps) and a second set for the file steps.
    TFID_2D square(1, 4);
    // The loop counters are signed because r - i below goes down to -3; unsigned ones would wrap.
    for (int r = 0; r < 4; ++r) {
        square.add();
        for (int i = 0; i < 4; ++i) {
            // The real part is symmetric and the imaginary part changes sign across the diagonal,
            // so the matrix is Hermitian. In the real part each diagonal value exceeds the sum of
            // the others in its row, for example 4.6 against 1.3 + 1.4 + 1.5 = 4.2 in the last
            // row, which keeps it positive definite.
            square.FID[r].real.sig[i] = (r == i ? 4.0 : 1.0) + 0.1 * (r + i);
            square.FID[r].imag.sig[i] = 0.05 * (r - i);
        }
        square.FID[r].updateAbs();
    }
    const std::string in = (dir.path() / "sq.sm2p").string();
    saveProcessedData(square, in);
    // The file steps take the name without its extension. The operand is the input pair itself, so
    // its size matches.
    const std::string other = (dir.path() / "sq").string();
    const std::string outFile = (dir.path() / "out.sm2p").string();
    // These steps are parsed one at a time and not run as a recipe, so their order and the sizes
    // they would leave do not matter.
    const std::vector<std::string> steps = {"lt=1",
                                            "ilt=1",
                                            "baseline=0,0,0,3,0,0",
                                            "extrapolate=1,2",
                                            "cuttail=1",
                                            "mul=2",
                                            "div=2",
                                            "add=" + other + ":0.5",
                                            "sub=" + other,
                                            "mulfile=" + other,
                                            "divfile=" + other,
                                            "join=" + other,
                                            "cuttail=4",
                                            "xcorr",
                                            "cov",
                                            "cov=inner",
                                            "householder",
                                            "invhouseholder",
                                            "rootmatrix",
                                            "sqr",
                                            "pcw=soft",
                                            "longzerofill=1",
                                            "transpose",
                                            "apod=sinc:3",
                                            "cov=hypercomplex,inner"};
    for (const std::string& step : steps) {
        std::string fault;
        // A null result means the step was not understood, and fault then carries the reason for
        // the failure message.
        EXPECT_NE(parseRecipeStep(step, fault), nullptr) << step << ": " << fault;
    }
    std::ostringstream out, err;
    // A shorter recipe is really executed, including a file step with a factor after the colon.
    EXPECT_EQ(cli::runProcess(in, outFile,
                              {"lt=1", "ilt=1", "add=" + other + ":0.5", "xcorr", "rootmatrix",
                               "sqr", "transpose"},
                              out, err),
              0)
        << err.str();
    // The two lines must stand directly after each other and carry no number, as Flatten does in
    // the merge test.
    EXPECT_THAT(out.str(), HasSubstr("Root Matrix\nsqr test\n"));
}

TEST_F(DataCommands, ImportRealData) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d", "bruker-ir-pseudo2d", "varian-1h-vnmrs",
                           "varian-satrec-arrayed");
    const std::string realdata = realDataDir().string();
    // kind is the format name given to the import, folder the data set below the real data folder,
    // and expected the text that both import and info must print.
    struct Case {
        const char* kind;
        const char* folder;
        const char* expected;
    };
    // The Bruker sets end with a group delay line; the Varian ones have none, since no delay is
    // held for them.
    const Case cases[] = {
        {"bruker", "bruker-aspirin-1d",
         "AL: 8192\nDW: 208.8 us\nSF1: 300.13 MHz\nrecords: 1\ncarrier: 300.132250975 MHz\n"
         "reference: 300.13 MHz\ngroup delay: 61.0208 points\n"},
        {"bruker", "bruker-ir-pseudo2d",
         "AL: 4096\nDW: 277.2 us\nSF1: 600.2 MHz\nrecords: 10\ncarrier: 600.20152017 MHz\n"
         "reference: 600.2 MHz\ngroup delay: 67.9852 points\n"},
        {"vnmr", "varian-1h-vnmrs",
         "AL: 16384\nDW: 166.4 us\nSF1: 599.7932 MHz\nrecords: 1\ncarrier: 599.7931758 MHz\n"
         "reference: 599.790763004 MHz\n"},
        {"vnmr", "varian-satrec-arrayed",
         "AL: 1923\nDW: 5.2 us\nSF1: 196.3445 MHz\nrecords: 12\ncarrier: 196.3444528 MHz\n"
         "reference: 196.318637242 MHz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string outFile = (dir.path() / (std::string(c.folder) + ".sm2p")).string();
        std::ostringstream out, err;
        ASSERT_EQ(cli::runImport(c.kind, realdata + "/" + c.folder, outFile, out, err), 0)
            << err.str();
        EXPECT_EQ(out.str(), c.expected);
        std::ostringstream info;
        ASSERT_EQ(cli::runInfo(outFile, false, info, err), 0) << err.str();
        // Info reads the saved pair afresh, so equal text shows that the carrier, reference and
        // delay survive the parameter file.
        EXPECT_EQ(info.str(), c.expected);
    }
}

TEST_F(DataCommands, ImportRemovesTheGroupDelayOnRequest) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d", "varian-1h-vnmrs");
    const std::string realdata = realDataDir().string();
    const std::string shifted = (dir.path() / "shifted.sm2p").string();
    std::ostringstream out, err;
    // The last argument asks for the removal; the calls that omit it leave the delay in the data.
    ASSERT_EQ(cli::runImport("bruker", realdata + "/bruker-aspirin-1d", shifted, out, err, true), 0)
        << err.str();
    EXPECT_EQ(out.str(), "Group delay removed: 61.0208 points\nAL: 8192\nDW: 208.8 us\n"
                         "SF1: 300.13 MHz\nrecords: 1\ncarrier: 300.132250975 MHz\n"
                         "reference: 300.13 MHz\ngroup delay: 0 points\n");
    // dw and sf1 pass through 32-bit floats, so 208.8 is written as 208.800003051758, while the
    // reference keeps its double value 300.13. The delay is written as 0 and not left out.
    EXPECT_EQ(readFileBytes(shifted),
              "point=8192\r\ndw=208.800003051758\r\nsf1=300.130004882812\r\n"
              "carrier=300.132250975\r\nreference=300.13\r\ngrpdly=0\r\n");
    // The same as importing and then grpdly, to the last bit.
    const std::string raw = (dir.path() / "raw.sm2p").string();
    // The second route to the same result: import with the delay kept, then remove it as a recipe
    // step. The parameter file carries 61.0208333333333, more digits than the printed 61.0208,
    // which the step needs to match the direct route bit for bit.
    const std::string processed = (dir.path() / "processed.sm2p").string();
    ASSERT_EQ(cli::runImport("bruker", realdata + "/bruker-aspirin-1d", raw, out, err), 0);
    EXPECT_THAT(readFileBytes(raw), HasSubstr("\r\ngrpdly=61.0208333333333\r\n"));
    ASSERT_EQ(cli::runProcess(raw, processed, {"grpdly"}, out, err), 0) << err.str();
    // Replacing the last letter turns .sm2p into .sm2d, so this compares the points and the next
    // check the parameters.
    EXPECT_EQ(readFileBytes(processed.substr(0, processed.size() - 1) + "d"),
              readFileBytes(shifted.substr(0, shifted.size() - 1) + "d"));
    EXPECT_EQ(readFileBytes(processed), readFileBytes(shifted));
    EXPECT_EQ(err.str(), "");

    // Varian data hold no delay; nothing is written.
    const std::string varian = (dir.path() / "varian.sm2p").string();
    std::ostringstream vout, verr;
    // The option is refused for this kind of data with status 2 instead of being ignored.
    EXPECT_EQ(cli::runImport("vnmr", realdata + "/varian-1h-vnmrs", varian, vout, verr, true), 2);
    EXPECT_EQ(verr.str(), "znmr: --remove-group-delay is for Bruker data; Varian consoles "
                          "remove the delay themselves\n");
    EXPECT_FALSE(std::filesystem::exists(varian));
}

TEST_F(DataCommands, GrpdlyAndRefThroughProcess) {
    // A set of an older file: no delay, no carrier; only sf1.
    const std::string in = savedSet("old", 1);
    const std::string out1 = (dir.path() / "out.sm2p").string();
    std::ostringstream out, err;
    // Without a number the step takes the delay from the data set. That is known only when the
    // step runs, so this is a failure with status 1, not a parse error.
    EXPECT_EQ(cli::runProcess(in, out1, {"grpdly"}, out, err), 1);
    EXPECT_EQ(err.str(), "znmr: grpdly: grpdly: the data set holds no digital-filter delay; "
                         "give it as grpdly=POINTS\n");
    EXPECT_FALSE(std::filesystem::exists(out1));

    std::ostringstream out2, err2;
    ASSERT_EQ(cli::runProcess(in, out1, {"grpdly=2", "ref=0@1.5"}, out2, err2), 0) << err2.str();
    EXPECT_EQ(out2.str(), "1: Group delay removed: 2 points\n2: Reference: 0 ppm made 1.5 ppm\n");
    // The reference that makes the carrier, at 0 ppm before, read 1.5 ppm; sf1 stands in for
    // the carrier and is not written.
    const double reference = static_cast<double>(300.125f) / (1 + 1.5e-6);
    TFID_2D set(0, 0);
    cli::readDataSet(set, out1);
    // Zero stands for a carrier that is not known.
    EXPECT_EQ(set.carrierMHz, 0);
    EXPECT_NEAR(set.referenceMHz, reference, 1e-12);
    EXPECT_EQ(set.groupDelayPoints, 0);
    EXPECT_EQ(set.FID[0].real.sig[4], 0); // the two points the record held nothing for
    EXPECT_EQ(set.FID[0].real.sig[5], 0);
    std::ostringstream info;
    ASSERT_EQ(cli::runInfo(out1, true, info, err2), 0);
    const auto j = nlohmann::json::parse(info.str());
    // An unknown carrier is left out of the JSON, while the delay removed by the recipe is
    // reported as 0, so readers must test for the key.
    EXPECT_FALSE(j.contains("carrier"));
    EXPECT_NEAR(j["reference"].get<double>(), reference, 1e-12);
    EXPECT_EQ(j["groupDelay"], 0);
}

TEST_F(DataCommands, SavedSpectraReadBackAsSpectra) {
    const std::string in = savedSet("fid", 1);
    const std::string spectrum = (dir.path() / "spectrum.sm2p").string();
    std::ostringstream out, err;
    // zerofill=2 brings the 6 points to 8, so the transform has a power of two to work on.
    ASSERT_EQ(cli::runProcess(in, spectrum, {"zerofill=2", "fft"}, out, err), 0) << err.str();
    TFID_2D set(0, 0);
    cli::readDataSet(set, spectrum);
    ASSERT_EQ(set.length_2D(), 1u);
    EXPECT_EQ(set.FID[0].domain, TDomain::dmFrequency);
    // The same object is loaded again with time data. A domain left over from the spectrum would
    // show here, so reading must set it in both directions.
    cli::readDataSet(set, in);
    EXPECT_EQ(set.FID[0].domain, TDomain::dmTime);
}

} // namespace
} // namespace znmr::test
