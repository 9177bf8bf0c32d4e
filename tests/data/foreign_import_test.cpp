/*
 * Checks how znmr::TFID_2D imports Bruker and Varian (VNMR) measurements: the parameter files, the
 * binary data files, and the errors both can raise. Helpers build file contents byte by byte in
 * memory, the fixture writes them into a temporary folder, and the tests read them back and
 * compare the records with the values that went in. Parameters are read before data, because the
 * number of points, the dwell time and, for Bruker, the byte order and sample type held by the set
 * decide how the data bytes are split up. Many tests put a record into the set first, so that they
 * can tell appending from replacing and see that a failed read left the set alone. The last tests
 * read measured data sets and judge them by the shape of their signal.
 */
#include "common/errors.h"
#include "common/number_format.h"
#include "data/fid.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "comma_locale.h"
#include "real_data.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using znmr::ConversionError;
using znmr::FileError;
using znmr::TFID_2D;

// ------------------------------------------------------------------------------ byte builders

enum class Order { little, big };

// Builds the bytes by shifting, so the result does not depend on the byte order of the machine
// running the test. For 0x01020304 in big order the shifts are 24, 16, 8, 0, giving 01 02 03 04;
// in little order they are 0, 8, 16, 24, giving 04 03 02 01. The callers pass unsigned types,
// which keeps sign extension out of the shifts.
template <typename Bits> void appendBits(std::string& out, Bits bits, Order order) {
    unsigned char b[sizeof(Bits)];
    for (std::size_t i = 0; i < sizeof(Bits); ++i) {
        const std::size_t shift = 8 * (order == Order::big ? sizeof(Bits) - 1 - i : i);
        b[i] = static_cast<unsigned char>((bits >> shift) & 0xFF);
    }
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

// The cast to unsigned keeps the two's complement pattern, so -1 is written as four FF bytes.
void appendInt32(std::string& out, std::int32_t v, Order order) {
    appendBits(out, static_cast<std::uint32_t>(v), order);
}
void appendInt16(std::string& out, std::int16_t v, Order order) {
    appendBits(out, static_cast<std::uint16_t>(v), order);
}
// bit_cast takes over the bit pattern of the float; a static_cast would convert the value to an
// integer and lose the fraction.
void appendFloat32(std::string& out, float v, Order order) {
    appendBits(out, std::bit_cast<std::uint32_t>(v), order);
}
void appendFloat64(std::string& out, double v, Order order) {
    appendBits(out, std::bit_cast<std::uint64_t>(v), order);
}

// What a record holds for a stored value: the value rounded to single precision.
double single(double v) {
    // The return type widens the float back to double, so the rounding stays in the value:
    // 16777217 comes back as 16777216.
    return static_cast<float>(v);
}

// Checks one record against interleaved real and imaginary values.
void expectRecord(const znmr::TFID& record, const std::vector<double>& values, float dw,
                  const std::string& what) {
    SCOPED_TRACE(what);
    // The length is asserted before the loop because the loop indexes both vectors by it. A failed
    // ASSERT leaves only this helper; the calling test goes on with its next record.
    ASSERT_EQ(record.AL(), values.size() / 2);
    EXPECT_EQ(record.DW(), dw);
    for (std::size_t i = 0; i < record.AL(); ++i) {
        const double re = single(values[2 * i]);
        const double im = single(values[2 * i + 1]);
        ASSERT_EQ(record.real.sig[i], re) << "point " << i;
        ASSERT_EQ(record.imag.sig[i], im) << "point " << i;
        // The magnitude is expected from the rounded parts, not from the original doubles. It is
        // compared within a few units in the last place, as the square root may be computed in a
        // slightly different way, while the real and imaginary parts have to match exactly.
        ASSERT_DOUBLE_EQ(record.abs.sig[i], std::sqrt(re * re + im * im)) << "point " << i;
    }
}

// Values that tell the points and records apart, within the range of every sample type.
std::vector<double> recordValues(std::uint32_t al, int record) {
    // Real and imaginary values alternate, two for each point. Point 2 of record 1 gives 1000 * 2
    // + 2 = 2002 and -(7 * 2) - 1 = -15. All values are whole numbers, so they survive being
    // stored as integers; a 16-bit sample limits the record number to about 31.
    std::vector<double> v;
    for (std::uint32_t i = 0; i < al; ++i) {
        v.push_back(1000.0 * (record + 1) + i);
        v.push_back(-(7.0 * i) - record);
    }
    return v;
}

// Keeps the calls as text in the order they came, so a test can check the first, the last and
// those between without a window.
class ProgressLog : public znmr::ProgressIndicator {
public:
    void show(std::uint32_t maximum) override {
        calls.push_back("show " + std::to_string(maximum));
    }
    void position(std::uint32_t value) override {
        calls.push_back("position " + std::to_string(value));
    }
    void hide() override { calls.push_back("hide"); }
    std::vector<std::string> calls;
};

// GoogleTest creates a new fixture object for each test, so each test has its own folder. Within
// one test the table loops write the same file name again, and each write has to replace the
// content of the case before.
class ForeignImport : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) const {
        return dir_.write(name, bytes).string();
    }
    znmr::test::TempDir dir_;
};

// -------------------------------------------------------------------------- Bruker parameters

struct AcqusCase {
    // The text is the whole parameter file; al, dw and sf1 are what the set must hold after
    // reading it, which is the starting value where the file gives none.
    const char* what;
    std::string text;
    std::uint32_t al;
    float dw;
    float sf1;
    std::optional<int> byteOrder; // nothing: the file did not give it
    std::optional<int> dataType;
};

TEST_F(ForeignImport, BrukerParametersComeFromTheirExactKeys) {
    // The set starts with AL 7, DW 3, SF1 5 so that an ignored line shows.
    constexpr std::nullopt_t none = std::nullopt;
    // TD counts real and imaginary values together, so TD 2048 gives 1024 points and 2049 gives
    // the same by integer division. The dwell time in microseconds is 1e6 / SW_h: 4000 Hz gives
    // 250 and 2000 Hz gives 500.
    const std::vector<AcqusCase> cases = {
        {"blank after the key", "##$TD= 2048\n", 1024, 3, 5, none, none},
        {"odd TD rounds down", "##$TD= 2049\n", 1024, 3, 5, none, none},
        {"blanks anywhere", "  ##$ T D = 20 48 \t\n", 1024, 3, 5, none, none},
        {"key in lower case", "##$td= 2048\n", 7, 3, 5, none, none},
        {"longer key of the same start", "##$TDav= 4\n##$TD_INDIRECT= (0..7)\n", 7, 3, 5, none,
         none},
        {"spectral width in Hz", "##$SW_h= 4000\n", 7, 250, 5, none, none},
        {"SW in ppm is not the width", "##$SW= 13.3\n", 7, 3, 5, none, none},
        {"base frequency", "##$BF1= 300.13\n##$BF2= 75.47\n", 7, 3, 300.13f, none, none},
        {"later lines override", "##$TD= 100\n##$TD= 200\n", 100, 3, 5, none, none},
        {"CR LF lines", "##$TD= 64\r\n##$SW_h= 2000\r\n##$BF1= 400.5\r\n", 32, 500, 400.5f, none,
         none},
        {"byte order and type", "##$BYTORDA= 1\n##$DTYPA= 2\n", 7, 3, 5, 1, 2},
        // -1 is a value like any other, which the data reader then refuses: not "not given".
        {"byte order and type of -1", "##$BYTORDA= -1\n##$DTYPA= -1\n", 7, 3, 5, -1, -1},
        {"other entries", "##TITLE= Parameter file\n$$ comment\n##$AMP= (0..31)\n100 100\n", 7, 3,
         5, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor takes the dwell time first and the number of points second.
        TFID_2D set(3, 7);
        set.setSf1(5);
        // This record is made with 7 points before the file is read, which is what the check of
        // FID[0] at the end of the loop relies on.
        set.add();
        const std::string fn = write("acqus", c.text);
        set.ReadAvanceParFile(fn);
        EXPECT_EQ(set.al(), c.al);
        EXPECT_FLOAT_EQ(set.dw(), c.dw);
        EXPECT_FLOAT_EQ(set.sf1(), c.sf1);
        // An empty optional and a given value differ here, so "not in the file" cannot be mistaken
        // for 0, which is a valid byte order and data type.
        EXPECT_EQ(set.brukerByteOrder, c.byteOrder);
        EXPECT_EQ(set.brukerDataType, c.dataType);
        EXPECT_EQ(set.fileName, fn);
        // The records already there keep their length.
        EXPECT_EQ(set.FID[0].AL(), 7u);
    }
}

// Each read has to start by emptying both optionals. If the 1 of the first file remained, data
// belonging to the second would be taken as big-endian and as padded to blocks, instead of as
// plain little-endian integers.
TEST_F(ForeignImport, BrukerByteOrderOfAnEarlierParameterFileDoesNotCarryOver) {
    TFID_2D set(1, 1);
    set.ReadAvanceParFile(write("real/acqus", "##$BYTORDA= 1\n##$DTYPA= 0\n##$TD= 8\n"));
    set.ReadAvanceParFile(write("handmade/acqus", "##$TD= 8\n"));
    EXPECT_EQ(set.brukerByteOrder, std::nullopt);
    EXPECT_EQ(set.brukerDataType, std::nullopt);
}

// Used for both Bruker and Varian files. Each part must occur somewhere in the message; their
// order is not checked.
struct BadValueCase {
    std::string text;
    std::vector<std::string> messageParts;
};

// Lines take effect one by one: the good first line sets AL to 64 / 2 = 32, and the bad second
// line throws without undoing it.
TEST_F(ForeignImport, BrukerValuesThatAreNotNumbersAreRefusedKeepingEarlierLines) {
    // The number 8589934594 is 2^33 + 2 and would become 2 if it were cut to 32 bits, so it shows
    // that the range is checked. A width of 1e300 Hz gives 1e6 / 1e300 = 1e-294 us, and 1e39 is
    // beyond the largest float of about 3.4e38. Negative zero compares equal to zero and gets the
    // same message as 0.
    const std::vector<BadValueCase> cases = {
        {"##$TD= 64\n##$TD= abc\n", {"line 2", "TD", "\"abc\""}},
        {"##$TD= 64\n##$TD= 3.5\n", {"line 2", "\"3.5\""}},
        {"##$TD= 64\n##$TD= -4\n", {"line 2", "\"-4\""}},
        {"##$TD= 64\n##$TD= 8589934594\n", {"line 2", "\"8589934594\""}},
        {"##$TD= 64\n##$TD=\n", {"line 2", "TD"}},
        {"##$TD= 64\n##$SW_h= 1.2.3\n", {"line 2", "SW_h", "\"1.2.3\""}},
        {"##$TD= 64\n##$BF1= 300.13MHz\n", {"line 2", "BF1", "\"300.13MHz\""}},
        {"##$TD= 64\n##$BYTORDA= big\n", {"line 2", "BYTORDA", "\"big\""}},
        {"##$TD= 64\n##$DTYPA= 0.5\n", {"line 2", "DTYPA", "\"0.5\""}},
        {"##$TD= 64\n##$SW_h= 0\n", {"line 2", "SW_h is 0, so the dwell time cannot be computed"}},
        {"##$TD= 64\n##$SW_h= -0.0\n", {"SW_h is 0"}},
        // The dwell time would be negative, or no spectrometer samples at it.
        {"##$TD= 64\n##$SW_h= 1e300\n",
         {", line 2: the SW_h value \"1e300\" gives a dwell time of 1E-294 us, outside the "
          "0.001 us to 100 s a spectrometer samples at."}},
        {"##$TD= 64\n##$SW_h= -5000\n",
         {", line 2: the SW_h value \"-5000\" does not give a dwell time that is a positive "
          "number."}},
        {"##$TD= 64\n##$SW_h= 1e-300\n",
         {", line 2: the SW_h value \"1e-300\" gives a dwell time of 1E306 us, outside the "
          "0.001 us to 100 s a spectrometer samples at."}},
        {"##$TD= 64\n##$BF1= -400\n",
         {", line 2: the BF1 value \"-400\" is not a positive frequency."}},
        {"##$TD= 64\n##$BF1= 1e39\n",
         {", line 2: the BF1 value \"1e39\" is not a positive frequency."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFID_2D set(3, 7);
        const std::string fn = write("acqus", c.text);
        try {
            set.ReadAvanceParFile(fn);
            // ADD_FAILURE records the failure and lets the loop go on, where FAIL would end the
            // test and hide the remaining cases.
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + fn + "\""));
            for (const auto& part : c.messageParts)
                EXPECT_THAT(e.what(), HasSubstr(part));
        }
        EXPECT_EQ(set.al(), 32u); // from line 1
        // A refused SW_h must not reach the set, so the dwell time is still the 3 from the
        // constructor, also in the cases where 1e6 / SW_h could be computed.
        EXPECT_EQ(set.dw(), 3.0f);
    }
}

TEST_F(ForeignImport, MissingParameterFilesAreFileErrors) {
    TFID_2D set(3, 7);
    set.fileName = "before";
    EXPECT_THROW(set.ReadAvanceParFile((dir_.path() / "acqus").string()), FileError);
    EXPECT_THROW(set.ReadVnmrFile((dir_.path() / "procpar").string()), FileError);
    // A folder is tried as well as a missing file, since on some platforms a folder can be opened
    // as a stream and fails only when it is read.
    EXPECT_THROW(set.ReadAvanceParFile(dir_.path().string()), FileError);
    // The name changes only with a successful read, so a failed open leaves the set describing the
    // file it had before.
    EXPECT_EQ(set.fileName, "before");
    EXPECT_EQ(set.al(), 7u);
}

// ------------------------------------------------------------------------------- Bruker data

TEST_F(ForeignImport, BrukerDataWithoutByteOrderAreLittleEndianIntegersWithoutPadding) {
    constexpr std::uint32_t al = 16; // 128 bytes a record, more than the stray bytes
    std::string ser;
    std::vector<std::vector<double>> expected;
    for (int r = 0; r < 3; ++r) {
        std::vector<double> v = recordValues(al, r);
        if (r == 1) {
            // Beyond the 24 bits of a single's mantissa, and the extremes of the type.
            v[0] = 16777217;
            // Written as a difference because 2147483648 does not fit an int, so the smallest
            // 32-bit value cannot be written as one negated int literal.
            v[1] = -2147483647 - 1;
            v[2] = 2147483647;
        }
        for (double x : v)
            appendInt32(ser, static_cast<std::int32_t>(x), Order::little);
        expected.push_back(v);
    }
    // The reader has to drop these bytes without an error: the file is 3 * 128 + 100 bytes long
    // and holds three whole records.
    ser += std::string(100, '\x5A'); // stray bytes, less than a record

    TFID_2D set(2.5f, al);
    // With this record the set ends up with four, and record r of the file is found at FID[r + 1].
    set.add(); // a record already in the set stays first
    ProgressLog progress;
    set.ReadAvanceDataFile(write("ser", ser), progress);

    ASSERT_EQ(set.length_2D(), 4u);
    EXPECT_EQ(set.FID[0].real.sig, std::vector<double>(al, 0.0));
    for (int r = 0; r < 3; ++r)
        expectRecord(set.FID[static_cast<std::size_t>(r) + 1],
                     expected[static_cast<std::size_t>(r)], 2.5f, "record " + std::to_string(r));
    // Record 1 of the file started with 16777217, which lies halfway between two floats and rounds
    // to the even one, 16777216. This spells out the rounding that expectRecord applies through
    // single.
    EXPECT_EQ(set.FID[2].real.sig[0], 16777216.0);

    // Guards front and back, which are undefined on an empty vector.
    ASSERT_GE(progress.calls.size(), 2u);
    // The maximum is the number of whole records in the file, known before the first one is read;
    // the stray bytes do not count.
    EXPECT_EQ(progress.calls.front(), "show 3");
    EXPECT_EQ(progress.calls.back(), "hide");
    for (const char* p : {"position 0", "position 1", "position 2"})
        EXPECT_THAT(progress.calls, testing::Contains(p));

    // The silent form reads the same.
    TFID_2D silent(2.5f, al);
    // This set starts empty, so its record 1 is the same file record as FID[2] of the other set.
    silent.ReadAvanceDataFile(write("ser", ser));
    ASSERT_EQ(silent.length_2D(), 3u);
    EXPECT_EQ(silent.FID[1].real.sig, set.FID[2].real.sig);
}

// One row describes the parameter file, the layout of the bytes on disk and how many records must
// come out.
struct LayoutCase {
    const char* what;
    const char* acqus; // besides TD
    std::uint32_t al;
    Order order;
    bool float64;
    std::size_t recordBytesOnDisk; // with padding
    int records;
    // Counted from the end of the padded file. A record of 100 int32 points has 100 * 2 * 4 = 800
    // bytes of data in a block of 1024, so cutting 224 bytes takes just the padding and the record
    // still counts, while cutting 225 takes one byte of data and the record is dropped.
    std::size_t cutFromEnd; // bytes missing at the end of the file
    int expectedRecords;
};

// As soon as the parameter file gives the byte order or the data type, each record starts on a
// multiple of 1024 bytes. The one that is missing defaults to little-endian or to int32.
TEST_F(ForeignImport, BrukerDataFollowByteOrderTypeAndBlockPadding) {
    // The sizes on disk come from rounding up to 1024: 130 int32 points take 1040 bytes and fill
    // 2048, 100 float64 points take 1600 and fill 2048, and 128 int32 points take exactly 1024 and
    // get no padding.
    const std::vector<LayoutCase> cases = {
        {"big-endian int32, records fill whole blocks", "##$BYTORDA= 1\n##$DTYPA= 0\n", 128,
         Order::big, false, 1024, 2, 0, 2},
        {"little-endian int32 padded to a block", "##$BYTORDA= 0\n##$DTYPA= 0\n", 100,
         Order::little, false, 1024, 3, 0, 3},
        {"big-endian int32 padded over two blocks", "##$BYTORDA= 1\n##$DTYPA= 0\n", 130, Order::big,
         false, 2048, 2, 0, 2},
        {"big-endian float64", "##$BYTORDA= 1\n##$DTYPA= 2\n", 100, Order::big, true, 2048, 2, 0,
         2},
        {"little-endian float64", "##$BYTORDA= 0\n##$DTYPA= 2\n", 64, Order::little, true, 1024, 3,
         0, 3},
        {"type alone still pads", "##$DTYPA= 0\n", 100, Order::little, false, 1024, 2, 0, 2},
        {"byte order alone still pads", "##$BYTORDA= 1\n", 100, Order::big, false, 1024, 2, 0, 2},
        {"last record without its padding", "##$BYTORDA= 0\n##$DTYPA= 0\n", 100, Order::little,
         false, 1024, 3, 1024 - 800, 3},
        {"last record cut short", "##$BYTORDA= 0\n##$DTYPA= 0\n", 100, Order::little, false, 1024,
         3, 1024 - 799, 2},
        {"a 1-D fid", "##$BYTORDA= 1\n##$DTYPA= 0\n", 256, Order::big, false, 2048, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data;
        std::vector<std::vector<double>> expected;
        for (int r = 0; r < c.records; ++r) {
            std::vector<double> v = recordValues(c.al, r);
            if (c.float64) {
                v[0] = 0.1 * (r + 1); // fractions show that the bytes are taken as floats
                v[1] = -12345.678;
            }
            // The padding is worked out from the size of this record alone, so the start is
            // remembered before its values are added.
            const std::size_t start = data.size();
            for (double x : v) {
                if (c.float64)
                    appendFloat64(data, x, c.order);
                else
                    appendInt32(data, static_cast<std::int32_t>(x), c.order);
            }
            // Padding that would show if it were taken as points.
            data.append(c.recordBytesOnDisk - (data.size() - start), '\x7F');
            expected.push_back(v);
        }
        // The cut is made after all records are written, so it touches only the end of the last
        // one.
        data.resize(data.size() - c.cutFromEnd);

        TFID_2D set(4, 1);
        // The inner parentheses make a std::string first; without them the expression would add
        // two char pointers, which does not compile. TD is twice the number of points and replaces
        // the AL of 1 from the constructor. The last line has no line end, which the reader has to
        // accept.
        set.ReadAvanceParFile(write("acqus", c.acqus + ("##$TD= " + std::to_string(2 * c.al))));
        set.ReadAvanceDataFile(write("ser", data));
        ASSERT_EQ(set.length_2D(), static_cast<std::uint32_t>(c.expectedRecords));
        for (std::size_t r = 0; r < set.FID.size(); ++r)
            expectRecord(set.FID[r], expected[r], 4, "record " + std::to_string(r));
    }
}

// Shared by the Bruker and Varian error tests. The function changes a set that is otherwise able
// to read the file, so that each row has a single cause of failure; the message is looked for as a
// part of the whole text.
struct DataErrorCase {
    const char* what;
    std::function<void(TFID_2D&)> prepare;
    std::string data;
    std::string message;
};

TEST_F(ForeignImport, BrukerDataThatCannotBeReadAreFileErrorsAndAddNothing) {
    // 64 bytes are 8 points of two 4-byte integers, one record at AL 8. The 63 bytes used in one
    // row miss that by a single byte.
    const std::string eightPoints(64, '\1');
    const std::vector<DataErrorCase> cases = {
        {"AL 0", [](TFID_2D& s) { s.setAl(0); }, eightPoints, ": the number of points (AL) is 0."},
        {"shorter than a record", [](TFID_2D&) {}, std::string(63, '\1'), "less than one record"},
        {"empty", [](TFID_2D&) {}, "", "less than one record"},
        {"unknown byte order", [](TFID_2D& s) { s.brukerByteOrder = 2; }, eightPoints, "BYTORDA=2"},
        {"unknown data type", [](TFID_2D& s) { s.brukerDataType = 1; }, eightPoints, "DTYPA=1"},
        {"one channel (qf)", [](TFID_2D& s) { s.brukerAcquisitionMode = 0; }, eightPoints,
         ": its acquisition mode AQ_mod=0 (qf, one channel) cannot be imported; simultaneous "
         "(qsim, 1) and digital (DQD, 3) quadrature can."},
        {"sequential (qseq)", [](TFID_2D& s) { s.brukerAcquisitionMode = 2; }, eightPoints,
         "AQ_mod=2 (qseq, sequential)"},
        {"a mode not known", [](TFID_2D& s) { s.brukerAcquisitionMode = 7; }, eightPoints,
         "AQ_mod=7 cannot be imported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(1, 8);
        // With one record present, a length of 1 after the failure proves both that nothing was
        // added and that nothing was removed.
        set.add();
        c.prepare(set);
        const std::string fn = write("ser", c.data);
        ProgressLog progress;
        try {
            set.ReadAvanceDataFile(fn, progress);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + fn + "\""));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(set.length_2D(), 1u);
        // A progress bar that was shown is hidden again.
        if (!progress.calls.empty()) {
            // The log may be empty, because a read can be refused before the bar is shown; the
            // condition above allows for that.
            EXPECT_EQ(progress.calls.back(), "hide");
        }
    }
}

// The window's progress bar may end a read (the operator cancels) by throwing.
class CancellingProgress : public ProgressLog {
public:
    // The call is logged before the exception is thrown, so the log holds it either way. Throwing
    // at 2 rather than 0 ends the read when earlier records have already been dealt with.
    void position(std::uint32_t value) override {
        ProgressLog::position(value);
        if (value == 2)
            throw std::runtime_error("cancelled");
    }
};

// Five records of 64 bytes are on offer. The exception has to pass through the reader unchanged,
// and on its way the bar is hidden and the records read so far are not left in the set.
TEST_F(ForeignImport, BrukerReadEndedHalfwayLeavesTheSetAsItWas) {
    TFID_2D set(1, 8);
    set.add();
    CancellingProgress progress;
    EXPECT_THROW(set.ReadAvanceDataFile(write("ser", std::string(5 * 64, '\1')), progress),
                 std::runtime_error);
    EXPECT_EQ(set.length_2D(), 1u);
    EXPECT_EQ(progress.calls.back(), "hide");
}

TEST_F(ForeignImport, BrukerAlZeroMessageIsExact) {
    TFID_2D set(1, 0);
    const std::string fn = write("ser", std::string(64, '\0'));
    try {
        set.ReadAvanceDataFile(fn);
        FAIL() << "no FileError";
    } catch (const FileError& e) {
        // Compares the whole text, where the table above looks only for parts, so a change of
        // wording or punctuation shows here.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read \"" + fn + "\": the number of points (AL) is 0.");
    }
    EXPECT_EQ(set.length_2D(), 0u);
}

TEST_F(ForeignImport, MissingOrFolderDataFilesAreFileErrors) {
    // The first path does not exist and the second is the folder itself; both readers must report
    // them in the same way.
    for (const std::string& fn : {(dir_.path() / "ser").string(), dir_.path().string()}) {
        SCOPED_TRACE(fn);
        TFID_2D set(1, 8);
        EXPECT_THROW(set.ReadAvanceDataFile(fn), FileError);
        EXPECT_THROW(set.ReadVnmrDataFile(fn), FileError);
        EXPECT_EQ(set.length_2D(), 0u);
    }
}

// Switches LC_NUMERIC to a locale whose decimal separator is a comma, and always back to "C".
class CommaLocaleImport : public ForeignImport {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown is still called.
        if (!znmr::test::useCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // setlocale acts on the whole process, so a comma left in place would change how later tests
    // read and print numbers.
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

// Each file mixes both separators or uses the comma alone: 2500,0 Hz gives 1e6 / 2500 = 400 us and
// 12500,0 Hz gives 80 us, while 300.5 must still be read with its point although the locale uses a
// comma.
TEST_F(CommaLocaleImport, DecimalsTakeTheUsersSeparatorAsWellAsThePoint) {
    TFID_2D bruker(1, 1);
    bruker.ReadAvanceParFile(write("acqus", "##$SW_h= 2500,0\n##$BF1= 300.5\n"));
    EXPECT_FLOAT_EQ(bruker.dw(), 400);
    EXPECT_FLOAT_EQ(bruker.sf1(), 300.5f);
    TFID_2D vnmr(1, 1);
    vnmr.ReadVnmrFile(write("procpar", "sw 1\n1 12500,0 \nsfrq 1\n1 599,5 \n"));
    EXPECT_FLOAT_EQ(vnmr.dw(), 80);
    EXPECT_FLOAT_EQ(vnmr.sf1(), 599.5f);
}

// ------------------------------------------------------------------------- Varian parameters

struct ProcparCase {
    // As for the Bruker table, al, dw and sf1 are what the set must hold afterwards, with 7, 3 and
    // 5 standing for "not changed".
    const char* what;
    std::string text;
    std::uint32_t al;
    float dw;
    float sf1;
};

// The name is the first word of one line, and the value is what follows the first blank of the
// next line, after the count of values. The numbers behind the name on its own line play no part.
TEST_F(ForeignImport, VnmrParametersComeFromTheLineAfterTheirName) {
    // The count np covers real and imaginary values, so 16384 gives 8192 points. In the row with
    // sw1 and swcorr, a match on the start of the name alone would take 4000 or 8 as the width and
    // give 250 or 125000 us instead of 100. In the row "sw 400" the line is used up as the value
    // of sfrq, so it does not set a width.
    const std::vector<ProcparCase> cases = {
        {"points", "np 7 1 524288 32 2 2 1 11 1 64\n1 16384 \n0 \n", 8192, 3, 5},
        {"spectral width", "sw 1 1 5 5 5 2 1 8203 1 64\n1 10000 \n0 \n", 7, 100, 5},
        {"frequency", "sfrq 1 1 1000000000 0 0 2 1 11 1 64\n1 599.7931758 \n0 \n", 7, 3,
         599.7931758f},
        {"odd np rounds down", "np\n1 16385 \n", 8192, 3, 5},
        {"name in capitals, blanks before", "  NP 7\n1 64 \n", 32, 3, 5},
        {"CR LF lines", "np 7\r\n1 64 \r\nsw 1\r\n1 2000 \r\n", 32, 500, 5},
        // sw1 is the width of a 2-D's indirect dimension, and follows sw in every procpar.
        {"a longer name beginning with sw", "sw 1\n1 10000 \nsw1 1\n1 4000 \nswcorr 1\n1 8 \n", 7,
         100, 5},
        {"value line is not a name", "sfrq 1\nsw 400 \n", 7, 3, 400},
        // The blank is looked for from the second character on.
        {"value line with a leading blank", "np\n 1 64 \n", 32, 3, 5},
        {"other parameters", "nt 1\n1 32 \nat 1\n1 2 \nspin 1\n1 0 \n", 7, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(3, 7);
        set.setSf1(5);
        set.add();
        const std::string fn = write("procpar", c.text);
        set.ReadVnmrFile(fn);
        EXPECT_EQ(set.al(), c.al);
        EXPECT_FLOAT_EQ(set.dw(), c.dw);
        EXPECT_FLOAT_EQ(set.sf1(), c.sf1);
        EXPECT_EQ(set.fileName, fn);
        EXPECT_EQ(set.FID[0].AL(), 7u);
    }
}

TEST_F(ForeignImport, VnmrValuesThatAreNotNumbersAreRefusedKeepingEarlierLines) {
    // Everything after the count is one value, so "64 128" is refused as a whole instead of being
    // read as 64. A name on the last line has no value line after it, and the error then gives the
    // number of the name's own line, 3.
    const std::vector<BadValueCase> cases = {
        {"np 1\n1 64 \nnp 1\n1 abc \n", {"line 4", "np", "\"abc\""}},
        {"np 1\n1 64 \nnp 1\n1 -4 \n", {"line 4", "\"-4\""}},
        {"np 1\n1 64 \nnp 1\n2 64 128 \n", {"line 4", "\"64 128\""}},
        {"np 1\n1 64 \nsw 1\n1 1,2,3 \n", {"line 4", "sw", "\"1,2,3\""}},
        {"np 1\n1 64 \nsfrq 1\n1 x \n", {"line 4", "sfrq", "\"x\""}},
        {"np 1\n1 64 \nsfrq 1\n", {"line 3", "sfrq", "no value line"}},
        {"np 1\n1 64 \nsw 1\n1 0 \n", {"line 4", "sw is 0, so the dwell time cannot be computed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFID_2D set(3, 7);
        const std::string fn = write("procpar", c.text);
        try {
            set.ReadVnmrFile(fn);
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + fn + "\""));
            for (const auto& part : c.messageParts)
                EXPECT_THAT(e.what(), HasSubstr(part));
        }
        // The first pair of lines set 64 / 2 = 32 points before the error, as in the Bruker test.
        EXPECT_EQ(set.al(), 32u);
        EXPECT_EQ(set.dw(), 3.0f);
    }
}

// ------------------------------------------------------------------------------- Varian data

struct VnmrLayout {
    // The defaults describe a consistent file with one trace of 8 values, that is 4 points of
    // float32. The tests name only the fields they change.
    std::int32_t nblocks = 1;
    std::int32_t ntraces = 1;
    std::int32_t np = 8;
    std::int32_t ebytes = 4;
    // In this table bit 0x1 marks that there are data, 0x8 floats and 0x4 32-bit integers; with
    // neither of the last two the samples are 16-bit integers. So 0xC9 means floats, 0x45 int32
    // and 0x01 int16.
    std::int16_t status = 0xC9; // data, float
    std::int32_t nbheaders = 1;
    // Added only to the sizes written in the header; the traces that follow keep their true
    // length, so the header contradicts itself.
    std::int32_t tbytesDelta = 0; // wrong sizes in the header
    std::int32_t bbytesDelta = 0;
};

// The values a Varian trace of these values gives: the console's imaginary channel has the
// other sign from this spectrometer's, so the import conjugates it.
std::vector<double> conjugated(std::vector<double> values) {
    // Starts at 1 and steps by 2 to reach the imaginary values only: 1001, -7 becomes 1001, 7. A
    // zero may change its sign, which makes no difference to the comparison.
    for (std::size_t i = 1; i < values.size(); i += 2)
        values[i] = -values[i];
    return values;
}

// A Varian fid file whose trace k (block-major) holds recordValues(np / 2, k).
std::string vnmrFile(const VnmrLayout& l) {
    // The default layout gives traces of 8 * 4 = 32 bytes and blocks of 28 + 32 = 60 bytes. The
    // file header written below is 32 bytes long: six 4-byte numbers, two 2-byte ones and a last
    // 4-byte one, all big-endian.
    const std::int32_t tbytes = l.np * l.ebytes;
    const std::int32_t bbytes = l.nbheaders * 28 + l.ntraces * tbytes;
    std::string out;
    for (std::int32_t v :
         {l.nblocks, l.ntraces, l.np, l.ebytes, tbytes + l.tbytesDelta, bbytes + l.bbytesDelta})
        appendInt32(out, v, Order::big);
    appendInt16(out, 0, Order::big); // vers_id
    appendInt16(out, l.status, Order::big);
    appendInt32(out, l.nbheaders, Order::big);
    // Counts on across blocks and is not reset, so with two traces in a block the first trace of
    // block 1 has number 2. A count of blocks of 0 or -1 skips the loop and leaves a file of the
    // header alone.
    int trace = 0;
    for (std::int32_t b = 0; b < l.nblocks; ++b) {
        for (std::int32_t h = 0; h < l.nbheaders; ++h)
            out += std::string(28, '\x55'); // block headers, which would show as points
        for (std::int32_t t = 0; t < l.ntraces; ++t, ++trace)
            for (double x : recordValues(static_cast<std::uint32_t>(l.np / 2), trace)) {
                // The sample type follows the status and not ebytes, so a layout that changes only
                // ebytes yields a header that disagrees with its status. With both type bits set,
                // floats are written.
                if (l.status & 0x8)
                    appendFloat32(out, static_cast<float>(x), Order::big);
                else if (l.status & 0x4)
                    appendInt32(out, static_cast<std::int32_t>(x), Order::big);
                else
                    appendInt16(out, static_cast<std::int16_t>(x), Order::big);
            }
    }
    return out;
}

struct VnmrDataCase {
    const char* what;
    VnmrLayout layout;
};

TEST_F(ForeignImport, VnmrTracesBecomeRecordsWhateverTheirType) {
    // The designated initializers leave the other fields at their defaults. Three blocks of two
    // traces give six records, and with three block headers the reader has to skip 3 * 28 bytes
    // before the first trace of each block.
    const std::vector<VnmrDataCase> cases = {
        {"float32", {}},
        {"int32", {.ebytes = 4, .status = 0x45}},
        {"int16", {.ebytes = 2, .status = 0x01}},
        {"arrayed: blocks of several traces", {.nblocks = 3, .ntraces = 2}},
        {"several block headers", {.nblocks = 2, .nbheaders = 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AL has to be half of np before the data are read, since the reader refuses traces whose
        // length does not fit the set.
        TFID_2D set(50, static_cast<std::uint32_t>(c.layout.np / 2));
        set.add();
        set.ReadVnmrDataFile(write("fid", vnmrFile(c.layout)));
        const auto traces = static_cast<std::size_t>(c.layout.nblocks * c.layout.ntraces);
        ASSERT_EQ(set.FID.size(), 1 + traces);
        for (std::size_t k = 0; k < traces; ++k)
            expectRecord(set.FID[1 + k], conjugated(recordValues(set.al(), static_cast<int>(k))),
                         50, "trace " + std::to_string(k));
    }
}

TEST_F(ForeignImport, VnmrDataThatCannotBeReadAreFileErrorsAndAddNothing) {
    // A consistent file, so the rows that use it fail because of the set or because of the cut,
    // not because of the header.
    const VnmrLayout ok;
    // An AL of 5 needs 10 values where the traces hold 8, and 31 bytes are one short of the
    // header. A tbytesDelta of 4 announces 32 + 4 = 36 bytes for each trace. The status words
    // appear in decimal in the messages: 0xC8 is 200 and 0xCD is 205.
    const std::vector<DataErrorCase> cases = {
        {"AL 0", [](TFID_2D& s) { s.setAl(0); }, vnmrFile(ok), "the number of points (AL) is 0"},
        {"AL of other data", [](TFID_2D& s) { s.setAl(5); }, vnmrFile(ok),
         "its traces hold 8 values, but the set's AL of 5 points needs 10"},
        {"shorter than the header", [](TFID_2D&) {}, vnmrFile(ok).substr(0, 31),
         "less than its 32-byte header"},
        {"element size against status", [](TFID_2D&) {}, vnmrFile({.ebytes = 2}), "status"},
        {"trace size", [](TFID_2D&) {}, vnmrFile({.tbytesDelta = 4}), "traces of 36 bytes"},
        {"block size", [](TFID_2D&) {}, vnmrFile({.bbytesDelta = -28}), "blocks of"},
        {"negative count", [](TFID_2D&) {}, vnmrFile({.nblocks = -1}), "negative"},
        {"no traces", [](TFID_2D&) {}, vnmrFile({.nblocks = 0}), "no traces"},
        {"status without the data bit", [](TFID_2D&) {}, vnmrFile({.status = 0xC8}),
         ": its header is not consistent (the status word 200 has no data bit)."},
        {"status of two types", [](TFID_2D&) {}, vnmrFile({.status = 0xCD}),
         ": its header is not consistent (the status word 205 says both floats and 32-bit "
         "integers)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(1, 4);
        set.add();
        // Runs after the record was added, so setAl changes what the reader expects but is not
        // needed to make that record.
        c.prepare(set);
        const std::string fn = write("fid", c.data);
        try {
            set.ReadVnmrDataFile(fn);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + fn + "\""));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(set.length_2D(), 1u);
    }
}

struct TruncatedCase {
    const char* what;
    std::size_t keep; // bytes of the file kept
    std::size_t records;
};

// Differs from the other failures on purpose of the check: the error is thrown, yet the whole
// traces before the cut stay in the set.
TEST_F(ForeignImport, TruncatedVnmrFileKeepsItsWholeTracesAndReportsTheShortfall) {
    const VnmrLayout l{.nblocks = 3, .ntraces = 2};
    const std::string full = vnmrFile(l);
    // One block header and two traces of 32 bytes, 92 bytes in all.
    const std::size_t block = 28 + 2 * 32;
    // The first row keeps 32 + 92 + 28 + 32 + 31 = 215 bytes: two traces of block 1, one of block
    // 2, and another that lacks a single byte, so three are whole. One byte more is the second
    // row, with four. Ten bytes of the next block header add no trace.
    const std::vector<TruncatedCase> cases = {
        {"in the second trace of block 2", 32 + block + 28 + 32 + 31, 3},
        {"after block 2", 32 + 2 * block, 4},
        {"in the block header of block 3", 32 + 2 * block + 10, 4},
        {"in the first trace", 32 + 28 + 31, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(2, 4);
        const std::string fn = write("fid", full.substr(0, c.keep));
        try {
            set.ReadVnmrDataFile(fn);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("announces 6 traces"));
            EXPECT_THAT(e.what(), HasSubstr("only " + std::to_string(c.records) + " whole"));
        }
        // Asserted before the loop, which indexes the set by the expected count; with 0 expected
        // the loop does nothing.
        ASSERT_EQ(set.FID.size(), c.records);
        for (std::size_t k = 0; k < c.records; ++k)
            expectRecord(set.FID[k], conjugated(recordValues(4, static_cast<int>(k))), 2,
                         "trace " + std::to_string(k));
    }
}

// --------------------------------------------------------------------------------- real data

double meanMagnitude(const znmr::TFID& r, std::size_t from, std::size_t to) {
    // The range includes from and excludes to, and must not be empty, as the sum is divided by its
    // length.
    double s = 0;
    for (std::size_t i = from; i < to; ++i)
        s += r.abs.sig[i];
    return s / static_cast<double>(to - from);
}

// An FID read with the right byte order and type: its largest point lies where the signal
// starts (after the digital filter's delay for Bruker data), and it decays, so its first tenth
// is far stronger than its last. Data read with the wrong byte order are noise over the whole
// integer range and show neither.
void expectDecayingFid(const znmr::TFID& r, double factor, const std::string& what) {
    SCOPED_TRACE(what);
    const std::size_t n = r.AL();
    // At least 100 points make a tenth at least 10 points long, so neither mean below is taken
    // over an empty range and the largest element exists.
    ASSERT_GE(n, 100u);
    const auto peak = std::max_element(r.abs.sig.begin(), r.abs.sig.end()) - r.abs.sig.begin();
    EXPECT_LT(peak, 300);
    // For 8192 points this compares points 0 to 818 with points 7373 to 8191. The factor is chosen
    // by the caller to suit how far the signal has died away at the end of the measurement.
    EXPECT_GT(meanMagnitude(r, 0, n / 10), factor * meanMagnitude(r, n - n / 10, n));
}

class RealData : public ForeignImport {
protected:
    void SetUp() override { SKIP_WITHOUT_REAL_DATA(); }
};

struct BrukerRealCase {
    const char* set;
    const char* data;
    std::uint32_t al;
    // The spectral width in Hz as the parameter file gives it; the expected dwell time is worked
    // out from it.
    double swh;
    float sf1;
    int byteOrder;
    std::uint32_t records;
    // SFO1, SF of pdata/1/procs, and the filter delay (GRPDLY, or the table for the aspirin)
    double carrier;
    double reference;
    double delay;
};

TEST_F(RealData, BrukerSetsImportAsTheDataPageDoes) {
    const std::vector<BrukerRealCase> cases = {
        {"bruker-aspirin-1d", "fid", 8192, 4789.27203065134, 300.13f, 1, 1, 300.132250975, 300.13,
         61.020833333333333},
        {"bruker-ir-pseudo2d", "ser", 4096, 3607.50360750361, 600.2f, 0, 10, 600.20152017, 600.2,
         67.9852447509766},
        {"bruker-cosy-2d", "ser", 1024, 5498.53372434018, 500.13f, 0, 128, 500.13224958474, 500.13,
         67.9873504638672},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        TFID_2D set(1, 1);
        set.add();
        set.ReadAvanceParFile((znmr::test::realDataSet(c.set) / "acqus").string());
        EXPECT_EQ(set.al(), c.al);
        // The division is done in double and then rounded once to float, and the result has to
        // match exactly.
        EXPECT_EQ(set.dw(), static_cast<float>(1e6 / c.swh));
        EXPECT_EQ(set.sf1(), c.sf1);
        // Comparing an optional with a plain int is false when the optional is empty, so this also
        // checks that the file gave the value.
        EXPECT_EQ(set.brukerByteOrder, c.byteOrder);
        EXPECT_EQ(set.brukerDataType, 0);
        EXPECT_EQ(set.carrierMHz, c.carrier);
        EXPECT_EQ(set.referenceMHz, c.reference);
        EXPECT_EQ(set.groupDelayPoints, c.delay);
        // Removes the one-point record added above, so that the count below is that of the file
        // alone. AL, the dwell time and the byte order just read have to outlast the call, because
        // the data reader works with them.
        set.clear();
        ProgressLog progress;
        set.ReadAvanceDataFile((znmr::test::realDataSet(c.set) / c.data).string(), progress);
        ASSERT_EQ(set.length_2D(), c.records);
        EXPECT_EQ(progress.calls.front(), "show " + std::to_string(c.records));
        for (const auto& r : set.FID) {
            ASSERT_EQ(r.AL(), c.al);
            EXPECT_EQ(r.DW(), set.dw());
        }
        // The COSY's later increments hold little but noise; its first still starts strong.
        if (std::string(c.set) == "bruker-cosy-2d") {
            const auto& r = set.FID[0];
            const auto peak = std::max_element(r.abs.sig.begin(), r.abs.sig.end());
            EXPECT_LT(peak - r.abs.sig.begin(), 300);
            // Compares the single largest point with the mean of the last tenth, points 922 to
            // 1023 of 1024, instead of two means as in expectDecayingFid.
            EXPECT_GT(*peak, 5 * meanMagnitude(r, r.AL() - r.AL() / 10, r.AL()));
        } else {
            for (std::size_t k = 0; k < set.FID.size(); ++k)
                expectDecayingFid(set.FID[k], 10, "record " + std::to_string(k));
        }
    }
}

TEST_F(RealData, VarianOneDimensionalSet) {
    TFID_2D set(1, 1);
    set.ReadVnmrFile((znmr::test::realDataSet("varian-1h-vnmrs") / "procpar").string());
    EXPECT_EQ(set.al(), 16384u);
    EXPECT_EQ(set.dw(), static_cast<float>(1e6 / 6009.61538462));
    // The same frequency is held twice: sf1 as a float, and carrierMHz as a double that keeps all
    // the digits of the file.
    EXPECT_EQ(set.sf1(), 599.7931758f);
    EXPECT_EQ(set.carrierMHz, 599.7931758);
    EXPECT_EQ(set.referenceMHz, 599.790763004);
    set.ReadVnmrDataFile((znmr::test::realDataSet("varian-1h-vnmrs") / "fid").string());
    ASSERT_EQ(set.length_2D(), 1u);
    ASSERT_EQ(set.FID[0].AL(), 16384u);
    EXPECT_EQ(set.FID[0].DW(), set.dw());
    // The factor of 100 is ten times stricter than for the Bruker sets.
    expectDecayingFid(set.FID[0], 100, "fid");
}

TEST_F(RealData, VarianArrayedSetRecoversFromRecordToRecord) {
    TFID_2D set(1, 1);
    set.ReadVnmrFile((znmr::test::realDataSet("varian-satrec-arrayed") / "procpar").string());
    EXPECT_EQ(set.al(), 1923u);
    EXPECT_EQ(set.dw(), static_cast<float>(1e6 / 192307.692308));
    EXPECT_EQ(set.sf1(), 196.3444528f);
    EXPECT_EQ(set.carrierMHz, 196.3444528);
    EXPECT_EQ(set.referenceMHz, 196.318637242);
    set.ReadVnmrDataFile((znmr::test::realDataSet("varian-satrec-arrayed") / "fid").string());
    ASSERT_EQ(set.length_2D(), 12u);
    // Saturation recovery from 1 ms to 5 s: the signal grows from almost nothing to full.
    const std::size_t head = set.al() / 10;
    EXPECT_GT(meanMagnitude(set.FID[11], 0, head), 5 * meanMagnitude(set.FID[0], 0, head));
    // Only the last record is tested for its decay, as the first ones hold too little signal to
    // stand out at their start.
    expectDecayingFid(set.FID[11], 5, "fully recovered record");
}

} // namespace
