// The files of a saved data set: the .sm2d data file, the .bre/.bim channel files, the text
// exports, the reading of the .sm2p parameter file, and saves that fail without harm.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "comma_locale.h"

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The four little-endian bytes of a float, taken from its bit pattern by shifts so that they do
// not depend on the byte order of the machine running the test.
std::string le(float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((u >> shift) & 0xFF);
    return bytes;
}

std::string points(const std::vector<std::pair<float, float>>& values) {
    std::string bytes;
    for (const auto& [re, im] : values)
        bytes += le(re) + le(im);
    return bytes;
}

struct Point {
    double re;
    double im;
    double abs;
};

// A set holding exactly these records, all of the first record's length, dwell 2 us.
TFID_2D makeSet(const std::vector<std::vector<Point>>& records) {
    TFID_2D set(2.0f, records.empty() ? 0 : static_cast<std::uint32_t>(records[0].size()));
    for (const auto& values : records) {
        set.add();
        TFID& f = set.FID.back();
        for (std::size_t i = 0; i < values.size(); ++i) {
            f.real.sig[i] = values[i].re;
            f.imag.sig[i] = values[i].im;
            f.abs.sig[i] = values[i].abs;
        }
    }
    return set;
}

// Two records of two points whose values have short exact float forms, except 0.1. The
// magnitude channel is saved as the set holds it; its values here are chosen for their printed
// forms, not as magnitudes.
TFID_2D smallSet() {
    return makeSet({{{1, -2, 2.5}, {0.5, 0.25, 0.75}}, {{-1.25, 3, 1e-6}, {0, 0.1, 2.5e20}}});
}

// Two records of four points.
TFID_2D twoByFour() {
    std::vector<std::vector<Point>> records(2);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 4; ++i)
            records[r].push_back({r + i * 0.5, -i * 0.25, 1.0 + i});
    return makeSet(records);
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

class RecordingProgress final : public ProgressIndicator {
public:
    void show(std::uint32_t maximum) override {
        events.push_back("show " + std::to_string(maximum));
    }
    void position(std::uint32_t value) override {
        events.push_back("position " + std::to_string(value));
    }
    void hide() override { events.push_back("hide"); }
    std::vector<std::string> events;
};

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }

    std::string base(const std::string& name = "set") const { return (dir.path() / name).string(); }
    std::string bytesOf(const std::string& name) const { return readFileBytes(dir.path() / name); }
    // The names in the folder: what a save left behind, temporaries included.
    std::set<std::string> files(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> files() const { return files(dir.path()); }

    TempDir dir;
};

// ------------------------------------------------------------------------------ saving

TEST_F(DataFiles, EveryFileOfASmallSetByteForByte) {
    TFID_2D set = smallSet();
    set.saveMode = TsaveMode::smBoth;
    set.saveReImSeparately = true;
    set.SaveToFile(base());

    struct Expected {
        const char* name;
        std::string bytes;
    };
    const Expected expected[] = {
        // 1, -2 | 0.5, 0.25 | -1.25, 3 | 0, 0.1 (rounded to 0x3DCCCCCD)
        {"set.sm2d", "\x00\x00\x80\x3F\x00\x00\x00\xC0\x00\x00\x00\x3F\x00\x00\x80\x3E"
                     "\x00\x00\xA0\xBF\x00\x00\x40\x40\x00\x00\x00\x00\xCD\xCC\xCC\x3D"s},
        {"set.bre", "\x00\x00\x80\x3F\x00\x00\x00\x3F\x00\x00\xA0\xBF\x00\x00\x00\x00"s},
        {"set.bim", "\x00\x00\x00\xC0\x00\x00\x80\x3E\x00\x00\x40\x40\xCD\xCC\xCC\x3D"s},
        // The text keeps the 64-bit values: 0.1, not the 0.100000001490116 of the binary files.
        {"set.dat",
         "1   -2   2.5\r\n0.5   0.25   0.75\r\n-1.25   3   1E-6\r\n0   0.1   2.5E20\r\n"},
        {"set.real", "1  0.5  \r\n-1.25  0  \r\n"},
        {"set.imag", "-2  0.25  \r\n3  0.1  \r\n"},
        {"set.abs", "2.5  0.75  \r\n1E-6  2.5E20  \r\n"},
    };
    std::set<std::string> names;
    for (const auto& e : expected) {
        EXPECT_EQ(bytesOf(e.name), e.bytes) << e.name;
        names.insert(e.name);
    }
    EXPECT_EQ(files(), names); // no .sm2p, no temporary
}

TEST_F(DataFiles, SaveModeAndSeparateChannelsChooseTheFiles) {
    struct Case {
        TsaveMode mode;
        bool separately;
        std::set<std::string> names;
    };
    const std::set<std::string> all = {"set.bre",  "set.bim",  "set.sm2d", "set.dat",
                                       "set.real", "set.imag", "set.abs"};
    const Case cases[] = {
        {TsaveMode::smBinary, false, {"set.sm2d"}},
        {TsaveMode::smBinary, true, {"set.bre", "set.bim", "set.sm2d"}},
        // The two old modes save as smBinary does.
        {TsaveMode::smAsci, false, {"set.sm2d"}},
        {TsaveMode::smAsci, true, {"set.bre", "set.bim", "set.sm2d"}},
        {TsaveMode::smAbs, false, {"set.sm2d"}},
        {TsaveMode::smAbs, true, {"set.bre", "set.bim", "set.sm2d"}},
        {TsaveMode::smBoth, false, {"set.sm2d", "set.dat"}},
        {TsaveMode::smBoth, true, all},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        const fs::path folder = dir.path() / std::to_string(n++);
        fs::create_directory(folder);
        TFID_2D set = twoByFour();
        set.saveMode = c.mode;
        set.saveReImSeparately = c.separately;
        set.SaveToFile((folder / "set").string());
        EXPECT_EQ(files(folder), c.names);

        const auto sizeOf = [&](const char* name) { return fs::file_size(folder / name); };
        EXPECT_EQ(sizeOf("set.sm2d"), 64u);
        if (c.separately) {
            EXPECT_EQ(sizeOf("set.bre"), 32u);
            EXPECT_EQ(sizeOf("set.bim"), 32u);
        }
        if (c.names.count("set.dat") != 0) {
            const std::string dat = readFileBytes(folder / "set.dat");
            EXPECT_EQ(countOf(dat, "\r\n"), 8u); // one line per point of both records
            EXPECT_EQ(readLines(folder / "set.dat").size(), 8u);
        }
        if (c.names.count("set.real") != 0) {
            for (const char* name : {"set.real", "set.imag", "set.abs"}) {
                const std::string text = readFileBytes(folder / name);
                EXPECT_EQ(countOf(text, "  \r\n"), 2u) << name; // a line per record
                EXPECT_EQ(countOf(text, "\r\n"), 2u) << name;
            }
        }
    }
}

TEST_F(DataFiles, RecordLinesEndWithTwoSpaces) {
    TFID_2D set = twoByFour();
    set.saveMode = TsaveMode::smBoth;
    set.saveReImSeparately = true;
    set.SaveToFile(base());
    EXPECT_EQ(bytesOf("set.real"), "0  0.5  1  1.5  \r\n1  1.5  2  2.5  \r\n");
    EXPECT_EQ(bytesOf("set.imag"), "0  -0.25  -0.5  -0.75  \r\n0  -0.25  -0.5  -0.75  \r\n");
    EXPECT_EQ(bytesOf("set.abs"), "1  2  3  4  \r\n1  2  3  4  \r\n");
}

TEST_F(DataFiles, EmptySetAndEmptyRecordsSaveEmptyFilesAndEmptyLines) {
    TFID_2D none = makeSet({});
    none.saveMode = TsaveMode::smBoth;
    none.saveReImSeparately = true;
    none.SaveToFile(base("none"));
    for (const char* name : {"none.sm2d", "none.bre", "none.bim", "none.dat", "none.real"})
        EXPECT_EQ(bytesOf(name), "") << name;

    TFID_2D zeroLength(1.0f, 0);
    zeroLength.add();
    zeroLength.add();
    zeroLength.saveMode = TsaveMode::smBoth;
    zeroLength.saveReImSeparately = true;
    zeroLength.SaveToFile(base("zero"));
    EXPECT_EQ(bytesOf("zero.sm2d"), "");
    EXPECT_EQ(bytesOf("zero.dat"), "");
    EXPECT_EQ(bytesOf("zero.real"), "\r\n\r\n"); // still a line per record
}

TEST_F(DataFiles, TheExtensionOfTheNameIsReplaced) {
    struct Case {
        std::string fn;   // relative to the folder
        std::string data; // the .sm2d written
    };
    fs::create_directory(dir.path() / "v1.2");
    const Case cases[] = {
        {"a", "a.sm2d"},     {"b.sm2p", "b.sm2d"},          {"c.sm2d", "c.sm2d"},
        {"d.xyz", "d.sm2d"}, {"e.sm2p.old", "e.sm2p.sm2d"}, {"v1.2/f", "v1.2/f.sm2d"},
    };
    for (const auto& c : cases) {
        TFID_2D set = twoByFour();
        set.SaveToFile(base(c.fn));
        EXPECT_EQ(fs::file_size(dir.path() / c.data), 64u) << c.fn;

        // Any form of the name reads the same data file back.
        TFID_2D back(2.0f, 4);
        back.Readsm2dFile(base(c.fn));
        EXPECT_EQ(back.length_2D(), 2u) << c.fn;
    }
}

TEST_F(DataFiles, SavingReplacesTheWholeOldFile) {
    dir.write("set.sm2d", std::string(1000, 'x'));
    dir.write("set.dat", std::string(1000, 'x'));
    TFID_2D set = twoByFour();
    set.saveMode = TsaveMode::smBoth;
    set.SaveToFile(base());
    EXPECT_EQ(fs::file_size(dir.path() / "set.sm2d"), 64u);
    EXPECT_EQ(bytesOf("set.dat").substr(0, 11), "0   0   1\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"set.sm2d", "set.dat"}));
}

// A temporary file made by mkstemp would carry mode 0600 into place; a saved data set must be
// readable by the others the umask lets read it, as any new file.
TEST_F(DataFiles, SavedFilesHaveThePermissionsTheUmaskGives) {
    const mode_t old = ::umask(022);
    TFID_2D set = twoByFour();
    set.saveReImSeparately = true;
    set.SaveToFile(base());
    ::umask(old);
    for (const char* name : {"set.sm2d", "set.bre", "set.bim"})
        EXPECT_EQ(fs::status(dir.path() / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read)
            << name;
}

// ---------------------------------------------------------------------- failed saves

TEST_F(DataFiles, SavingIntoAMissingFolderFailsAndCreatesNothing) {
    TFID_2D set = twoByFour();
    set.saveReImSeparately = true;
    const fs::path missing = dir.path() / "missing";
    try {
        set.SaveToFile((missing / "set").string());
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"" + (missing / "set.bre").string() + "\""));
        EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(files().empty());
}

// Lowers the largest file this process may write, so that a write fails part-way as it would
// on a full disk, whoever runs the test (root passes every permission check). SIGXFSZ would
// end the process; ignored, the write fails with EFBIG instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(DataFiles, AWriteFailingPartWayKeepsTheOldFilesAndLeavesNoTemporary) {
    TFID_2D good = smallSet();
    good.saveReImSeparately = true;
    good.SaveToFile(base());
    const std::string oldBre = bytesOf("set.bre");
    const std::string oldBim = bytesOf("set.bim");
    const std::string oldData = bytesOf("set.sm2d");

    struct Case {
        bool separately;
        const char* failing; // the first file written, which the limit stops
    };
    for (const Case c : {Case{false, "set.sm2d"}, Case{true, "set.bre"}}) {
        // 4 MB of data against a limit of 64 KiB: the buffer is written several times first.
        TFID_2D large(2.0f, 262144);
        large.add();
        large.add();
        large.saveReImSeparately = c.separately;
        std::string message;
        {
            const FileSizeLimit limit(65536);
            try {
                large.SaveToFile(base());
            } catch (const FileError& e) {
                message = e.what();
            }
        }
        EXPECT_THAT(message, HasSubstr("\"" + (dir.path() / c.failing).string() + "\""));
        EXPECT_THAT(message, HasSubstr("File too large"));
        EXPECT_EQ(bytesOf("set.bre"), oldBre);
        EXPECT_EQ(bytesOf("set.bim"), oldBim);
        EXPECT_EQ(bytesOf("set.sm2d"), oldData);
        EXPECT_EQ(files(), (std::set<std::string>{"set.bre", "set.bim", "set.sm2d"}));
    }
}

TEST_F(DataFiles, AFolderInThePlaceOfTheFileIsLeftAsItWas) {
    dir.write("set.sm2d/keep", "kept");
    TFID_2D set = twoByFour();
    try {
        set.SaveToFile(base());
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"" + base("set.sm2d") + "\""));
    }
    EXPECT_EQ(bytesOf("set.sm2d/keep"), "kept");
    EXPECT_EQ(files(), std::set<std::string>{"set.sm2d"});
}

// The files of a set are renamed into place one after another; when a later one cannot be, the
// ones already replaced must be given back, so that old parameters never meet new data.
TEST_F(DataFiles, ASetIsReplacedWholeOrNotAtAll) {
    struct Case {
        const char* inTheWay; // a folder of this name stands where a file of the set would go
        bool text;            // the text exports are saved too
        bool oldSet;          // a set was saved there before
    };
    const std::vector<std::string> parameters = {"point=3", "dw=2", "sf1=100"};
    for (const Case c : {Case{"set.sm2p", false, true}, Case{"set.dat", true, true},
                         Case{"set.sm2p", true, false}}) {
        SCOPED_TRACE(std::string(c.inTheWay) + (c.text ? " with text" : "") +
                     (c.oldSet ? "" : ", no old set"));
        const TempDir own;
        const std::string name = (own.path() / "set").string();
        std::map<std::string, std::string> before;
        if (c.oldSet) {
            TFID_2D good = smallSet();
            good.saveMode = c.text ? TsaveMode::smBoth : TsaveMode::smBinary;
            good.SaveToFile(name, parameters);
            fs::remove(own.path() / c.inTheWay);
            for (const std::string& f : files(own.path()))
                before[f] = readFileBytes(own.path() / f);
        }
        own.write(std::string(c.inTheWay) + "/keep", "kept");

        TFID_2D other = twoByFour();
        other.saveMode = c.text ? TsaveMode::smBoth : TsaveMode::smBinary;
        try {
            other.SaveToFile(name, std::vector<std::string>{"point=4", "dw=1", "sf1=200"});
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write \"" +
                                                 (own.path() / c.inTheWay).string() +
                                                 "\": Is a directory");
        }
        std::set<std::string> expected = {c.inTheWay};
        for (const auto& [f, bytes] : before) {
            expected.insert(f);
            EXPECT_EQ(readFileBytes(own.path() / f), bytes) << f;
        }
        EXPECT_EQ(files(own.path()), expected);
        EXPECT_EQ(readFileBytes(own.path() / c.inTheWay / "keep"), "kept");
    }
}

TEST_F(DataFiles, AReadOnlyFolderKeepsItsFiles) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const fs::path folder = dir.path() / "locked";
    fs::create_directory(folder);
    TFID_2D good = smallSet();
    good.SaveToFile((folder / "set").string());
    const std::string old = readFileBytes(folder / "set.sm2d");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    TFID_2D other = twoByFour();
    EXPECT_THROW(other.SaveToFile((folder / "set").string()), FileError);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(readFileBytes(folder / "set.sm2d"), old);
    EXPECT_EQ(files(folder), std::set<std::string>{"set.sm2d"});
}

// ---------------------------------------------------------------------- reading data

TEST_F(DataFiles, RecordCountIsTheNumberOfWholeRecordsInTheFile) {
    struct Case {
        std::size_t bytes;
        std::uint32_t records;
    };
    // AL 4: a record is 32 bytes; bytes past the last whole record are ignored.
    const Case cases[] = {{0, 0},  {31, 0},  {32, 1}, {8 * 4 * 3 + 5, 3},
                          {96, 3}, {127, 3}, {128, 4}};
    std::string bytes;
    for (int k = 0; bytes.size() < 128; ++k)
        bytes += le(static_cast<float>(k));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        dir.write("set.sm2d", bytes.substr(0, c.bytes));
        TFID_2D set(0.5f, 4);
        RecordingProgress progress;
        set.Readsm2dFile(base(), progress);

        ASSERT_EQ(set.length_2D(), c.records);
        std::vector<std::string> expected = {"show " + std::to_string(c.records)};
        for (std::uint32_t r = 0; r < c.records; ++r)
            expected.push_back("position " + std::to_string(r));
        expected.push_back("hide");
        EXPECT_EQ(progress.events, expected);

        for (std::uint32_t r = 0; r < c.records; ++r) {
            const TFID& f = set.FID[r];
            EXPECT_EQ(f.AL(), 4u);
            EXPECT_EQ(f.DW(), 0.5f);
            const double k = 8.0 * r; // floats k, k+1, ... were written in order
            EXPECT_THAT(f.real.sig, ElementsAre(k, k + 2, k + 4, k + 6));
            EXPECT_THAT(f.imag.sig, ElementsAre(k + 1, k + 3, k + 5, k + 7));
        }

        // Without a progress indicator the same records come in.
        TFID_2D quiet(0.5f, 4);
        quiet.Readsm2dFile(base());
        EXPECT_EQ(quiet.length_2D(), c.records);
    }
}

TEST_F(DataFiles, StoredFloatsBecomeRealImaginaryAndTheirMagnitude) {
    struct Case {
        std::string bytes;
        double re;
        double im;
        double abs;
    };
    const double big = FLT_MAX;
    const Case cases[] = {
        // 0.1 was rounded to 32 bits when it was saved and reads back as that float.
        {"\xCD\xCC\xCC\x3D\x00\x00\x00\x00"s, 0.100000001490116119384765625, 0,
         0.100000001490116119384765625},
        {"\x00\x00\x40\x40\x00\x00\x80\xC0"s, 3, -4, 5},
        {"\x00\x00\x00\x3F\x00\x00\xA0\xBF"s, 0.5, -1.25, std::sqrt(1.8125)},
        // The magnitude is taken in 64 bits: in 32 it would overflow to infinity.
        {points({{FLT_MAX, -FLT_MAX}}), big, -big, std::sqrt(2.0) * big},
        {points({{1e-45f, 0}}), 1.401298464324817e-45, 0, 1.401298464324817e-45},
        {points({{0, -INFINITY}}), 0, -INFINITY, INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        dir.write("set.sm2d", c.bytes);
        TFID_2D set(1.0f, 1);
        set.Readsm2dFile(base());
        ASSERT_EQ(set.length_2D(), 1u);
        EXPECT_EQ(set.FID[0].real.sig[0], c.re);
        EXPECT_EQ(set.FID[0].imag.sig[0], c.im);
        EXPECT_DOUBLE_EQ(set.FID[0].abs.sig[0], c.abs);
    }
    EXPECT_EQ(formatGeneral(static_cast<double>(0.1f)), "0.100000001490116");
}

TEST_F(DataFiles, AReadSetExportsItsValuesAndMagnitudeAsText) {
    struct Case {
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"\x00\x00\x00\x3F\x00\x00\xA0\xBF"s, "0.5   -1.25   1.34629120178363"},
        {points({{0.1f, 0}}), "0.100000001490116   0   0.100000001490116"},
        {points({{3, -4}}), "3   -4   5"},
        {points({{1e-6f, -2e20f}}),
         "9.99999997475243E-7   -2.00000004008175E20   2.00000004008175E20"},
    };
    for (const auto& c : cases) {
        dir.write("in.sm2d", c.bytes);
        TFID_2D set(1.0f, 1);
        set.Readsm2dFile(base("in"));
        set.saveMode = TsaveMode::smBoth;
        set.SaveToFile(base("out"));
        EXPECT_EQ(bytesOf("out.dat"), c.line + "\r\n");
        EXPECT_EQ(bytesOf("out.sm2d"), c.bytes); // and the binary is as it came
    }
}

TEST_F(DataFiles, ReadingAppendsToTheRecordsThereAre) {
    dir.write("set.sm2d", points({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}));
    TFID_2D set = makeSet({{{-1, -1, -1}, {-2, -2, -2}}});
    set.Readsm2dFile(base());
    set.Readsm2dFile(base());
    ASSERT_EQ(set.length_2D(), 7u); // 1 + 3 + 3
    EXPECT_THAT(set.FID[0].real.sig, ElementsAre(-1, -2));
    for (std::uint32_t r : {1u, 4u}) {
        EXPECT_THAT(set.FID[r].real.sig, ElementsAre(1, 3));
        EXPECT_THAT(set.FID[r + 2].imag.sig, ElementsAre(10, 12));
    }
}

TEST_F(DataFiles, ReadingWithAlZeroFailsAndAppendsNothing) {
    dir.write("set.sm2d", points({{1, 2}}));
    TFID_2D set = makeSet({{{1, 1, 1}}});
    set.setAl(0);
    RecordingProgress progress;
    try {
        set.Readsm2dFile(base(), progress);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read \"" + base("set.sm2d") + "\": the number of points (AL) is 0.");
    }
    EXPECT_THROW(set.Readsm2dFile(base()), FileError);
    EXPECT_EQ(set.length_2D(), 1u);
    EXPECT_TRUE(progress.events.empty());
}

TEST_F(DataFiles, AMissingOrUnreadableDataFileFailsAndAppendsNothing) {
    dir.write("folder.sm2d/x", std::string(64, 'x'));
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case c : {Case{"missing", "No such file or directory"},
                         Case{"folder", "not a regular file (a folder)"}}) {
        TFID_2D set = makeSet({{{1, 1, 1}}});
        RecordingProgress progress;
        try {
            set.Readsm2dFile(base(c.name), progress);
            ADD_FAILURE() << "no FileError for " << c.name;
        } catch (const FileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + base(c.name) + ".sm2d\""));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
        EXPECT_EQ(set.length_2D(), 1u) << c.name;
    }
}

// Record r, point i: values that differ everywhere and need rounding to 32 bits.
TFID_2D patternSet(std::uint32_t records, std::uint32_t points) {
    TFID_2D set(3.0f, points);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        for (std::uint32_t i = 0; i < points; ++i) {
            set.FID[r].real.sig[i] = (i + 1) * 0.1 + r;
            set.FID[r].imag.sig[i] = -(r * 0.7) - i / 3.0;
        }
    }
    return set;
}

// How many points of `back` differ from the 32-bit rounding of `saved`, record by record.
std::size_t wrongPoints(const TFID_2D& saved, const TFID_2D& back) {
    std::size_t wrong = 0;
    for (std::uint32_t r = 0; r < back.length_2D(); ++r) {
        const TFID& f = back.FID[r];
        const TFID& g = saved.FID[r];
        if (f.AL() != g.AL() || f.real.sig.size() != g.AL() || f.abs.sig.size() != g.AL()) {
            ++wrong;
            continue;
        }
        for (std::uint32_t i = 0; i < g.AL(); ++i) {
            const double x = static_cast<float>(g.real.sig[i]);
            const double y = static_cast<float>(g.imag.sig[i]);
            if (f.real.sig[i] != x || f.imag.sig[i] != y ||
                f.abs.sig[i] != std::sqrt(x * x + y * y))
                ++wrong;
        }
    }
    return wrong;
}

std::vector<std::string> progressOf(std::uint32_t records) {
    std::vector<std::string> events = {"show " + std::to_string(records)};
    for (std::uint32_t r = 0; r < records; ++r)
        events.push_back("position " + std::to_string(r));
    events.push_back("hide");
    return events;
}

// Shapes chosen around the 1 MiB reading block (records much smaller than it and straddling its
// boundaries, and records larger than it) and around the 16 MiB from which a file is read on
// several threads.
TEST_F(DataFiles, SavedSetsReadBackAsTheir32BitValues) {
    struct Shape {
        std::uint32_t records;
        std::uint32_t points;
    };
    const Shape shapes[] = {{2, 4}, {1, 1},      {50000, 3},   {3, 300000},
                            {0, 5}, {40, 65536}, {20, 150000}, {4000, 600}};
    for (const Shape s : shapes) {
        SCOPED_TRACE(std::to_string(s.records) + " x " + std::to_string(s.points));
        const TFID_2D set = patternSet(s.records, s.points);
        set.SaveToFile(base());
        ASSERT_EQ(fs::file_size(dir.path() / "set.sm2d"), 8ull * s.records * s.points);

        TFID_2D back(3.0f, s.points);
        RecordingProgress progress;
        back.Readsm2dFile(base(), progress);
        ASSERT_EQ(back.length_2D(), s.records);
        EXPECT_EQ(wrongPoints(set, back), 0u);
        EXPECT_EQ(progress.events, progressOf(s.records));
        for (const TFID& f : back.FID)
            ASSERT_EQ(f.DW(), 3.0f);
    }
}

// A progress indicator may end a read by throwing (a cancel button). The set keeps the records
// read whole before it, and no thread is left running into the records that went away.
TEST_F(DataFiles, AReadEndedByTheProgressIndicatorKeepsWholeRecordsOnly) {
    class Cancel final : public ProgressIndicator {
    public:
        explicit Cancel(std::uint32_t at) : at_(at) {}
        void show(std::uint32_t) override {}
        void position(std::uint32_t value) override {
            if (value == at_)
                throw std::runtime_error("cancelled");
        }
        void hide() override { hidden = true; }
        bool hidden = false;

    private:
        std::uint32_t at_;
    };
    struct Case {
        std::uint32_t records;
        std::uint32_t points;
        std::uint32_t cancelAt;
    };
    // The first reads on one thread, the second on several.
    for (const Case c : {Case{5, 4, 2}, Case{40, 65536, 3}}) {
        SCOPED_TRACE(std::to_string(c.records) + " x " + std::to_string(c.points));
        const TFID_2D set = patternSet(c.records, c.points);
        set.SaveToFile(base());
        TFID_2D back = patternSet(1, c.points); // one record before the read
        Cancel cancel(c.cancelAt);
        EXPECT_THROW(back.Readsm2dFile(base(), cancel), std::runtime_error);
        EXPECT_TRUE(cancel.hidden);
        // Position p is shown only once the records before it are read; other threads may have
        // finished some after it.
        ASSERT_GE(back.length_2D(), 1 + c.cancelAt);
        ASSERT_LE(back.length_2D(), 1 + c.records);
        TFID_2D read(3.0f, c.points);
        read.FID.assign(back.FID.begin() + 1, back.FID.end());
        EXPECT_EQ(wrongPoints(set, read), 0u);
        if (c.records * c.points * 8 < (16u << 20)) {
            EXPECT_EQ(back.length_2D(), 1 + c.cancelAt); // alone, the reader stops at once
        }
    }
}

// ---------------------------------------------------------------------- parameter file

TEST_F(DataFiles, ParameterLinesSetTheirFieldsAndNothingElse) {
    struct Case {
        std::string text;
        std::uint32_t al;
        float dw;
        float sf1;
    };
    // Before each read: AL 3, DW 7.5, SF1 9.25.
    const Case cases[] = {
        {"point=1024\r\ndw=2\r\nsf1=300.5\r\n", 1024, 2, 300.5f},
        {"   Point = 1024   \r\n", 1024, 7.5f, 9.25f},
        {"\tPOINT=10 24\t\r\n", 1024, 7.5f, 9.25f},
        {"DW = 1E-6\nSF1=+121.25", 3, 1e-6f, 121.25f},
        {"dw=2.5e-3\rsf1=0", 3, 2.5e-3f, 0}, // 0: the frequency is not known
        // Only the key itself counts: these begin with something else once the spaces are gone.
        {"dw (dwell) = 2 us\r\n", 3, 7.5f, 9.25f},
        {"points=5\r\nxpoint=6\r\ndw2=1\r\nsf=4\r\nsf12=5\r\n", 3, 7.5f, 9.25f},
        // A later line overrides an earlier one.
        {"point=1\r\npoint=2\r\ndw=1\r\ndw=3\r\n", 2, 3, 9.25f},
        {"point=0\r\n", 0, 7.5f, 9.25f},
        {"point=4294967295\r\n", 4294967295u, 7.5f, 9.25f},
        {"", 3, 7.5f, 9.25f},
        // What the acquisition save writes: the lines after sf1 are not read.
        {"point=4096\r\ndw=2.5\r\nsf1=  121.5 \r\n\r\nVariables:\r\nT = 2.5u\r\n"
         "DW1 = 3u\r\n\r\nArray(s):\r\nno array\r\n",
         4096, 2.5f, 121.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        dir.write("set.sm2p", c.text);
        TFID_2D set = makeSet({{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}});
        set.setDw(7.5f);
        set.setSf1(9.25f);
        set.Readsm2pFile(base("set.sm2d"));
        EXPECT_EQ(set.al(), c.al);
        EXPECT_EQ(set.dw(), c.dw);
        EXPECT_EQ(set.sf1(), c.sf1);
        EXPECT_EQ(set.fileName, base("set.sm2d")); // as given, not the .sm2p read
        // The records keep their length and dwell: the caller reads the data afresh.
        EXPECT_EQ(set.FID[0].AL(), 3u);
        EXPECT_EQ(set.FID[0].real.sig.size(), 3u);
        EXPECT_EQ(set.FID[0].DW(), 7.5f);
    }
}

TEST_F(DataFiles, ABadParameterValueFailsNamingFileLineAndText) {
    struct Case {
        std::string text;
        const char* line; // the line the message must quote, as it stands in the file
        int number;
        std::uint32_t al; // the fields after the failure: earlier lines keep what they set
        float dw;
    };
    const Case cases[] = {
        {"point=1024\r\ndw=2\r\nPoint = 10x24\r\n", "Point = 10x24", 3, 1024, 2},
        {"point=1.5\r\n", "point=1.5", 1, 3, 7.5f},
        {"point=\r\n", "point=", 1, 3, 7.5f},
        {"point=-1\r\n", "point=-1", 1, 3, 7.5f},
        {"point=4294967296\r\n", "point=4294967296", 1, 3, 7.5f},
        {"point=99999999999999999999\r\n", "point=99999999999999999999", 1, 3, 7.5f},
        {"point=8\r\ndw=abc\r\n", "dw=abc", 2, 8, 7.5f},
        {"dw=1,5\r\n", "dw=1,5", 1, 3, 7.5f}, // a comma is no separator in the C locale
        {"dw=\r\n", "dw=", 1, 3, 7.5f},
        {"dw=1e39\r\n", "dw=1e39", 1, 3, 7.5f}, // beyond a 32-bit float
        {"dw=inf\r\n", "dw=inf", 1, 3, 7.5f},
        {"dw=4\r\nsf1=121.5 MHz\r\n", "sf1=121.5 MHz", 2, 3, 4},
        {"sf1=nan\r\n", "sf1=nan", 1, 3, 7.5f},
        // A dwell time must be a positive number; so must a frequency, or 0 when not known.
        {"dw=-2.5\r\n", "dw=-2.5", 1, 3, 7.5f},
        {"dw=0\r\n", "dw=0", 1, 3, 7.5f},
        {"dw=1e-300\r\n", "dw=1e-300", 1, 3, 7.5f}, // 0 in single precision
        {"sf1=-1\r\n", "sf1=-1", 1, 3, 7.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        dir.write("set.sm2p", c.text);
        TFID_2D set(7.5f, 3);
        set.setSf1(9.25f);
        try {
            set.Readsm2pFile(base());
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + base("set.sm2p") + "\""));
            EXPECT_THAT(e.what(), HasSubstr("line " + std::to_string(c.number) + " "));
            EXPECT_THAT(e.what(), HasSubstr("\"" + std::string(c.line) + "\""));
        }
        EXPECT_EQ(set.al(), c.al);
        EXPECT_EQ(set.dw(), c.dw);
        EXPECT_EQ(set.sf1(), 9.25f);
    }
}

TEST_F(DataFiles, ControlBytesOfABadLineAreShownEscaped) {
    dir.write("set.sm2p", std::string("dw=1\0\x1b[2J\x7f", 10));
    TFID_2D set(7.5f, 3);
    try {
        set.Readsm2pFile(base());
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read \"" + base("set.sm2p") +
                                             "\": line 1 (\"dw=1\\x00\\x1B[2J\\x7F\"): the dwell "
                                             "time is not a number.");
    }
}

TEST_F(DataFiles, AMissingParameterFileFailsAndChangesNothing) {
    TFID_2D set(7.5f, 3);
    set.fileName = "before";
    try {
        set.Readsm2pFile(base("missing"));
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"" + base("missing.sm2p") + "\""));
    }
    EXPECT_EQ(set.fileName, "before");
    EXPECT_EQ(set.al(), 3u);
    EXPECT_EQ(set.dw(), 7.5f);
}

TEST_F(DataFiles, ParametersThenDataIsTheUsualRead) {
    dir.write("set.sm2p", "point=2\r\ndw=0.5\r\nsf1=300\r\n");
    dir.write("set.sm2d", points({{1, 0}, {0, 1}, {2, 0}, {0, 2}}));
    TFID_2D set = makeSet({{{9, 9, 9}}});
    set.Readsm2pFile(base("set.sm2p"));
    set.clear();
    set.Readsm2dFile(base("set.sm2p"));
    ASSERT_EQ(set.length_2D(), 2u);
    for (const TFID& f : set.FID) {
        EXPECT_EQ(f.AL(), 2u);
        EXPECT_EQ(f.DW(), 0.5f);
    }
    EXPECT_THAT(set.FID[1].abs.sig, ElementsAre(2, 2));
}

// ------------------------------------------------------------------ decimal comma

// Switches LC_NUMERIC to a locale whose decimal separator is a comma, and back to "C" after.
class DataFilesCommaLocale : public DataFiles {
protected:
    void SetUp() override {
        if (!znmr::test::useCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(DataFilesCommaLocale, TextFilesUseTheUsersSeparator) {
    TFID_2D set = makeSet({{{0.5, -1.25, 1.5}, {2, 1e-6, 2.5e20}}});
    set.saveMode = TsaveMode::smBoth;
    set.saveReImSeparately = true;
    set.SaveToFile(base());
    EXPECT_EQ(bytesOf("set.dat"), "0,5   -1,25   1,5\r\n2   1E-6   2,5E20\r\n");
    EXPECT_EQ(bytesOf("set.real"), "0,5  2  \r\n");
    EXPECT_EQ(bytesOf("set.abs"), "1,5  2,5E20  \r\n");
}

TEST_F(DataFilesCommaLocale, ParameterValuesTakeTheUsersSeparator) {
    dir.write("set.sm2p", "point=16\r\ndw=2,5\r\nsf1=121.25\r\n");
    TFID_2D set(1.0f, 1);
    set.Readsm2pFile(base());
    EXPECT_EQ(set.al(), 16u);
    EXPECT_EQ(set.dw(), 2.5f);
    EXPECT_EQ(set.sf1(), 121.25f);

    dir.write("set.sm2p", "dw=1,5,0\r\n");
    EXPECT_THROW(set.Readsm2pFile(base()), ConversionError);
    EXPECT_EQ(set.dw(), 2.5f);
}

} // namespace
} // namespace znmr::test
