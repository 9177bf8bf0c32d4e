// znmr export and znmr import jcamp: the options and output paths refused with their texts, the
// CSV rows, the JCAMP-DX round trip through the data files, and the exports read by independent
// readers: NumPy for the .npy of the processed aspirin spectrum, the npm package jcampconverter
// for the JCAMP-DX (each test skips where its reader is not installed).
#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/data_commands.h"
#include "cli/export_command.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "data/spectral_axis.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

// What one export run leaves for a test to check: the status and the two captured texts. The tests
// build the options, run the export through exported(), and then look at the files written, either
// directly, by importing them again or by handing them to an outside reader.
struct Exported {
    int status;
    std::string out, err;
};

// The streams are new for each call, so the texts hold the output of this run alone.
Exported exported(const cli::ExportOptions& o) {
    std::ostringstream out, err;
    const int status = cli::runExport(o, out, err);
    return {status, out.str(), err.str()};
}

// The standard output of a shell command, and whether it ended with status 0.
std::pair<bool, std::string> shell(const std::string& command) {
    std::string output;
    // The pipe carries standard output only; callers that want error text in a failure message add
    // 2>&1 to the command.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {false, ""};
    std::array<char, 65536> buffer{};
    std::size_t n;
    // The count returned by fread decides how much is appended, so zero bytes in the output are
    // kept. Reading goes on until the command closes its end; closing the pipe earlier could kill
    // a command that is still writing.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    // pclose waits for the command and returns its wait status, which is 0 just when it exited
    // normally with 0.
    return {::pclose(pipe) == 0, output};
}

// Supplies a small set with known values, a shortcut for export options and the temporary folder
// they write to. AspirinExport builds on it for the tests with measured data.
class ExportCommand : public ::testing::Test {
protected:
    // Two records of 6 points of time signal, with the delays of an inversion recovery.
    std::string twoRecords() {
        TFID_2D set(20, 6);
        set.setSf1(200.5f);
        for (int r = 0; r < 2; ++r) {
            set.add();
            TFID& f = set.FID.back();
            // The dwell time is set on the record as well as on the set, both 20 us.
            f.setDW(20);
            for (int i = 0; i < 6; ++i) {
                // The values are rounded to floats at once, as the data file stores them. The
                // largest is 0.1 * 6 * 2 = 1.2, from which the compressed JCAMP-DX factor below is
                // worked out.
                f.real.sig[i] = static_cast<float>(0.1 * (i + 1) * (r + 1));
                // Tiny values of about -1e-7 in the first record and values near 1 in the second
                // test both ends of the number formatting. At i = 0 and r = 0 adding r turns -0
                // into 0, so the CSV prints "0".
                f.imag.sig[i] = static_cast<float>(-1e-7 * i + r);
            }
            f.updateAbs();
        }
        set.arrayedDelayName = "VD";
        // One delay for each of the two records, in seconds.
        set.arrayedDelaysSeconds = {0.01, 2};
        const std::string file = (dir.path() / "two.sm2p").string();
        saveProcessedData(set, file);
        return file;
    }

    // Fields not set here keep their defaults, and callers change what they need afterwards. The
    // output name is taken relative to the temporary folder.
    cli::ExportOptions options(const std::string& input, const char* format, const char* out) {
        cli::ExportOptions o;
        o.input = input;
        o.format = format;
        o.output = (dir.path() / out).string();
        return o;
    }

    TempDir dir;
};

TEST_F(ExportCommand, RefusesOptionsAndPathsWithTheirTexts) {
    const std::string input = twoRecords();
    // A file and a folder are put in the way, for the cases that export onto an existing name.
    dir.write("taken.jdx", "old");
    fs::create_directories(dir.path() / "folder");
    struct Case {
        const char* name;
        cli::ExportOptions o;
        std::string message;
    };
    // Makes the options of one case and lets a small function alter them. The parameter is auto
    // because each lambda has a type of its own.
    auto with = [&](const char* format, const char* out, auto change) {
        cli::ExportOptions o = options(input, format, out);
        change(o);
        return o;
    };
    const std::string d = dir.path().string();
    // The cases cover options that contradict each other, a record number beyond the 2 in the
    // file, and output paths that are taken, are a folder or lie in a folder that does not exist.
    // The messages quote full paths, so they are put together from the temporary folder.
    const std::vector<Case> cases = {
        {"record and all", with("csv", "a.csv", [](auto& o) { o.record = 1, o.all = true; }),
         "znmr: give --record K or --all, not both\n"},
        {"compress for CSV", with("csv", "a.csv", [](auto& o) { o.compress = true; }),
         "znmr: --compress is for --format jcamp (CSV and .npy hold the values as they are)\n"},
        {"no such record", with("jcamp", "a.jdx", [](auto& o) { o.record = 3; }),
         "znmr: record 3 is out of range: \"" + input + "\" holds 2 records\n"},
        {"taken", with("jcamp", "taken.jdx", [](auto&) {}),
         "znmr: \"" + d + "/taken.jdx\" already exists: give --overwrite to replace it\n"},
        {"a folder", with("jcamp", "folder", [](auto&) {}),
         "znmr: cannot save to \"" + d + "/folder\": it is not a regular file (a folder)\n"},
        {"no folder", with("npy", "none/a.npy", [](auto&) {}),
         "znmr: cannot save to \"" + d + "/none/a.npy\": the folder \"" + d +
             "/none\" does not exist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exported run = exported(c.o);
        // All refusals share status 2 and print nothing on standard output, so a script cannot
        // mistake one for a finished export.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // After all the refusals the existing file still has its old content; the same path is then
    // accepted once overwrite is set.
    EXPECT_EQ(readFileBytes(dir.path() / "taken.jdx"), "old");
    cli::ExportOptions again = options(input, "jcamp", "taken.jdx");
    again.overwrite = true;
    EXPECT_EQ(exported(again).status, 0);
}

TEST_F(ExportCommand, CsvRowsPerRecordOrAllInOne) {
    const std::string input = twoRecords();
    struct Case {
        const char* name;
        // Records count from 1, and 0 means that none was chosen.
        long long record;
        bool all;
        std::vector<std::string> files;
        std::vector<std::string> firstTwoLines; // of the first file
    };
    // Without a choice, the record number goes before the extension: t.csv becomes t-1.csv and
    // t-2.csv. With one record chosen or all in one file, the name is used as given. All in one
    // gives one time column and two columns per record, here 1 + 2 * 2 = 5.
    const std::vector<Case> cases = {
        {"one file per record",
         0,
         false,
         {"t-1.csv", "t-2.csv"},
         {"time (s),real,imaginary", "0,0.1,0"}},
        {"one record", 2, false, {"t.csv"}, {"time (s),real,imaginary", "0,0.2,1"}},
        {"all in one",
         0,
         true,
         {"t.csv"},
         {"time (s),real 1,imaginary 1,real 2,imaginary 2", "0,0.1,0,0.2,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, since the second and third both write t.csv and an existing file
        // would be refused.
        TempDir out;
        cli::ExportOptions o = options(input, "csv", "");
        o.output = (out.path() / "t.csv").string();
        o.record = c.record;
        o.all = c.all;
        const Exported run = exported(o);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string printed;
        for (const std::string& f : c.files)
            printed += "wrote " + (out.path() / f).string() + "\n";
        // The files are reported one per line, in record order, and nothing else is printed.
        EXPECT_EQ(run.out, printed);
        const std::vector<std::string> lines = readLines(out.path() / c.files.front());
        // A header and one row for each of the 6 points. ASSERT is used because the rows are
        // indexed below.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), c.firstTwoLines);
        // The time is printed in its short exponent form, so 100 us reads 1e-04 and not 0.0001.
        EXPECT_EQ(lines[6].substr(0, lines[6].find(',')), "1e-04"); // 5 x 20 us
    }
}

// export, then import jcamp: the data files hold the same bytes with AFFN; compressed, each
// point within half the factor the file states.
TEST_F(ExportCommand, JcampComesBackThroughImport) {
    const std::string input = twoRecords();
    // The data file is kept as bytes, so the plain form can be compared without any tolerance.
    const std::string original = readFileBytes(fs::path(input).replace_extension(".sm2d"));
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "AFFN");
        // The two forms get different names, since the second export would otherwise be refused as
        // already existing.
        cli::ExportOptions o = options(input, "jcamp", compress ? "c.jdx" : "a.jdx");
        o.compress = compress;
        ASSERT_EQ(exported(o).status, 0);
        const std::string back = (dir.path() / (compress ? "c.sm2p" : "a.sm2p")).string();
        std::ostringstream out, err;
        ASSERT_EQ(cli::runImport("jcamp", o.output, back, out, err), 0) << err.str();
        // The sizes, dwell time and frequency must be recovered from the JCAMP-DX text alone, as
        // the import is given no other file.
        EXPECT_EQ(out.str(), "AL: 6\nDW: 20 us\nSF1: 200.5 MHz\nrecords: 2\n");
        TFID_2D a(0, 0), b(0, 0);
        cli::readDataSet(a, input);
        cli::readDataSet(b, back);
        // The delays come back exactly in both forms; compression affects just the points.
        EXPECT_EQ(b.arrayedDelaysSeconds, a.arrayedDelaysSeconds);
        if (!compress) {
            // Equal bytes mean that the decimal text of each value leads back to the very same
            // 32-bit float.
            EXPECT_EQ(readFileBytes(fs::path(back).replace_extension(".sm2d")), original);
            continue;
        }
        const std::string text = readFileBytes(o.output);
        const std::size_t at = text.find("##FACTOR= ");
        ASSERT_NE(at, std::string::npos);
        // The cut stops before the line feed and keeps the carriage return, which is why the
        // expected text ends in \r.
        const std::string factors = text.substr(at, text.find('\n', at) - at);
        // The largest magnitude is 1.2: the factor is 2^-30, the largest integer 1.2 * 2^30.
        EXPECT_EQ(factors, "##FACTOR= 1e-06, 9.313225746154785e-10, 9.313225746154785e-10, 1\r");
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t i = 0; i < 6; ++i) {
                // 0x1p-31 is 2^-31, half of the factor 2^-30, the most that rounding to the
                // nearest integer can cost. For instance -1e-7 is -107.37 steps and is stored as
                // -107.
                EXPECT_LE(std::fabs(b.FID[r].real.sig[i] - a.FID[r].real.sig[i]), 0x1p-31);
                EXPECT_LE(std::fabs(b.FID[r].imag.sig[i] - a.FID[r].imag.sig[i]), 0x1p-31);
            }
    }
}

// An acquired set's parameter file names its variables and arrays, its experiment file the
// program: each becomes a label of its own, in the JCAMP-DX file and in the .npy's JSON.
TEST_F(ExportCommand, AcquisitionParametersBecomeLabels) {
    TFID_2D set(10, 4);
    set.add();
    set.FID[0].setDW(10);
    const fs::path folder = dir.path() / "run1";
    fs::create_directories(folder);
    // The parameter lines are given by hand, because a set made in memory has no variables or
    // arrays of its own to write.
    set.SaveToFile((folder / "run1.sm2p").string(),
                   std::vector<std::string>{"point=4", "dw=10", "sf1=300.13", "", "Variables:",
                                            "NA (number of scans) = 8", "VD (recovery) = 100m", "",
                                            "Array(s):", "VD: 3 values ( 1000 2000 5000 )"});
    // The stream is a temporary and is closed at the end of this statement, so the export below
    // finds the file complete. Its name differs from run1: it is found by lying in the same folder
    // as the data.
    std::ofstream(folder / "ir.exp") << "[File]\r\nPPGFilename=inversion-recovery.ppg\r\n";
    cli::ExportOptions o = options((folder / "run1.sm2p").string(), "jcamp", "run1.jdx");
    ASSERT_EQ(exported(o).status, 0);
    const std::string text = readFileBytes(o.output);
    // The order is fixed: program, variables, arrays, then the data block. The text in brackets
    // after a variable's name moves behind $$, the JCAMP-DX comment mark.
    EXPECT_NE(text.find("##$ZNMR PROGRAM= inversion-recovery.ppg\r\n##$NA= 8 $$ number of scans"
                        "\r\n##$VD= 100m $$ recovery\r\n##$ARRAY VD= 3 values ( 1000 2000 5000 )"
                        "\r\n##NTUPLES= NMR FID\r\n"),
              std::string::npos)
        << text;
    o = options((folder / "run1.sm2p").string(), "npy", "run1.npy");
    ASSERT_EQ(exported(o).status, 0);
    // The .npy export writes a JSON file of the same base name beside it, for what the array
    // cannot hold.
    const nlohmann::json j = nlohmann::json::parse(readFileBytes(dir.path() / "run1.json"));
    EXPECT_EQ(j["program"], "inversion-recovery.ppg");
    // Values stay text, "8" and not 8, because a variable may carry a suffix, as 100m does.
    EXPECT_EQ(j["parameters"][0],
              (nlohmann::json{{"name", "NA"}, {"value", "8"}, {"caption", "number of scans"}}));
    // Records come first and points second, also when there is just one record.
    EXPECT_EQ(j["shape"], (nlohmann::json{1, 4}));
}

TEST_F(ExportCommand, ImportRefusesABadFileWithItsLine) {
    const std::string bad = dir.write("bad.jdx", "##TITLE= t\n##DATA TYPE= NMR FID\n##XUNITS= "
                                                 "SECONDS\n##FIRSTX= 0\n##LASTX= 1\n##NPOINTS= "
                                                 "2\n##XYDATA= (X++(Y..Y))\n0 1 two\n")
                                .string();
    std::ostringstream out, err;
    EXPECT_EQ(cli::runImport("jcamp", bad, (dir.path() / "out.sm2p").string(), out, err), 2);
    EXPECT_EQ(err.str(), "znmr: Cannot read \"" + bad +
                             "\": line 8 (\"0 1 two\"): the character \"t\" is not part of a "
                             "number\n");
    // The file is refused while it is being read, so no parameter file may appear.
    EXPECT_FALSE(fs::exists(dir.path() / "out.sm2p"));
}

// The pages of an array read by jcampconverter: the record's real and imaginary points in turn,
// each with the time axis.
TEST_F(ExportCommand, JcampconverterReadsTheArrayPages) {
    const fs::path peer = fs::path(ZNMR_SOURCE_DIR) / "tests" / "jcamp_peer";
    // Both Node itself and the installed package are needed; without either the test is skipped
    // instead of failing.
    if (!shell("node --version >/dev/null 2>&1").first ||
        !fs::is_directory(peer / "node_modules" / "jcampconverter"))
        GTEST_SKIP() << "node or jcampconverter is not installed (npm ci in tests/jcamp_peer)";
    const std::string input = twoRecords();
    TFID_2D set(0, 0);
    // The comparison uses the set as read back from the files, which is what the export reads too.
    cli::readDataSet(set, input);
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "AFFN");
        cli::ExportOptions o = options(input, "jcamp", compress ? "c.jdx" : "a.jdx");
        o.compress = compress;
        ASSERT_EQ(exported(o).status, 0);
        // Error output is merged in, so a script that fails shows its reason in the assertion
        // below.
        const auto [ok, printed] =
            shell("node " + (peer / "read.mjs").string() + " " + o.output + " 2>&1");
        ASSERT_TRUE(ok) << printed;
        const nlohmann::json pages = nlohmann::json::parse(printed);
        // Two records with a real and an imaginary page each.
        ASSERT_EQ(pages.size(), 4u);
        for (std::size_t p = 0; p < 4; ++p) {
            EXPECT_EQ(pages[p]["dataType"], "NMR FID");
            const std::vector<double> x = pages[p]["x"], y = pages[p]["y"];
            // Pages 0 and 1 belong to the first record, 2 and 3 to the second, and the even ones
            // are real. Page 3 is thus the imaginary part of the second record.
            const TFID& f = set.FID[p / 2];
            const std::vector<double>& ours = p % 2 == 0 ? f.real.sig : f.imag.sig;
            ASSERT_EQ(y.size(), 6u);
            for (std::size_t i = 0; i < 6; ++i) {
                // The axis is in seconds and starts at 0, with steps of 20 us.
                EXPECT_NEAR(x[i], i * 20e-6, 1e-12);
                // AFFN: the shortest decimal of the float, which the converter holds as a
                // double; compressed: an integer times 2^-30, within half of that.
                if (compress)
                    EXPECT_NEAR(y[i], ours[i], 0x1p-31);
                else
                    EXPECT_EQ(static_cast<float>(y[i]), static_cast<float>(ours[i]));
            }
        }
    }
}

// The aspirin spectrum as examples/aspirin-auto.recipe makes it.
class AspirinExport : public ExportCommand {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
    // both files being present.
    void SetUp() override {
        const std::string realdata = ZNMR_REALDATA_DIR;
        if (!fs::is_directory(realdata + "/bruker-aspirin-1d"))
            GTEST_SKIP() << "no real data beside the checkout";
        raw = (dir.path() / "raw.sm2p").string();
        spectrum = (dir.path() / "aspirin.sm2p").string();
        std::ostringstream out, err;
        ASSERT_EQ(cli::runImport("bruker", realdata + "/bruker-aspirin-1d", raw, out, err), 0)
            << err.str();
        std::vector<std::string> steps;
        // The steps come from the shipped example recipe, so this also checks that the example
        // still parses and runs on the imported data.
        for (RecipeFileStep& s :
             readRecipeFileSteps(std::string(ZNMR_SOURCE_DIR) + "/examples/aspirin-auto.recipe"))
            steps.push_back(s.text);
        ASSERT_EQ(cli::runProcess(raw, spectrum, steps, out, err), 0) << err.str();
    }
    // Paths filled by SetUp: the imported time signal and the spectrum made from it.
    std::string raw, spectrum;
};

TEST_F(AspirinExport, NumpyReadsTheSamePoints) {
    // The Python on the path may be one of its own, without Debian's python3-numpy.
    std::string python;
    // The candidates are tried in order, and one counts only if it can import numpy. Once one is
    // found, the empty check comes first and saves starting the other.
    for (const char* candidate : {"python3", "/usr/bin/python3"})
        if (python.empty() &&
            shell(std::string(candidate) + " -c 'import numpy' 2>/dev/null").first)
            python = candidate;
    if (python.empty())
        GTEST_SKIP() << "python3 with numpy is not installed";
    const Exported run = exported(options(spectrum, "npy", "aspirin.npy"));
    ASSERT_EQ(run.status, 0) << run.err;
    // NumPy reads the array; the data file's float pairs, read by NumPy as well, are the points.
    const fs::path script = dir.write("check.py", R"(import json, sys
import numpy as np
a = np.load(sys.argv[1])
raw = np.fromfile(sys.argv[2], dtype='<f4').reshape(a.shape[0], a.shape[1], 2)
same = a.dtype == np.complex64 and np.array_equal(a.real, raw[..., 0]) and \
    np.array_equal(a.imag, raw[..., 1])
j = json.load(open(sys.argv[3]))
print(a.shape, 'same' if same else 'different', j['AL'], j['domain'], j['reference_MHz'])
)");
    // The arguments are the array, the data file and the JSON file, in the order the script reads
    // them. The script reshapes the raw floats to the array's shape, so a data file of another
    // length raises an error and makes ok false.
    const auto [ok, printed] =
        shell(python + " " + script.string() + " " + (dir.path() / "aspirin.npy").string() + " " +
              (dir.path() / "aspirin.sm2d").string() + " " +
              (dir.path() / "aspirin.json").string() + " 2>&1");
    EXPECT_TRUE(ok) << printed;
    // "same" requires the type complex64 and exact equality of all real and imaginary values. The
    // recipe takes the 8192 imported points to 32768, and the JSON must agree with the array on
    // that length.
    EXPECT_EQ(printed, "(1, 32768) same 32768 frequency 300.13\n");
}

TEST_F(AspirinExport, JcampconverterReadsTheSamePointsAndPpmAxis) {
    const fs::path peer = fs::path(ZNMR_SOURCE_DIR) / "tests" / "jcamp_peer";
    if (!shell("node --version >/dev/null 2>&1").first ||
        !fs::is_directory(peer / "node_modules" / "jcampconverter"))
        GTEST_SKIP() << "node or jcampconverter is not installed (npm ci in tests/jcamp_peer)";
    TFID_2D set(0, 0);
    cli::readDataSet(set, spectrum);
    ASSERT_TRUE(hasPpmAxis(set));
    // In MHz, and so also the number of Hz in one ppm: 300.13 here. It turns the axis error into
    // Hz below.
    const double reference = referenceOf(set);
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "AFFN");
        cli::ExportOptions o = options(spectrum, "jcamp", compress ? "c.jdx" : "a.jdx");
        o.compress = compress;
        o.nucleus = "1H";
        ASSERT_EQ(exported(o).status, 0);
        const auto [ok, printed] =
            shell("node " + (peer / "read.mjs").string() + " " + o.output + " 2>&1");
        ASSERT_TRUE(ok) << printed;
        const nlohmann::json pages = nlohmann::json::parse(printed);
        // One record, so one real and one imaginary page.
        ASSERT_EQ(pages.size(), 2u);
        // Errors are measured against the largest real value, for both pages: the compressed form
        // has a fixed step, so a relative error taken point by point would be meaningless near
        // zero.
        double largest = 0;
        for (const double y : set.FID[0].real.sig)
            largest = std::max(largest, std::fabs(y));
        // The worst deviations are collected and checked once after the loops, instead of
        // reporting up to 32768 failures per page.
        double worstPoint = 0, worstHz = 0;
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(pages[p]["xUnits"], "PPM");
            const std::vector<double> x = pages[p]["x"], y = pages[p]["y"];
            const std::vector<double>& ours = p == 0 ? set.FID[0].real.sig : set.FID[0].imag.sig;
            // Stops here when the lengths differ, because the loop reads ours at each index of y.
            ASSERT_EQ(y.size(), ours.size());
            for (std::size_t i = 0; i < y.size(); ++i) {
                worstPoint = std::max(worstPoint, std::fabs(y[i] - ours[i]) / largest);
                worstHz = std::max(worstHz, std::fabs(x[i] - pointPpm(set, double(i))) * reference);
            }
        }
        EXPECT_LE(worstPoint, 1e-6);
        // 0.1 Hz is about 0.00033 ppm at this reference. The bound covers the whole axis, so an
        // error in the step that builds up towards the last point would be caught as well.
        EXPECT_LE(worstHz, 0.1);
        if (!compress) {
            EXPECT_LT(worstPoint, 1e-7); // the points themselves, to float precision
        }
    }
}

} // namespace
} // namespace znmr::test
