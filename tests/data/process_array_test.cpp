// The whole-set operations: averaging over the array, flattening, transposing, appending zero
// records, and point-by-point arithmetic with a saved data set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/fid.h"
#include "data/process_array.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::StartsWith;

using Record = std::vector<std::complex<double>>;

// Names parameterised cases after the `name` of their table row.
struct RowName {
    // A template because each suite passes its own TestParamInfo type; all it needs is a `param`
    // with a `name`. GoogleTest accepts only letters, digits and underscores here and wants each
    // name to be unique in its suite, so a new table row needs such a name.
    template <class Info> std::string operator()(const Info& row) const { return row.param.name; }
};

// The four little-endian bytes of a float, by shifts so that they do not depend on the byte
// order of the machine running the test.
std::string le(float f) {
    // The cast compiles only where float is 32 bits wide. 1.0f has the bits 0x3F800000, so the
    // loop below yields the bytes 00 00 80 3F, lowest first.
    const auto u = std::bit_cast<std::uint32_t>(f);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((u >> shift) & 0xFF);
    return bytes;
}

// Lays the records end to end with no header and no separator, real before imaginary, 8 bytes per
// point. Two records of 4 points therefore give 64 bytes, and nothing in them tells where a record
// ends: that has to come from the "point" entry of the parameter file. Values are narrowed to
// float, so 0.1 does not survive exactly.
std::string sm2dBytes(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& record : records)
        for (const auto& x : record)
            bytes += le(static_cast<float>(x.real())) + le(static_cast<float>(x.imag()));
    return bytes;
}

// Builds a set in memory, with the points kept as doubles. Every record must have at least `al`
// values, since values[k] is not range-checked. `al` is a parameter of its own so that a set
// without records can still have a length.
TFID_2D makeSet(std::uint32_t al, const std::vector<Record>& records, float dw = 10) {
    TFID_2D set(dw, al);
    for (const Record& values : records) {
        set.add();
        TFID& record = set.FID.back();
        record.setDW(dw);
        for (std::uint32_t k = 0; k < al; ++k) {
            record.real.sig[k] = values[k].real();
            record.imag.sig[k] = values[k].imag();
        }
        // The magnitude is a stored channel, not computed on reading, so it has to be brought into
        // line after re and im are written directly.
        record.updateAbs();
    }
    return set;
}

// Takes the length from the first record. With no records, at(0) throws std::out_of_range; tests
// that need an empty set construct TFID_2D directly or pass the length.
TFID_2D makeSet(const std::vector<Record>& records) {
    return makeSet(static_cast<std::uint32_t>(records.at(0).size()), records);
}

// Points and lengths of a set, to show that a refused operation left it as it was.
struct Snapshot {
    std::uint32_t al;
    std::vector<std::vector<double>> re, im, ab;
    // Compares the doubles exactly and the vector sizes too, so a record that was shortened or a
    // magnitude that was recomputed to another value shows up. Dwell times, axes and domains are
    // not part of it.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TFID_2D& set) {
    Snapshot s{set.al(), {}, {}, {}};
    for (const TFID& record : set.FID) {
        s.re.push_back(record.real.sig);
        s.im.push_back(record.imag.sig);
        s.ab.push_back(record.abs.sig);
    }
    return s;
}

// Also demands that the magnitude channel is the modulus of the expected point, so it does not
// suit sets whose magnitudes were set by hand. A failed ASSERT returns from this helper alone; the
// calling test carries on.
void expectRecords(const TFID_2D& set, const std::vector<Record>& expected) {
    ASSERT_EQ(set.length_2D(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const TFID& record = set.FID[r];
        ASSERT_EQ(record.AL(), expected[r].size()) << "record " << r;
        // The length held by the set and the one held by each record are separate values, and an
        // operation that resizes records has to change both.
        EXPECT_EQ(set.al(), expected[r].size());
        for (std::size_t k = 0; k < expected[r].size(); ++k) {
            EXPECT_DOUBLE_EQ(record.real.sig[k], expected[r][k].real()) << r << "," << k;
            EXPECT_DOUBLE_EQ(record.imag.sig[k], expected[r][k].imag()) << r << "," << k;
            EXPECT_DOUBLE_EQ(record.abs.sig[k], std::abs(expected[r][k])) << r << "," << k;
        }
    }
}

// ------------------------------------------------------------------------- file arithmetic

const std::vector<Record> kX = {{{1, 2}, {3, 4}, {-1, 0.5}, {0, -2}},
                                {{5, 6}, {7, 8}, {0, 0}, {2, 2}}};
// No point here is zero, and every part is exactly representable as a float, so writing to the
// file loses nothing. The magnitudes are mostly irrational, for instance |2 + 4i| = sqrt(20),
// which is why the division row uses the other table.
const std::vector<Record> kY = {{{2, 4}, {6, 8}, {1, 1}, {-4, 0}},
                                {{10, -2}, {0, 1}, {3, 0}, {0.5, 0.25}}};
// Divisors whose magnitudes are whole numbers, so that the quotients are exact.
const std::vector<Record> kYWhole = {{{3, 4}, {6, 8}, {0, 1}, {-4, 0}},
                                     {{5, 12}, {8, -6}, {1, 0}, {0, -2}}};

using ElementFactory = std::function<std::unique_ptr<TFIDFileArithmetic>()>;

// Gives each test a folder of its own with saved data sets in it, and runs an element against
// them. A saved set is a pair of files with a common stem, one with the parameters as text and one
// with the points.
class ArrayFileArithmetic : public ::testing::Test {
protected:
    struct Saved {
        std::string par, dat;
    };

    // Writes a matching pair: the "point" entry is the length of the first record, or 0 without
    // records. Records of unequal length would make the entry disagree with the data.
    Saved save(const std::string& name, const std::vector<Record>& records) const {
        const std::size_t al = records.empty() ? 0 : records[0].size();
        return saveWithPar(name, "point=" + std::to_string(al) + "\r\ndw=10\r\nsf1=100\r\n",
                           records);
    }

    // Leaves the parameter text to the caller, so that it can be malformed or contradict the
    // records. Both files share the stem `name`; that matters because the data is read from the
    // name with its extension replaced.
    Saved saveWithPar(const std::string& name, const std::string& parText,
                      const std::vector<Record>& records) const {
        return {dir.write(name + ".sm2p", parText).string(),
                dir.write(name + ".sm2d", sm2dBytes(records)).string()};
    }

    // The file names must be set before Process, which does the reading. Returns its result: 0
    // when the set was changed as asked, 1 when the operation was refused.
    static int run(TFIDFileArithmetic& element, const Saved& file, TFID_2D& set) {
        element.setParFilename(file.par);
        element.setDatFilename(file.dat);
        return element.Process(set);
    }

    // Runs the element on a set of 2 records of 4 points; the set must come back unchanged.
    static void expectRefused(TFIDFileArithmetic& element, const Saved& file,
                              const std::string& message) {
        TFID_2D set = makeSet(kX);
        // Taken before the run, because the element works on the set in place. Comparing
        // afterwards shows that the checks are finished before the first point is written.
        const Snapshot before = snapshot(set);
        EXPECT_EQ(run(element, file, set), 1);
        EXPECT_TRUE(element.error);
        EXPECT_EQ(element.errorMessage, message);
        EXPECT_TRUE(snapshot(set) == before);
    }

    // A member of the fixture, so every test gets a new folder and the same stem "y" can be used
    // throughout without one test seeing the files of another.
    TempDir dir;
};

struct CombineCase {
    const char* name;
    // A factory and not an element: GoogleTest copies its parameters, which a unique_ptr would not
    // allow, and each test should start with a fresh element.
    ElementFactory make;
    std::vector<Record> x, y, expected;
};

class ArrayFileCombine : public ArrayFileArithmetic,
                         public ::testing::WithParamInterface<CombineCase> {};

TEST_P(ArrayFileCombine, CombinesRecordByRecord) {
    const CombineCase& c = GetParam();
    // `x` stays in double precision in memory, while `y` goes through a file and arrives as
    // floats. The rows named for single operands depend on this difference.
    TFID_2D set = makeSet(c.x);
    const auto element = c.make();
    // A successful run has to clear the flag itself, as an element may be used again after a
    // refusal.
    element->error = true; // left from an earlier failure
    EXPECT_EQ(run(*element, save("y", c.y), set), 0) << element->errorMessage;
    EXPECT_FALSE(element->error);
    expectRecords(set, c.expected);
}

// Works out the expected points in double precision, independently of the elements. The result
// takes its shape from `x`; `y` must be at least as large in both directions, as the indices are
// not checked.
std::vector<Record>
combined(const std::vector<Record>& x, const std::vector<Record>& y,
         const std::function<std::complex<double>(std::complex<double>, std::complex<double>)>& f) {
    std::vector<Record> out = x;
    for (std::size_t r = 0; r < x.size(); ++r)
        for (std::size_t k = 0; k < x[r].size(); ++k)
            out[r][k] = f(x[r][k], y[r][k]);
    return out;
}

// A value that a 32-bit float cannot hold exactly, and what it becomes in one.
constexpr double kTenth = 0.1;
// About 0.100000001490116. The gap to 0.1 is far wider than the few units in the last place that
// EXPECT_DOUBLE_EQ allows, so the comparison can tell which precision was used.
const double kTenthSingle = static_cast<double>(static_cast<float>(0.1));
// Its square is about 1.99999993, not 2, so dividing by the square of the rounded magnitude gives
// a visibly different quotient from dividing by re * re + im * im.
const double kRootTwoSingle = static_cast<double>(static_cast<float>(std::sqrt(2.0)));

// The Divide row starts from products and expects the factors back. First point: (1 + 2i)(3 + 4i)
// = -5 + 10i; times 3 - 4i this is 25 + 50i, and over 5 squared it is 1 + 2i again. In the Join
// row 4 points and 3 points make 7, and the weight acts on the appended ones alone: -2 becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArrayFileCombine,
    ::testing::Values(
        CombineCase{"AddHalf", [] { return std::make_unique<TFIDAddFID>(0.5f); }, kX, kY,
                    combined(kX, kY, [](auto x, auto y) { return x + 0.5 * y; })},
        CombineCase{"AddDefaultWeightIsOne", [] { return std::make_unique<TFIDAddFID>(); }, kX, kY,
                    combined(kX, kY, [](auto x, auto y) { return x + y; })},
        CombineCase{"SubtractQuarter", [] { return std::make_unique<TFIDSubtractFID>(0.25f); }, kX,
                    kY, combined(kX, kY, [](auto x, auto y) { return x - 0.25 * y; })},
        CombineCase{"SubtractItselfGivesZeros",
                    [] { return std::make_unique<TFIDSubtractFID>(1.0f); }, kX, kX,
                    combined(kX, kX, [](auto, auto) { return std::complex<double>(0, 0); })},
        CombineCase{"Multiply", [] { return std::make_unique<TFIDMultiplyFID>(); }, kX, kY,
                    combined(kX, kY, [](auto x, auto y) { return x * y; })},
        CombineCase{"MultiplyTakesSingleOperands",
                    [] { return std::make_unique<TFIDMultiplyFID>(); },
                    {{{kTenth, -kTenth}}},
                    {{{1, 0}}},
                    {{{kTenthSingle, -kTenthSingle}}}},
        CombineCase{"Divide", [] { return std::make_unique<TFIDDivideFID>(); },
                    combined(kX, kYWhole, [](auto x, auto y) { return x * y; }), kYWhole, kX},
        // 1 / (1 + i), divided by the square of |1 + i| rounded to a float, not by 2.
        CombineCase{
            "DivideTakesTheSingleMagnitude",
            [] { return std::make_unique<TFIDDivideFID>(); },
            {{{1, 0}}},
            {{{1, 1}}},
            {{{1 / (kRootTwoSingle * kRootTwoSingle), -1 / (kRootTwoSingle * kRootTwoSingle)}}}},
        CombineCase{"DivideTakesSingleOperands",
                    [] { return std::make_unique<TFIDDivideFID>(); },
                    {{{kTenth, kTenth}}},
                    {{{0, 1}}},
                    {{{kTenthSingle, -kTenthSingle}}}},
        CombineCase{"JoinAppendsWeightedPoints",
                    [] { return std::make_unique<TFIDJoinFID>(0.5f); },
                    kX,
                    {{{2, 4}, {6, 8}, {-2, 0}}, {{10, -2}, {0, 1}, {3, 3}}},
                    {{{1, 2}, {3, 4}, {-1, 0.5}, {0, -2}, {1, 2}, {3, 4}, {-1, 0}},
                     {{5, 6}, {7, 8}, {0, 0}, {2, 2}, {5, -1}, {0, 0.5}, {1.5, 1.5}}}},
        CombineCase{"JoinWithWeightZeroAppendsZeros",
                    [] { return std::make_unique<TFIDJoinFID>(0.0f); },
                    {{{1, 1}}},
                    {{{5, 5}, {6, 6}}},
                    {{{1, 1}, {0, 0}, {0, 0}}}}),
    RowName());

TEST_F(ArrayFileArithmetic, JoinLeavesTheMagnitudeOfTheOldPoints) {
    // After a zero-order phase the magnitude channel is not the modulus of re and im; joining
    // must not recompute it for the points it did not change.
    TFID_2D set = makeSet({{{1, 0}, {2, 0}}});
    // Values that are plainly not the moduli, which are 1 and 2. The appended point does get its
    // own modulus, |3 + 4i| = 5, so the expected channel mixes both.
    set.FID[0].abs.sig = {7, 8};
    TFIDJoinFID join;
    ASSERT_EQ(run(join, save("y", {{{3, 4}}}), set), 0);
    EXPECT_EQ(set.FID[0].abs.sig, (std::vector<double>{7, 8, 5}));
}

// The refusals every kind shares; the per-kind prefix and verb are spelled out in full.
struct KindCase {
    const char* name;
    ElementFactory make;
    const char* prefix;
    const char* message2D;
};

// The prefix is repeated inside the full message on purpose: the shared tests build their texts
// from the prefix, while this one differs by verb as well and is compared whole.
const KindCase kKinds[] = {
    {"Join", [] { return std::make_unique<TFIDJoinFID>(); }, "JoinFID",
     "JoinFID: Cannot join data with different 2D-data lengths."},
    {"Add", [] { return std::make_unique<TFIDAddFID>(); }, "AddFID",
     "AddFID: Cannot add data with different 2D-data lengths."},
    {"Subtract", [] { return std::make_unique<TFIDSubtractFID>(); }, "SubtractFID",
     "SubtractFID: Cannot subtract data with different 2D-data lengths."},
    {"Multiply", [] { return std::make_unique<TFIDMultiplyFID>(); }, "MultiplyFID",
     "MultiplyFID: Cannot multiply data with different 2D-data lengths."},
    {"Divide", [] { return std::make_unique<TFIDDivideFID>(); }, "DivideFID",
     "DivideFID: Cannot divide data with different 2D-data lengths."},
};

// Runs each refusal test once for every kind in the table. The tests spoil one thing at a time and
// leave the rest valid, so that the message can be traced to that one check.
class ArrayFileRefusal : public ArrayFileArithmetic,
                         public ::testing::WithParamInterface<KindCase> {
protected:
    void expectRefused(const Saved& file, const std::string& message) {
        // The qualified name is needed because this method hides the one it calls; without it the
        // call would not find the version with three parameters. The new element lives until the
        // end of the full expression, long enough for the reference to it.
        ArrayFileArithmetic::expectRefused(*GetParam().make(), file, message);
    }
    std::string prefix() const { return GetParam().prefix; }
};

TEST_P(ArrayFileRefusal, MissingParameterFile) {
    Saved file = save("y", kY);
    // Only the path is changed; the valid pair stays on disk, so the refusal comes from the
    // missing parameter file and from nothing else.
    file.par = (dir.path() / "none.sm2p").string();
    expectRefused(file, prefix() + ": File " + file.par + " does not exist.");
}

TEST_P(ArrayFileRefusal, FolderIsNoParameterFile) {
    Saved file = save("y", kY);
    // A folder does exist, so a bare test for existence would let it through. The expected text
    // differs from that of a missing file for this reason.
    file.par = dir.path().string();
    expectRefused(file, prefix() + ": \"" + file.par + "\": not a regular file (a folder)");
}

TEST_P(ArrayFileRefusal, MissingDataFile) {
    Saved file = save("y", kY);
    // The parameter file is still good here, so the run gets past it and has to notice the data
    // file by itself.
    file.dat = (dir.path() / "none.sm2d").string();
    expectRefused(file, prefix() + ": File " + file.dat + " does not exist.");
}

TEST_P(ArrayFileRefusal, NoPointEntry) {
    // "points=" is another key: the entry must be "point=" itself.
    const Saved file = saveWithPar("y", "points=4\r\ndw=10\r\nsf1=100\r\n", kY);
    expectRefused(file, prefix() + ": Entry \"point\" could not be found in " + file.par + ".");
}

TEST_P(ArrayFileRefusal, InvalidPointEntry) {
    // The entry is present but is no number, which is reported differently from an absent one.
    const Saved file = saveWithPar("y", "point=four\r\n", kY);
    expectRefused(file, prefix() + ": Invalid entry \"point\" in " + file.par + ".");
}

TEST_P(ArrayFileRefusal, Different2DLength) {
    // For Join the file has 3 points per record; the other kinds need the set's 4.
    const std::size_t al = std::string(GetParam().prefix) == "JoinFID" ? 3 : 4;
    // Three records against the two of the set. The record length agrees wherever the kind
    // compares it, so the number of records is the only mismatch left to report.
    const std::vector<Record> three(3, Record(al, {1, 1}));
    expectRefused(save("y", three), GetParam().message2D);
}

TEST_P(ArrayFileRefusal, UnreadableDataIsReportedWithTheKind) {
    // The data file checked for is not the one read: the reader replaces the extension.
    Saved file = save("y", kY);
    // "y.dat" exists, so the check for the file passes; the reader then looks for "y.sm2d", which
    // the next line removes. The removal has to come after save, which wrote that file.
    file.dat = dir.write("y.dat", "").string();
    std::filesystem::remove(dir.path() / "y.sm2d");
    TFID_2D set = makeSet(kX);
    const Snapshot before = snapshot(set);
    const auto element = GetParam().make();
    EXPECT_EQ(run(*element, file, set), 1);
    EXPECT_TRUE(element->error);
    // Only the start is compared, as the text after it comes from the reader. That is also why
    // this test does not go through expectRefused, which wants the whole message.
    EXPECT_THAT(element->errorMessage, StartsWith(prefix() + ": Cannot open file"));
    EXPECT_TRUE(snapshot(set) == before);
}

// Every kind but Join, which appends the points and so takes any length.
struct LengthCase {
    const char* name;
    ElementFactory make;
    const char* message;
};

class ArrayFileLengthRefusal : public ArrayFileArithmetic,
                               public ::testing::WithParamInterface<LengthCase> {};

// The file has two records like the set, so the check on the number of records passes, and 3
// points against 4 is what remains to be refused.
TEST_P(ArrayFileLengthRefusal, DifferentDataLength) {
    expectRefused(*GetParam().make(),
                  save("y", {{{1, 0}, {2, 0}, {3, 0}}, {{1, 0}, {2, 0}, {3, 0}}}),
                  GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArrayFileLengthRefusal,
    ::testing::Values(LengthCase{"Add", [] { return std::make_unique<TFIDAddFID>(); },
                                 "AddFID: Cannot add data with different data lengths."},
                      LengthCase{"Subtract", [] { return std::make_unique<TFIDSubtractFID>(); },
                                 "SubtractFID: Cannot subtract data with different data lengths."},
                      LengthCase{"Multiply", [] { return std::make_unique<TFIDMultiplyFID>(); },
                                 "MultiplyFID: Cannot multiply data with different data lengths."},
                      LengthCase{"Divide", [] { return std::make_unique<TFIDDivideFID>(); },
                                 "DivideFID: Cannot divide data with different data lengths."}),
    RowName());

// Applies all the refusal tests above to each of the five kinds, so a row added to the table is
// tested for every one of them without further code.
INSTANTIATE_TEST_SUITE_P(Kinds, ArrayFileRefusal, ::testing::ValuesIn(kKinds), RowName());

struct ParCase {
    const char* name;
    const char* text;
    // Whether the entry should be read as a length. Every accepted row has to mean 4, because the
    // data and the set are 4 points long and another value would be refused later for its length.
    bool accepted;
};

class ArrayParameterEntry : public ArrayFileArithmetic,
                            public ::testing::WithParamInterface<ParCase> {};

// Uses the Add element as the vehicle, since it needs the lengths to agree: a wrongly read number
// cannot pass unnoticed. If the second entry of "point=4, point=7" were taken, the run would fail
// instead of returning 0.
TEST_P(ArrayParameterEntry, ReadAsTheParameterReaderDoes) {
    const ParCase& c = GetParam();
    const Saved file = saveWithPar("y", c.text, kY);
    TFID_2D set = makeSet(kX);
    TFIDAddFID add;
    const int result = run(add, file, set);
    if (c.accepted) {
        EXPECT_EQ(result, 0) << add.errorMessage;
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(add.errorMessage, "AddFID: Invalid entry \"point\" in " + file.par + ".");
    }
}

// 4294967296 is 2 to the power 32, one more than an unsigned 32-bit length can hold. The first
// entry decides even when it is bad: "point=x" followed by "point=4" is refused. The accepted rows
// without dw or sf1 show that those entries are not required.
INSTANTIATE_TEST_SUITE_P(
    Entries, ArrayParameterEntry,
    ::testing::Values(ParCase{"Plain", "point=4\r\ndw=10\r\nsf1=100\r\n", true},
                      ParCase{"CaseAndSpaces", "  Point = 4 \r\n", true},
                      ParCase{"LoneLineFeeds", "dw=1\npoint=4\n", true},
                      ParCase{"FirstEntryCounts", "point=4\r\npoint=7\r\n", true},
                      ParCase{"LaterEntryIgnored", "point=x\r\npoint=4\r\n", false},
                      ParCase{"Empty", "point=\r\n", false},
                      ParCase{"Fraction", "point=4.0\r\n", false},
                      ParCase{"Negative", "point=-4\r\n", false},
                      ParCase{"TooLarge", "point=4294967296\r\n", false},
                      ParCase{"Trailing", "point=4us\r\n", false}),
    RowName());

// A divisor of 2 records with 8 points each, the shape of the set in the test, and the message
// that must name its first zero.
struct ZeroCase {
    const char* name;
    std::vector<Record> y;
    std::string message;
};

class ArrayDivideByZero : public ArrayFileArithmetic,
                          public ::testing::WithParamInterface<ZeroCase> {};

// Every point of the set is 1 + i and no quotient by a row's nonzero points is known to matter;
// what counts is that the whole divisor is searched before any point is divided.
TEST_P(ArrayDivideByZero, NamesThePointAndChangesNothing) {
    TFID_2D set = makeSet(std::vector<Record>(2, Record(8, {1, 1})));
    const Snapshot before = snapshot(set);
    TFIDDivideFID divide;
    EXPECT_EQ(run(divide, save("y", GetParam().y), set), 1);
    EXPECT_TRUE(divide.error);
    EXPECT_EQ(divide.errorMessage, GetParam().message);
    EXPECT_TRUE(snapshot(set) == before);
}

// `k` must be below 8. The other points are 2 - i, so the record has exactly one zero, with both
// its parts 0.
Record withZeroAt(std::size_t k) {
    Record record(8, {2, -1});
    record[k] = 0;
    return record;
}

// Points are counted from 0 and the message does not name the record. With zeros at point 6 of
// record 0 and point 1 of record 1 the answer is the 6th: the search finishes one record before it
// turns to the next.
INSTANTIATE_TEST_SUITE_P(
    Points, ArrayDivideByZero,
    ::testing::Values(ZeroCase{"Point5OfRecord0",
                               {withZeroAt(5), Record(8, {1, 0})},
                               "DivideFID: Cannot divide by zero. (5th point)"},
                      ZeroCase{"FirstInRecordOrder",
                               {withZeroAt(6), withZeroAt(1)},
                               "DivideFID: Cannot divide by zero. (6th point)"},
                      // Record 0 could be divided; record 1 stops it before anything changes.
                      ZeroCase{"InTheLastRecord",
                               {Record(8, {1, 0}), withZeroAt(0)},
                               "DivideFID: Cannot divide by zero. (0th point)"}),
    RowName());

TEST_F(ArrayFileArithmetic, DivideByATinyValueIsNoZero) {
    // The smallest subnormal float: its magnitude is not 0, so the division goes ahead.
    const double tiny = std::numeric_limits<float>::denorm_min();
    TFID_2D set = makeSet({{{0, 0}}});
    TFIDDivideFID divide;
    EXPECT_EQ(run(divide, save("y", {{{tiny, 0}}}), set), 0) << divide.errorMessage;
    // 0 divided by the tiny value is 0. The square of the magnitude is about 2e-90, which a double
    // can hold; in a float it would become 0, and 0 / 0 would give NaN, which fails this
    // comparison.
    EXPECT_EQ(set.FID[0].real.sig[0], 0.0);
}

TEST_F(ArrayFileArithmetic, JoinThatWouldOverflowTheLengthIsRefused) {
    // No records, so the empty data file matches; only the lengths could not be added.
    TFID_2D set(10, 5);
    // The parameter file may claim any length, as there are no records to hold the points. 5 +
    // 4294967295 wraps to 4 in 32 bits, so a sum taken without a check would make the set shorter.
    const Saved file = saveWithPar("y", "point=4294967295\r\n", {});
    TFIDJoinFID join;
    EXPECT_EQ(run(join, file, set), 1);
    EXPECT_EQ(join.errorMessage,
              "JoinFID: The joined data would be longer than 4294967295 points.");
    EXPECT_EQ(set.al(), 5u);
}

TEST_F(ArrayFileArithmetic, RecordsOfAnotherLengthThanTheSetAreRefused) {
    // As between reading a parameter file and its data: the set says 4, the records hold 2.
    TFID_2D set = makeSet({{{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}});
    // Changes this record alone; the set still says 4. The operation must compare every record
    // with the set before it indexes up to that length.
    set.FID[1].setAL(2);
    const Snapshot before = snapshot(set);
    TFIDAddFID add;
    // The file has one record where the set has two, yet the message is about the set's own
    // records: that check comes before the comparison of the record counts.
    EXPECT_EQ(run(add, save("y", {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}), set), 1);
    EXPECT_EQ(add.errorMessage, "AddFID: The records of the data set are not all 4 points long.");
    EXPECT_TRUE(snapshot(set) == before);
}

// ---------------------------------------------------------------------------------- captions

struct CaptionCase {
    const char* name;
    // Returns the base type, so that elements without file names, such as the transpose, fit into
    // the same table as the file operations.
    std::function<std::unique_ptr<TProcessElement>()> make;
    TProcessMode mode;
    const char* caption;
};

class ArrayCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(ArrayCaption, TextAndMode) {
    const auto element = GetParam().make();
    EXPECT_EQ(element->caption(), GetParam().caption);
    EXPECT_EQ(element->Mode(), GetParam().mode);
}

// For the kinds as they are by default. The parameter file gets a name unlike that of the data
// file, so a caption built from the wrong one would be noticed. Neither file has to exist, as a
// caption reads nothing.
template <class T> std::unique_ptr<TProcessElement> fileElement(const char* dat) {
    auto element = std::make_unique<T>();
    element->setParFilename("/data/ignored.sm2p");
    element->setDatFilename(dat);
    return element;
}

// T must be constructible from a float weight. The parameter file name stays unset, which the
// caption must not depend on.
template <class T> std::unique_ptr<TProcessElement> weighted(const char* dat, float w) {
    auto element = std::make_unique<T>(w);
    element->setDatFilename(dat);
    return element;
}

// Weights are written with up to 15 significant digits, without trailing zeros, and small ones
// with a capital E and an unpadded exponent: 0.1f gives 0.100000001490116, -2.5e-6f gives
// -2.49999993684469E-6, and 1 is just "1". Multiply and Divide have no weight in their captions.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArrayCaption,
    ::testing::Values(
        CaptionCase{"JoinDefault", [] { return fileElement<TFIDJoinFID>("/d/b.sm2d"); },
                    TProcessMode::JoinFID,
                    "Join with data file /d/b.sm2d with a weighting factor of 1"},
        CaptionCase{"AddHalf", [] { return weighted<TFIDAddFID>("b.sm2d", 0.5f); },
                    TProcessMode::AddFID, "Add by data file b.sm2d with a weighting factor of 0.5"},
        // The weight is single precision, written as the double it widens to.
        CaptionCase{"SubtractTenth", [] { return weighted<TFIDSubtractFID>("b.sm2d", 0.1f); },
                    TProcessMode::subtractFID,
                    "Subtract by data file b.sm2d with a weighting factor of 0.100000001490116"},
        CaptionCase{"JoinSmall", [] { return weighted<TFIDJoinFID>("b", -2.5e-6f); },
                    TProcessMode::JoinFID,
                    "Join with data file b with a weighting factor of -2.49999993684469E-6"},
        CaptionCase{"Multiply", [] { return fileElement<TFIDMultiplyFID>("/d/b.sm2d"); },
                    TProcessMode::multiplyFID, "Multiply with data file /d/b.sm2d"},
        CaptionCase{"Divide", [] { return fileElement<TFIDDivideFID>("/d/b.sm2d"); },
                    TProcessMode::divideFID, "Divide by data file /d/b.sm2d"},
        CaptionCase{"Flatten", [] { return std::make_unique<TFlatten>(); }, TProcessMode::Flatten,
                    "Flatten"},
        CaptionCase{"Transpose", [] { return std::make_unique<TTranspose>(); },
                    TProcessMode::Transpose, "Transpose"},
        CaptionCase{"Average", [] { return std::make_unique<TaverageOverT1>(); },
                    TProcessMode::averageOverT1, "average over T1"}),
    RowName());

// The weights are powers of two or small whole numbers, exact in a float, so they can be compared
// with EXPECT_EQ.
TEST(ArrayFileElements, DefaultsAndSetters) {
    TFIDAddFID add;
    EXPECT_EQ(add.weight(), 1.0f);
    EXPECT_EQ(add.parFilename(), "");
    EXPECT_EQ(add.datFilename(), "");
    add.setWeight(0.25f);
    add.setParFilename("a.sm2p");
    add.setDatFilename("a.sm2d");
    EXPECT_EQ(add.weight(), 0.25f);
    EXPECT_EQ(add.parFilename(), "a.sm2p");
    EXPECT_EQ(add.datFilename(), "a.sm2d");
    EXPECT_EQ(TFIDJoinFID().weight(), 1.0f);
    EXPECT_EQ(TFIDSubtractFID(3.0f).weight(), 3.0f);
}

// ------------------------------------------------------------------------------ average, flatten

TEST(ArrayAverageOverT1, RealRecords) {
    // Averages point by point across the records: (1 + 3) / 2 = 2 and (3 + 5) / 2 = 4. One record
    // remains, with its length unchanged.
    TFID_2D set = makeSet({{{1, 0}, {3, 0}}, {{3, 0}, {5, 0}}});
    TaverageOverT1 average;
    average.error = true;
    EXPECT_EQ(average.Process(set), 0);
    EXPECT_FALSE(average.error);
    expectRecords(set, {{{2, 0}, {4, 0}}});
}

TEST(ArrayAverageOverT1, MagnitudeIsThatOfTheMeanNotTheMeanMagnitude) {
    // 1 and i: each of magnitude 1, their mean (0.5 + 0.5i) of magnitude 0.707...
    TFID_2D set = makeSet({{{1, 0}}, {{0, 1}}, {{-1, 2}}, {{4, -3}}});
    TaverageOverT1 average;
    ASSERT_EQ(average.Process(set), 0);
    // The real parts 1, 0, -1 and 4 sum to 4, the imaginary parts 0, 1, 2 and -3 to 0, so the mean
    // is 1. The mean of the four magnitudes would be about 2.31.
    expectRecords(set, {{{1, 0}}});
    TFID_2D pair = makeSet({{{1, 0}}, {{0, 1}}});
    ASSERT_EQ(average.Process(pair), 0);
    EXPECT_DOUBLE_EQ(pair.FID[0].abs.sig[0], std::sqrt(0.5));
}

TEST(ArrayAverageOverT1, SingleRecordStays) {
    TFID_2D set = makeSet({{{1, -2}, {3, 4}}});
    TaverageOverT1 average;
    EXPECT_EQ(average.Process(set), 0);
    expectRecords(set, {{{1, -2}, {3, 4}}});
}

TEST(ArrayAverageOverT1, EmptySetIsRefused) {
    // The set has a length but no records. Dividing the sum by their number would be a division by
    // 0, so the operation has to refuse before that.
    TFID_2D set(10, 4);
    TaverageOverT1 average;
    EXPECT_EQ(average.Process(set), 1);
    EXPECT_TRUE(average.error);
    EXPECT_EQ(average.errorMessage, "Average over T1: There are no records to average.");
    EXPECT_EQ(set.length_2D(), 0u);
}

// Here the mean runs along each record: the number of records stays and each is left with one
// point, so the set's length becomes 1.
TEST(ArrayFlatten, EveryRecordBecomesItsMean) {
    TFID_2D one = makeSet({{{1, 0}, {2, 0}, {3, 0}}});
    TFlatten flatten;
    flatten.error = true;
    EXPECT_EQ(flatten.Process(one), 0);
    EXPECT_FALSE(flatten.error);
    expectRecords(one, {{{2, 0}}});

    // The same element is run again on another set, so nothing may be carried over from the first.
    // The parts are averaged separately: 1 + i and 3 - i give 2.
    TFID_2D four =
        makeSet({{{1, 1}, {3, -1}}, {{0, 2}, {0, 4}}, {{-6, 0}, {0, 0}}, {{3, 4}, {3, 4}}});
    EXPECT_EQ(flatten.Process(four), 0);
    expectRecords(four, {{{2, 0}}, {{0, 3}}, {{-3, 0}}, {{3, 4}}});
}

TEST(ArrayFlatten, RecordWithoutPointsIsRefused) {
    TFID_2D set = makeSet({{{1, 0}}, {{2, 0}}});
    // Only the second record is emptied. The first could be flattened, but it has to stay as it
    // is, so all the records are checked first. The message counts them from 0.
    set.FID[1].setAL(0);
    const Snapshot before = snapshot(set);
    TFlatten flatten;
    EXPECT_EQ(flatten.Process(set), 1);
    EXPECT_EQ(flatten.errorMessage, "Flatten: Record 1 has no points to take the mean of.");
    EXPECT_TRUE(snapshot(set) == before);
}

// --------------------------------------------------------------------------------- transpose

TEST(ArrayTranspose, RecordJPointKIsOldRecordKPointJ) {
    // Distinct magnitudes show that the magnitude channel moves with the others and is not
    // recomputed.
    TFID_2D set = makeSet(2, {{{1, -1}, {2, -2}}, {{3, -3}, {4, -4}}, {{5, -5}, {6, -6}}}, 2.5f);
    // The channel is 100 * record + point, so each value tells where it came from; the moduli of
    // the points would be of quite another size.
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t j = 0; j < 2; ++j)
            set.FID[k].abs.sig[j] = 100.0 * k + j;
    // Marks an old record with values that differ from those expected of the new ones, so a record
    // reused for the result would give itself away.
    set.FID[0].domain = TDomain::dmFrequency;
    set.FID[0].actualNA = 8;
    TTranspose transpose;
    transpose.error = true;
    transpose.errorMessage = "earlier";
    EXPECT_EQ(transpose.Process(set), 0);
    EXPECT_FALSE(transpose.error);
    EXPECT_EQ(transpose.errorMessage, "");

    ASSERT_EQ(set.length_2D(), 2u);
    EXPECT_EQ(set.al(), 3u);
    for (std::size_t j = 0; j < 2; ++j) {
        ASSERT_EQ(set.FID[j].AL(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            // Old record k holds 2k + 1 and 2k + 2. New record 1 at point 2 is thus old record 2
            // at point 1: 2 * 2 + 1 + 1 = 6.
            const double v = static_cast<double>(2 * k + j + 1);
            EXPECT_EQ(set.FID[j].real.sig[k], v) << j << "," << k;
            EXPECT_EQ(set.FID[j].imag.sig[k], -v) << j << "," << k;
            EXPECT_EQ(set.FID[j].abs.sig[k], 100.0 * k + j) << j << "," << k;
        }
    }
    // Every record is new: none keeps the scan count of an old one. The time between the old
    // records is not known, so the new ones keep the set's dwell time, and say so.
    for (const TFID& record : set.FID) {
        EXPECT_EQ(record.DW(), 2.5f);
        EXPECT_EQ(record.domain, TDomain::dmTime);
        EXPECT_EQ(record.actualNA, 0);
    }
    // Keeping the dwell time is a warning and not an error: Process has returned 0 and the points
    // are transposed.
    EXPECT_TRUE(transpose.warning);
    EXPECT_EQ(transpose.warningMessage, "the time between the records is not known; the "
                                        "transposed records keep the dwell time of 2.5 us");
}

// The new records take the dimension along the old ones (its dwell time, axis, group delay and
// kind) and hand the set's own to it; a second transpose gives both back.
TEST(ArrayTranspose, ExchangesTheDirectAndTheIndirectAxis) {
    TFID_2D set = makeSet(2, {{{1, 0}, {2, 0}}, {{3, 0}, {4, 0}}, {{5, 0}, {6, 0}}}, 100);
    for (TFID& record : set.FID)
        record.domain = TDomain::dmFrequency;
    set.carrierMHz = 500.132;
    set.referenceMHz = 500.13;
    set.groupDelayPoints = 3;
    // In order: dwell time, carrier, reference, group delay and domain of the axis along the
    // records. Each value differs from its direct counterpart, so a field that is not exchanged
    // shows up.
    set.indirect = {181.5f, 125.77, 125.76, -1, TDomain::dmTime};
    TTranspose transpose;
    ASSERT_EQ(transpose.Process(set), 0);
    EXPECT_FALSE(transpose.warning);
    ASSERT_EQ(set.length_2D(), 2u);
    EXPECT_EQ(set.dw(), 181.5f);
    for (const TFID& record : set.FID) {
        // The dwell time is held by the set and by each record, and the two must agree after the
        // exchange. The domain is held by the records for the direct axis, but by `indirect` for
        // the other.
        EXPECT_EQ(record.DW(), 181.5f);
        EXPECT_EQ(record.domain, TDomain::dmTime);
    }
    EXPECT_EQ(set.carrierMHz, 125.77);
    EXPECT_EQ(set.referenceMHz, 125.76);
    EXPECT_EQ(set.groupDelayPoints, -1);
    EXPECT_EQ(set.indirect.dwellUs, 100.0f);
    EXPECT_EQ(set.indirect.carrierMHz, 500.132);
    EXPECT_EQ(set.indirect.referenceMHz, 500.13);
    EXPECT_EQ(set.indirect.groupDelayPoints, 3);
    EXPECT_EQ(set.indirect.domain, TDomain::dmFrequency);

    // The second run reads what the first one stored in `indirect`, so this also proves that
    // nothing of the direct axis was lost on the way.
    ASSERT_EQ(transpose.Process(set), 0);
    EXPECT_EQ(set.dw(), 100.0f);
    for (const TFID& record : set.FID) {
        EXPECT_EQ(record.DW(), 100.0f);
        EXPECT_EQ(record.domain, TDomain::dmFrequency);
    }
    EXPECT_EQ(set.carrierMHz, 500.132);
    EXPECT_EQ(set.referenceMHz, 500.13);
    EXPECT_EQ(set.groupDelayPoints, 3);
    EXPECT_EQ(set.indirect.dwellUs, 181.5f);
    EXPECT_EQ(set.indirect.carrierMHz, 125.77);
    EXPECT_EQ(set.indirect.domain, TDomain::dmTime);
}

// A carrier not known along the records is the set's own (one nucleus), so that the transposed
// spectra keep the ppm axis.
TEST(ArrayTranspose, AnUnknownIndirectCarrierIsTheDirectOne) {
    TFID_2D set = makeSet({{{1, 0}, {2, 0}}, {{3, 0}, {4, 0}}});
    set.carrierMHz = 400.1;
    set.referenceMHz = 400.0;
    // The dwell time is given and the carrier is left at its default, so the two unknowns are
    // handled apart from each other.
    set.indirect.dwellUs = 50;
    TTranspose transpose;
    ASSERT_EQ(transpose.Process(set), 0);
    EXPECT_EQ(set.carrierMHz, 400.1);
    EXPECT_EQ(set.referenceMHz, 400.0);
    // The carrier is also handed on to the indirect axis, so both have the same one and a further
    // transpose would keep it.
    EXPECT_EQ(set.indirect.carrierMHz, 400.1);
}

// Two records of 4 points become four of 2 and then two of 4 again. The set is not square, so
// mixing up the two lengths would fail. The snapshot covers the points and lengths; the axes are
// compared in the test of the exchange.
TEST(ArrayTranspose, TwiceGivesTheSetBack) {
    TFID_2D set = makeSet({{{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {{9, 1}, {2, 3}, {4, 5}, {6, 7}}});
    const Snapshot before = snapshot(set);
    TTranspose transpose;
    ASSERT_EQ(transpose.Process(set), 0);
    EXPECT_EQ(set.length_2D(), 4u);
    ASSERT_EQ(transpose.Process(set), 0);
    EXPECT_TRUE(snapshot(set) == before);
}

TEST(ArrayTranspose, ManyRecords) {
    // An array of 65536 one-shot records: the transpose must not move the records one by one.
    constexpr std::uint32_t n = 65536;
    std::vector<Record> records(n, Record(2));
    // Record k is k at point 0 and i * k at point 1, so after the transpose record 0 counts up in
    // its real part and record 1 in its imaginary part.
    for (std::uint32_t k = 0; k < n; ++k)
        records[k] = {{static_cast<double>(k), 0}, {0, static_cast<double>(k)}};
    TFID_2D set = makeSet(records);
    TTranspose transpose;
    ASSERT_EQ(transpose.Process(set), 0);
    ASSERT_EQ(set.length_2D(), 2u);
    ASSERT_EQ(set.al(), n);
    for (std::uint32_t k = 0; k < n; ++k) {
        // ASSERT and not EXPECT, so that an error stops at the first wrong point instead of being
        // printed up to 65536 times.
        ASSERT_EQ(set.FID[0].real.sig[k], static_cast<double>(k));
        ASSERT_EQ(set.FID[1].imag.sig[k], static_cast<double>(k));
        ASSERT_EQ(set.FID[1].abs.sig[k], static_cast<double>(k));
    }
    // The way back is the opposite extreme, two long records turned into 65536 short ones; the
    // last record is enough to show that the far end arrived.
    ASSERT_EQ(transpose.Process(set), 0);
    EXPECT_EQ(set.length_2D(), n);
    EXPECT_EQ(set.FID[n - 1].imag.sig[1], static_cast<double>(n - 1));
}

TEST(ArrayTranspose, RecordsOfAnotherLengthAreRefused) {
    TFID_2D set = makeSet({{{1, 0}, {2, 0}}, {{3, 0}, {4, 0}}});
    // The set still says 2. Reading point 1 of this record would go past its end, so the lengths
    // must be compared before anything is moved.
    set.FID[1].setAL(1);
    const Snapshot before = snapshot(set);
    TTranspose transpose;
    EXPECT_EQ(transpose.Process(set), 1);
    EXPECT_EQ(transpose.errorMessage,
              "Transpose: The records of the data set are not all 2 points long.");
    EXPECT_TRUE(snapshot(set) == before);
}

// -------------------------------------------------------------------- longitudinal zero fill

struct ZeroFillCase {
    const char* name;
    std::uint32_t records;
    std::uint32_t points;
    // What Process returns: 0 when the records were appended, 1 when the set would exceed 65536
    // records and is left alone.
    int result;
};

class ArrayLongitudinalZeroFill : public ::testing::TestWithParam<ZeroFillCase> {};

TEST_P(ArrayLongitudinalZeroFill, AppendsZeroRecordsUpTo65536) {
    const ZeroFillCase& c = GetParam();
    // The length is passed explicitly because a row may have no records, from which the shorter
    // form could not take it.
    TFID_2D set = makeSet(1, std::vector<Record>(c.records, Record(1, {3, 4})));
    TFIDLongitudinalZeroFill fill;
    fill.points = c.points;
    // Preset to the opposite of what is expected, so the run has to write the flag in both cases;
    // a leftover value cannot pass for a result.
    fill.error = c.result == 0;
    fill.errorMessage = "earlier";
    EXPECT_EQ(fill.Process(set), c.result);
    EXPECT_EQ(fill.error, c.result != 0);
    if (c.result == 0) {
        EXPECT_EQ(fill.errorMessage, "");
        // For accepted rows this sum is at most 65536, so it cannot wrap here.
        ASSERT_EQ(set.length_2D(), c.records + c.points);
        for (std::uint32_t r = c.records; r < set.length_2D(); ++r) {
            ASSERT_EQ(set.FID[r].AL(), 1u);
            ASSERT_EQ(set.FID[r].real.sig[0], 0.0);
            ASSERT_EQ(set.FID[r].imag.sig[0], 0.0);
            ASSERT_EQ(set.FID[r].abs.sig[0], 0.0);
        }
    } else {
        // Unlike the other operations tested here, a refusal sets the flag but leaves the message
        // as it was.
        EXPECT_EQ(fill.errorMessage, "earlier");
        EXPECT_EQ(set.length_2D(), c.records);
    }
    // The old records must come first and keep their points: the zeros go behind them. A row
    // without records has nothing to look at.
    if (c.records > 0) {
        EXPECT_EQ(set.FID[0].real.sig[0], 3.0);
    }
}

// The limit is on the total and includes 65536 itself: 65535 + 1 is accepted, 65536 + 1 is not,
// and adding 0 to a full set is allowed. 1 + 4294967295 would wrap to 0 in 32 bits and look like a
// small set.
INSTANTIATE_TEST_SUITE_P(Sizes, ArrayLongitudinalZeroFill,
                         ::testing::Values(ZeroFillCase{"OneOnto65535", 65535, 1, 0},
                                           ZeroFillCase{"OneOnto65536", 65536, 1, 1},
                                           ZeroFillCase{"ThreeOntoTwo", 2, 3, 0},
                                           ZeroFillCase{"NoneOnto65536", 65536, 0, 0},
                                           ZeroFillCase{"AllOntoNone", 0, 65536, 0},
                                           ZeroFillCase{"TooManyOntoOne", 1, 65536, 1},
                                           // The sum must not wrap around 32 bits.
                                           ZeroFillCase{"MaximumOntoOne", 1, 4294967295u, 1}),
                         RowName());

} // namespace
} // namespace znmr::test
