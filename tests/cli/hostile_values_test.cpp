// The commands against files and values that are well formed but meaningless: a key left out, a
// header value equal to what "not given" once meant, samples that are not numbers, numbers no
// instrument has. Each must refuse before anything is written, naming the file, line, option or
// key and the value; none may pass as a success. One table per surface, real files in a scratch
// folder, read by the commands as znmr parses them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cli/analysis_commands.h"
#include "cli/compile_command.h"
#include "cli/data_commands.h"
#include "cli/plot_command.h"
#include "cli/update_command.h"
#include "cli_run_support.h"
#include "data/fid.h"
#include "data/processed_output.h"
#include "ppg_fixture.h"
#include "temp_dir.h"

namespace znmr {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::parseCommandLine;
using test::TempDir;

// "DIR" in a case's text stands for the scratch folder.
std::string inFolder(std::string text, const TempDir& dir) {
    // The search resumes after the path just put in, not at its start. A scratch path that itself
    // contained "DIR" would otherwise be expanded again and again, and the loop would not end.
    for (std::size_t at = text.find("DIR"); at != std::string::npos;
         at = text.find("DIR", at + dir.path().string().size()))
        text.replace(at, 3, dir.path().string());
    return text;
}

// Gives the bytes of a number in the byte order the file format wants, whatever machine the test
// runs on. The value is copied bit for bit, so a NaN or an infinity reaches the file unchanged.
template <typename T> std::string bytesOf(T value, bool bigEndian) {
    auto bits = std::bit_cast<std::array<unsigned char, sizeof(T)>>(value);
    // True when the wanted order differs from the machine's own. On a little-endian machine the
    // 32-bit integer 1 lies in memory as 01 00 00 00; asked for big-endian it is reversed to 00 00
    // 00 01, and asked for little-endian it is left alone.
    if (bigEndian != (std::endian::native == std::endian::big))
        std::reverse(bits.begin(), bits.end());
    return std::string(bits.begin(), bits.end());
}

// A Bruker fid of one record of 64-bit floats, little-endian, padded to its 1024-byte block.
std::string brukerDoubles(const std::vector<double>& values) {
    std::string bytes;
    for (const double v : values)
        bytes += bytesOf(v, false);
    // Eight values take 64 bytes, so 960 zero bytes follow them. The resize would also cut: a list
    // of more than 128 doubles would lose its end without a word.
    bytes.resize(1024, '\0');
    return bytes;
}

// A Bruker fid of one record of 32-bit integers, big-endian as the aspirin set has them.
std::string brukerBigEndianIntegers(const std::vector<std::int32_t>& values) {
    std::string bytes;
    for (const std::int32_t v : values)
        bytes += bytesOf(v, true);
    // Eight integers take 32 bytes and zeros fill the rest. Room ends at 256 values, beyond which
    // the resize drops the surplus.
    bytes.resize(1024, '\0');
    return bytes;
}

// A Varian fid: one block of one trace of single-precision floats, with its block header.
std::string varianFloats(const std::vector<float>& values) {
    const auto i32 = [](std::int32_t v) { return bytesOf(v, true); };
    const auto i16 = [](std::int16_t v) { return bytesOf(v, true); };
    // The count is of single numbers, real and imaginary parts each counted, so four values make
    // two complex points. The sizes in the header follow from it: for four values 16 bytes of
    // trace and 44 bytes of block, the latter with its 28-byte header. The file header itself is
    // 32 bytes, which makes the whole file 76.
    const auto np = static_cast<std::int32_t>(values.size());
    std::string bytes = i32(1) + i32(1) + i32(np) + i32(4) + i32(4 * np) + i32(28 + 4 * np) +
                        i16(0) + i16(0x9) + i32(1);
    // The block header is all zeros, but its length must stay the 28 bytes that the block size
    // above counts, or the samples would start at the wrong place.
    bytes += std::string(28, '\0');
    for (const float v : values)
        bytes += bytesOf(v, true);
    return bytes;
}

// Ends the given parameters with a good spectrometer frequency, so a case spells out only the
// parameters it is about and a missing sw is not mixed up with a missing sfrq.
std::string procpar(const std::string& lines) {
    return lines + "sfrq 1 1 1e9 0 0 2 1 11 1 64\n1 400.1 \n0 \n";
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const std::string goodAcqus = "##$TD= 8\n##$SW_h= 4000\n##$BF1= 400\n";

// One import that must fail: the files to lay out in the scratch folder, by name and exact bytes,
// and the complete error text, in which DIR is replaced by the real folder before the comparison.
struct ImportCase {
    const char* what;
    // Goes to the import command as its first argument, so it picks the reader: "bruker" wants
    // acqus and fid, "vnmr" wants procpar and fid.
    const char* kind;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message; // the whole of standard error
};

TEST(HostileValues, ImportRefusesMeaninglessParametersAndSamples) {
    // Samples are numbered from 1 in pairs of real and imaginary. The NaN at index 3 is the
    // imaginary half of the second pair, hence point 2, and the infinity at index 4 opens the
    // third pair, hence point 3. 1e300 is finite as a double but far above the largest float,
    // about 3.4e38. The dwell time is a million over the width in Hz, so 1e-30 Hz gives 1E36 us.
    const std::vector<ImportCase> cases = {
        {"Bruker without SW_h",
         "bruker",
         {{"acqus", "##$TD= 8\n##$BF1= 400\n"}, {"fid", brukerDoubles({1, 2, 3, 4})}},
         "znmr: Cannot read \"DIR/acqus\": it gives no SW_h, the spectral width the dwell time "
         "comes from.\n"},
        {"Bruker with a width of 1e-30 Hz",
         "bruker",
         {{"acqus", "##$TD= 8\n##$SW_h= 1e-30\n"}, {"fid", brukerDoubles({1, 2, 3, 4})}},
         "znmr: \"DIR/acqus\", line 2: the SW_h value \"1e-30\" gives a dwell time of 1E36 "
         "us, outside the 0.001 us to 100 s a spectrometer samples at.\n"},
        {"Bruker without TD",
         "bruker",
         {{"acqus", "##$SW_h= 4000\n##$BF1= 400\n"}, {"fid", brukerDoubles({1, 2, 3, 4})}},
         "znmr: Cannot read \"DIR/acqus\": it gives no TD, the number of points.\n"},
        {"Bruker with a TD of 1",
         "bruker",
         {{"acqus", "##$TD= 1\n##$SW_h= 4000\n"}, {"fid", brukerDoubles({1, 2, 3, 4})}},
         "znmr: Cannot read \"DIR/acqus\": its TD gives no points.\n"},
        {"Bruker byte order -1",
         "bruker",
         {{"acqus", goodAcqus + "##$BYTORDA= -1\n"},
          {"fid", brukerBigEndianIntegers({1, 2, 3, 4, 5, 6, 7, 8})}},
         "znmr: Cannot read \"DIR/fid\": the byte order BYTORDA=-1 is not known (0 or 1 is).\n"},
        {"Bruker data type -1",
         "bruker",
         {{"acqus", goodAcqus + "##$BYTORDA= 1\n##$DTYPA= -1\n"},
          {"fid", brukerBigEndianIntegers({1, 2, 3, 4, 5, 6, 7, 8})}},
         "znmr: Cannot read \"DIR/fid\": the data type DTYPA=-1 cannot be read (0, 32-bit "
         "integers, and 2, 64-bit floats, can).\n"},
        {"Bruker float NaN",
         "bruker",
         {{"acqus", goodAcqus + "##$BYTORDA= 0\n##$DTYPA= 2\n"},
          {"fid", brukerDoubles({1, 2, 3, nan, 5, 6, 7, 8})}},
         "znmr: Cannot read \"DIR/fid\": record 1, point 2 is not a finite number (NaN, "
         "infinite, or beyond single precision).\n"},
        {"Bruker float infinity",
         "bruker",
         {{"acqus", goodAcqus + "##$BYTORDA= 0\n##$DTYPA= 2\n"},
          {"fid", brukerDoubles({1, 2, 3, 4, -inf, 6, 7, 8})}},
         "znmr: Cannot read \"DIR/fid\": record 1, point 3 is not a finite number (NaN, "
         "infinite, or beyond single precision).\n"},
        {"Bruker float beyond single precision",
         "bruker",
         {{"acqus", goodAcqus + "##$BYTORDA= 0\n##$DTYPA= 2\n"},
          {"fid", brukerDoubles({1e300, 2, 3, 4, 5, 6, 7, 8})}},
         "znmr: Cannot read \"DIR/fid\": record 1, point 1 is not a finite number (NaN, "
         "infinite, or beyond single precision).\n"},
        {"Bruker group delay of 1e308 points",
         "bruker",
         {{"acqus", goodAcqus + "##$GRPDLY= 1e308\n"}, {"fid", brukerDoubles({1, 2, 3, 4})}},
         "znmr: \"DIR/acqus\", line 4: the GRPDLY value 1E308 is no digital filter's "
         "delay (those are below 10000 points).\n"},
        {"Varian without sw",
         "vnmr",
         {{"procpar", procpar("np 7 1 1e9 0 0 2 1 11 1 64\n1 4 \n0 \n")},
          {"fid", varianFloats({1, 2, 3, 4})}},
         "znmr: Cannot read \"DIR/procpar\": it gives no sw, the spectral width the dwell time "
         "comes from.\n"},
        {"Varian float NaN",
         "vnmr",
         {{"procpar", procpar("np 7 1 1e9 0 0 2 1 11 1 64\n1 4 \nsw 1 1 1e9 0 0 2 1 11 1 64\n"
                              "1 4000 \n0 \n")},
          {"fid", varianFloats({1, 2, 3, std::numeric_limits<float>::quiet_NaN()})}},
         "znmr: Cannot read \"DIR/fid\": record 1, point 2 is not a finite number (NaN, "
         "infinite, or beyond single precision).\n"},
        {"Varian float infinity",
         "vnmr",
         {{"procpar", procpar("np 7 1 1e9 0 0 2 1 11 1 64\n1 4 \nsw 1 1 1e9 0 0 2 1 11 1 64\n"
                              "1 4000 \n0 \n")},
          {"fid", varianFloats({std::numeric_limits<float>::infinity(), 2, 3, 4})}},
         "znmr: Cannot read \"DIR/fid\": record 1, point 1 is not a finite number (NaN, "
         "infinite, or beyond single precision).\n"},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so neither an input nor an output of an earlier case can be
        // found by a later one and decide its result.
        const TempDir dir;
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        const std::string out = (dir.path() / "out.sm2p").string();
        const CommandResult r = parseCommandLine(cli::addDataCommands, "import",
                                                 {c.kind, dir.path().string(), "-o", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, inFolder(c.message, dir));
        EXPECT_EQ(r.out, "");
        // The status and the message alone would not show a refusal that came too late: a command
        // could write the output and then complain.
        EXPECT_FALSE(fs::exists(out));
    }
}

// The same files with their values made good import: the refusals above are of the values.
TEST(HostileValues, ImportTakesTheSameFilesWithGoodValues) {
    const TempDir dir;
    dir.write("acqus", goodAcqus + "##$BYTORDA= 1\n##$DTYPA= 0\n##$GRPDLY= 3.5\n");
    // These are eight numbers in a block padded to 1024 bytes. TD decides how many are read, so
    // the zeros behind them must not turn up as points in the record checked below.
    dir.write("fid", brukerBigEndianIntegers({1, 2, 3, 4, 5, 6, 7, 8}));
    const std::string out = (dir.path() / "out.sm2p").string();
    const CommandResult r = parseCommandLine(cli::addDataCommands, "import",
                                             {"bruker", dir.path().string(), "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    TFID_2D set(0, 0);
    cli::readDataSet(set, out);
    // An assertion that ends the test, because the lines below index the first record and would
    // read past an empty set.
    ASSERT_EQ(set.length_2D(), 1u);
    EXPECT_EQ(set.FID[0].real.sig, (std::vector<double>{1, 3, 5, 7})); // big-endian, as given
    EXPECT_EQ(set.FID[0].imag.sig, (std::vector<double>{2, 4, 6, 8}));
    // A width of 4000 Hz gives 1000000 / 4000 = 250 us, which a float holds exactly, so plain
    // equality is enough.
    EXPECT_EQ(set.dw(), 250.0f);
    // The delay must keep its half point; a reader that took it as a whole number would give 3 or
    // 4.
    EXPECT_EQ(set.groupDelayPoints, 3.5);
}

// A data set of four points in the scratch folder: a time signal, or its spectrum with a
// spectrometer frequency (a ppm axis).
std::string savedSet(const TempDir& dir, const std::string& name,
                     const std::function<void(TFID_2D&)>& change = {}) {
    TFID_2D set(10, 8);
    set.add();
    // A decaying rotation, 0.7 radians a point. The values matter to the plot cases, whose
    // messages quote them: the third point has the real part cos(1.4) * exp(-0.4) = 0.113932, and
    // the first has the imaginary part 0.
    for (std::uint32_t i = 0; i < 8; ++i) {
        set.FID[0].real.sig[i] = std::cos(0.7 * i) * std::exp(-0.2 * i);
        set.FID[0].imag.sig[i] = std::sin(0.7 * i) * std::exp(-0.2 * i);
    }
    // The samples were written straight into the arrays, so the magnitude has to be worked out
    // from them afterwards.
    set.FID[0].updateAbs();
    // The change comes after the samples are filled, or the loop would overwrite it, and before
    // the save, so that it reaches the file. The default argument is an empty function, which
    // tests false here; calling it would throw.
    if (change)
        change(set);
    const std::string file = (dir.path() / name).string();
    saveProcessedData(set, file);
    return file;
}

// Makes a spectrum by running the process command itself on a saved time signal. A dwell time of
// 10 us gives a width of 100 kHz, which is 250 ppm at 400 MHz. Eight points then lie 31.25 ppm
// apart and run from 125 down to -93.75 ppm, the ends that the range message quotes.
std::string spectrum(const TempDir& dir) {
    const std::string in = savedSet(dir, "time.sm2p", [](TFID_2D& s) { s.setSf1(400); });
    const std::string out = (dir.path() / "spectrum.sm2p").string();
    // ASSERT cannot be used in a function that returns a value. A failed transform is therefore
    // recorded, but the path is still returned and the calling case goes on.
    EXPECT_EQ(parseCommandLine(cli::addDataCommands, "process", {in, "-o", out, "fft"}).status, 0);
    return out;
}

// Replaces the first occurrence only and writes the file back whole. Text that is not found fails
// the test at once; otherwise a case meant to damage a file would run on a good one. The assertion
// leaves only this helper, not its caller.
void replaceInFile(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = readFileBytes(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// One command line that must fail. The arguments come from a function, not a list, because the
// paths and files in them exist only once the case has its scratch folder.
struct CommandCase {
    const char* what;
    // Registers the group of commands that the named one belongs to, so one table can cover the
    // data, plot and analysis commands.
    void (*add)(CLI::App&, int&);
    const char* command;
    // Makes the files and gives the arguments.
    std::function<std::vector<std::string>(const TempDir&)> arguments;
    // In this table 1 goes with a processing step that fails when applied to the data, and 2 with
    // input that cannot be used at all: an unreadable file, an unknown step, a bad option or a
    // sample that cannot be drawn.
    int status;
    const char* message; // the whole of standard error, or how it starts when it ends in "..."
};

TEST(HostileValues, DataCommandsRefuseMeaninglessSetsAndValues) {
    const std::vector<CommandCase> cases = {
        {"a parameter file without dw", cli::addDataCommands, "process",
         [](const TempDir& d) {
             const std::string in = savedSet(d, "in.sm2p");
             // The parameter file has CRLF line ends. The whole line goes, its end included, so
             // the key is missing rather than empty.
             replaceInFile(in, "dw=10\r\n", "");
             return std::vector<std::string>{in, "-o", (d.path() / "out.sm2p").string(), "fft"};
         },
         2, "znmr: Cannot read \"DIR/in.sm2p\": it gives no dw, the dwell time.\n"},
        {"info of a set without records", cli::addDataCommands, "info",
         [](const TempDir& d) {
             d.write("empty.sm2p", "point=8\r\ndw=10\r\n");
             d.write("empty.sm2d", "");
             return std::vector<std::string>{(d.path() / "empty.sm2p").string()};
         },
         2,
         "znmr: Cannot read \"DIR/empty.sm2d\": its 0 bytes hold no whole record of 8 points.\n"},
        {"plot of a NaN", cli::addPlotCommand, "plot",
         [](const TempDir& d) {
             // Index 2 is reported as point 3. Only the imaginary part is spoilt, and the message
             // must still show the good real part beside it.
             const std::string in =
                 savedSet(d, "in.sm2p", [](TFID_2D& s) { s.FID[0].imag.sig[2] = nan; });
             return std::vector<std::string>{in, "-o", (d.path() / "out.png").string()};
         },
         2,
         "znmr: record 1 of \"DIR/in.sm2p\" cannot be drawn: its point 3 is not a finite "
         "number (real 0.113932, imaginary NAN)\n"},
        {"plot of an infinity", cli::addPlotCommand, "plot",
         [](const TempDir& d) {
             const std::string in =
                 savedSet(d, "in.sm2p", [](TFID_2D& s) { s.FID[0].real.sig[0] = -inf; });
             return std::vector<std::string>{in, "-o", (d.path() / "out.png").string()};
         },
         2,
         "znmr: record 1 of \"DIR/in.sm2p\" cannot be drawn: its point 1 is not a finite "
         "number (real -INF, imaginary 0)\n"},
        {"a delay that leaves no point", cli::addDataCommands, "process",
         [](const TempDir& d) {
             // The delay is shorter than the record, so this tries the edge and not an absurd
             // value: 7 is the largest that leaves a point, and 7.9 is above it.
             return std::vector<std::string>{savedSet(d, "in.sm2p"), "-o",
                                             (d.path() / "out.sm2p").string(), "grpdly=7.9"};
         },
         1,
         "znmr: grpdly=7.9: grpdly: a delay of 7.9 points leaves no point of the record of 8 "
         "points (it can be at most 7)\n"},
        {"a reference at 1e308 ppm", cli::addDataCommands, "process",
         [](const TempDir& d) {
             // The 5 ppm is a possible position, so the refusal comes from the second number
             // alone.
             return std::vector<std::string>{spectrum(d), "-o", (d.path() / "out.sm2p").string(),
                                             "ref=5@1e308"};
         },
         1,
         "znmr: ref=5@1e308: ref: 5 ppm and 1E308 ppm are not positions on the axis (within "
         "100000 ppm of 0)\n"},
        {"a recipe file's unknown step", cli::addDataCommands, "process",
         [](const TempDir& d) {
             d.write("steps.txt", "# aspirin\r\nfft\r\n\r\nphase0=abc\r\n");
             return std::vector<std::string>{savedSet(d, "in.sm2p"), "-o",
                                             (d.path() / "out.sm2p").string(), "--script",
                                             (d.path() / "steps.txt").string()};
         },
         2,
         "znmr: \"DIR/steps.txt\", line 4: cannot read the operation \"phase0=abc\"; the "
         "operations are: fft, ..."},
        {"a recipe file's failing step", cli::addDataCommands, "process",
         [](const TempDir& d) {
             // A delay of 2 would suit a time signal of 8 points, so only its place after fft is
             // wrong. Two steps have succeeded by then, and still no output may appear. The
             // message quotes the step without its trailing comment.
             d.write("steps.txt", "zerofill=8\nfft\ngrpdly=2 # too late\n");
             return std::vector<std::string>{savedSet(d, "in.sm2p"), "-o",
                                             (d.path() / "out.sm2p").string(), "--script",
                                             (d.path() / "steps.txt").string()};
         },
         1,
         "znmr: \"DIR/steps.txt\", line 3: grpdly=2: grpdly: the data set holds spectra; the "
         "delay is removed from the time signals, before fft\n"},
        {"integrals scaled to 0", cli::addAnalysisCommands, "integrate",
         [](const TempDir& d) {
             return std::vector<std::string>{spectrum(d), "--total", "0"};
         },
         2, "znmr: --total wants a positive number, not 0\n"},
        {"integrals scaled to -1", cli::addAnalysisCommands, "integrate",
         [](const TempDir& d) {
             // The value is joined to its option by an equals sign so that the leading minus
             // cannot be taken for the start of another option.
             return std::vector<std::string>{spectrum(d), "--total=-1"};
         },
         2, "znmr: --total wants a positive number, not -1\n"},
        {"a range taking in the whole spectrum", cli::addAnalysisCommands, "integrate",
         [](const TempDir& d) {
             return std::vector<std::string>{spectrum(d), "--ranges", "2000:-2000"};
         },
         2,
         "znmr: range 2000:-2000 ppm reaches past the ends of the spectrum, 125 to -93.75 ppm\n"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        // Called before the command because it does more than list arguments: it creates the files
        // they name, in this case's folder.
        const std::vector<std::string> args = c.arguments(dir);
        const CommandResult r = parseCommandLine(c.add, c.command, args);
        EXPECT_EQ(r.status, c.status);
        const std::string message = inFolder(c.message, dir);
        // The three dots are cut off and only what stands before them is compared, so the list of
        // operations can grow behind "fft, " without touching this test.
        if (message.ends_with("..."))
            EXPECT_EQ(r.err.substr(0, message.size() - 3), message.substr(0, message.size() - 3));
        else
            EXPECT_EQ(r.err, message);
        // Both names are checked after each case, whichever command ran. The spectrum helper
        // writes spectrum.sm2p, so its output is not mistaken for one of these.
        EXPECT_FALSE(fs::exists(dir.path() / "out.sm2p"));
        EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
    }
}

// A program of the gates the tests share, with `declarations` before start and `body` after init.
std::string program(const std::string& declarations, const std::string& body) {
    return "uses = gates.ini;\n" + declarations + "AUX AL = 64;\nAUX DW = 10u;\nstart\ninit\n" +
           body + "relax\n";
}

struct CompileCase {
    const char* what;
    std::string text;
    const char* error; // the error line the compile must print
};

TEST(HostileValues, CompileRefusesPhasesAndFrequenciesNoWordHolds) {
    const std::vector<CompileCase> cases = {
        {"a phase variable of 1e308", program("PHASE P = 1e308;\n", "pulse(10u; TX, PH(P))\n"),
         "[ERROR (5) AT LINE 1] : Out of range!"},
        {"a phase literal of 1e308", program("", "pulse(10u; TX, PH(1e308))\n"),
         "[ERROR (5) AT LINE 5] : Out of range!"},
        {"a phase literal of -1e308", program("", "pulse(10u; TX, PH(-1e308))\n"),
         "[ERROR (5) AT LINE 5] : Out of range!"},
        {"a frequency variable of 1e308",
         program("FREQ F = 1e308;\n", "pulse(10u; TX, DDS(0;F))\n"),
         "[ERROR (113) AT LINE 1] : Frequency is out of range."},
        {"a frequency literal of 1e308", program("", "pulse(10u; TX, DDS(0;1e308))\n"),
         "[ERROR (113) AT LINE 5] : Frequency is out of range."},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        // The program names gates.ini in its uses line, so the file has to lie beside it before
        // the compile starts.
        dir.write("gates.ini", test::fullGates());
        const std::string file = dir.write("p.ppg", c.text).string();
        std::ostringstream out, err;
        EXPECT_EQ(cli::runCompile({file, "", false}, out, err), 1);
        // The error is looked for inside standard output, where the compiler may print other lines
        // too. Both streams are shown if it is missing.
        EXPECT_NE(out.str().find(c.error), std::string::npos) << out.str() << err.str();
    }
}

TEST(HostileValues, TheLineOfAProgramTooLongIsInTheFile) {
    // The listing starts with 3 lines of its own before the delays, one line each: the 2046th
    // delay, on line 5 + 2046 of the file, makes its 2049th line.
    // Lines are numbered as in every other message of the compiler, from the uses line as 0.
    const TempDir dir;
    dir.write("gates.ini", test::fullGates());
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "delay(2u)\n";
    const std::string file = dir.write("long.ppg", program("", body)).string();
    std::ostringstream out, err;
    EXPECT_EQ(cli::runCompile({file, "", false}, out, err), 1);
    EXPECT_NE(out.str().find("[ERROR (7) AT LINE 2050] : Compiled ppg has 3009 lines, which "
                             "exceeds the maximum available (2048) lines."),
              std::string::npos)
        << out.str();
}

struct UpdateCase {
    const char* what;
    // A variable of the program below and its new value, in the form the update command takes.
    const char* update;
};

TEST(HostileValues, UpdateRefusesPhasesAndFrequenciesNoWordHolds) {
    const std::vector<UpdateCase> cases = {
        {"a phase of 1e308", "P=1e308"},
        {"a phase of -1e308", "P=-1e308"},
        {"a frequency of 1e308", "F=1e308"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        dir.write("gates.ini", test::fullGates());
        // The program starts with values that are in range, 90 and 10, and its pulse uses both
        // variables. What is refused is therefore the new value, not the file.
        const std::string file = dir.write("p.ppg", program("PHASE P = 90;\nFREQ F = 10;\n",
                                                            "pulse(10u; TX, PH(P), DDS(0;F))\n"))
                                     .string();
        const CommandResult r =
            test::runCaught(cli::runUpdate, cli::UpdateOptions{file, {c.update}});
        EXPECT_EQ(r.status, 1);
        // Only the opening 13 characters, the length of "Out of Range.", are fixed; what the
        // command prints after them is left open.
        EXPECT_EQ(r.out.substr(0, 13), "Out of Range.") << r.out << r.err;
    }
}

} // namespace
} // namespace znmr
