// Recipes: every listed element written as a step and read back, the recipe file, and a recipe
// written from a list applying to the same data as the list's own operations did.
#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <limits>
#include <set>
#include <stdexcept>

#include "common/errors.h"
#include "common/text_file.h"
#include "data/group_delay.h"
#include "data/process_1d.h"
#include "data/process_array.h"
#include "data/process_matrix.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "data/reference_ppm.h"
#include "data/spectrum_ops.h"
#include "element_makers.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;

// Parses a step and hands over its element, which the parse result owned until the move. A failed
// parse gives null with the reason in the test output, so callers check for null with ASSERT
// before using the pointer. A step read as something other than an element also fails here.
std::unique_ptr<TProcessElement> readBack(const std::string& step) {
    std::string fault;
    auto parsed = parseRecipeStep(step, fault);
    EXPECT_NE(parsed, nullptr) << step << ": " << fault;
    // EXPECT records a failure and carries on, and ASSERT cannot be used in a function that
    // returns a value, so this return is what keeps the next lines from dereferencing null.
    if (!parsed)
        return nullptr;
    EXPECT_EQ(parsed->kind, RecipeStep::Kind::element) << step;
    return std::move(parsed->element);
}

// Each row goes through the whole round: made, put in a list, written as text, parsed, written
// again. The row's text is compared with both writings, so a slip in the writer and a matching
// slip in the reader cannot cancel out.
TEST(ProcessRecipe, EveryListedKindReadsBackWithItsParameters) {
    struct Case {
        const char* step;
        // A factory, not an element: each call builds a fresh one, so the table can stay const.
        Make make;
    };
    // Awkward numbers: the written text must give back the very float or double.
    const Case cases[] = {
        {"cuthead=3", made<TFIDCutHead>([](auto& e) { e.setPoints(3); })},
        {"cuttail=4294967295", made<TFIDCutTail>([](auto& e) { e.setPoints(4294967295u); })},
        {"phase0=0.30000000000000004", made<TFIDPhase0>([](auto& e) { e.setAngle(0.1 + 0.2); })},
        // The list keeps a zero fill's mode with its points.
        {"zerofill=8:prepend", made<TFIDZeroFill>([](auto& e) {
             e.setPoints(8);
             e.zeroFillMode = TZeroFillMode::zfPrepend;
         })},
        {"fft", made<TFIDFFT>()},
        {"pivot=0", made<TPivot>()},
        {"phase1=-12.70477", made<TFIDPhase1>([](auto& e) { e.setAngle(-12.70477); })},
        {"ifft", made<TFIDInverseFFT>()},
        {"dc=16", made<TFIDdcOffsetCut>([](auto& e) { e.setPoints(16); })},
        {"baseline=-2,0.1,-3.5e-07,2147483647,1e+30,0",
         made<TFIDlinearBaselineCorrection>([](auto& e) {
             // The float 0.1f must be written as 0.1, the shortest text that gives the same float
             // back, not as the digits of its double value. 2147483647 is the largest 32-bit
             // signed integer; the point numbers are signed, as the -2 shows, and must not pass
             // through float, which would round this one to 2147483648.
             e.setInitialPoint(-2, 0.1f, -3.5e-7f);
             e.setFinalPoint(2147483647, 1e30f, 0);
         })},
        {"lt=0.33333334", made<TFIDLT>([](auto& e) { e.setA(1.0f / 3); })},
        {"ilt=-7", made<TFIDILT>([](auto& e) { e.setA(-7); })},
        {"add=ref.sm2p:0.5", made<TFIDAddFID>([](auto& e) {
             // Only the .sm2p name and the weight appear in the step. The .sm2d name has to be
             // derived from the first name on reading, which the file check at the end of the loop
             // compares.
             e.setWeight(0.5f);
             e.setParFilename("ref.sm2p");
             e.setDatFilename("ref.sm2d");
         })},
        // The weight is written even when it is 1: the last ':' then always separates it.
        {"sub=C:/data/ref.sm2p:1", made<TFIDSubtractFID>([](auto& e) {
             e.setParFilename("C:/data/ref.sm2p");
             e.setDatFilename("C:/data/ref.sm2d");
         })},
        {"mulfile=dir/a.b.sm2p", made<TFIDMultiplyFID>([](auto& e) {
             // With several dots in the name only the last extension may change: dir/a.b.sm2p
             // pairs with dir/a.b.sm2d. This kind and the division carry no weight, so their steps
             // have no ':' part.
             e.setParFilename("dir/a.b.sm2p");
             e.setDatFilename("dir/a.b.sm2d");
         })},
        {"divfile=/tmp/x.sm2p", made<TFIDDivideFID>([](auto& e) {
             e.setParFilename("/tmp/x.sm2p");
             e.setDatFilename("/tmp/x.sm2d");
         })},
        // A join of weight 0 still appends the points: an element, not a step that does nothing.
        {"join=other.sm2p:0", made<TFIDJoinFID>([](auto& e) {
             e.setWeight(0);
             e.setParFilename("other.sm2p");
             e.setDatFilename("other.sm2d");
         })},
        {"flatten", made<TFlatten>()},
        {"transpose", made<TTranspose>()},
        {"average", made<TaverageOverT1>()},
        // The list keeps a covariance's mode and its inner-product choice.
        {"cov=hypercomplex,inner", made<TCovariance>([](auto& e) {
             e.covarianceMode = TCovarianceMode::cvHyperComplex;
             e.innerProductQ = true;
         })},
        {"xcorr", made<TCrossCorrelation>()},
        {"pcw=22.5", made<TPCW>([](auto& e) { e.phaseIncrementDeg = 22.5f; })},
        {"extrapolate=5,1", made<TFIDExtrapolate>([](auto& e) {
             e.setAddPoints(5);
             e.setAveragePoints(1);
         })},
        {"apod=lorentz:0.3", made<TFIDApodization>([](auto& e) {
             e.setApType(TapodizationType::Lorenzian);
             e.setWidth(0.3f);
         })},
        // A pure sine bell, offset 0, is a window, not a step that does nothing.
        {"apod=sine:0", made<TFIDApodization>([](auto& e) {
             e.setApType(TapodizationType::SineBell);
             e.setWidth(0);
         })},
        {"apod=sine:22.5:2", made<TFIDApodization>([](auto& e) {
             // The squared bell has a type of its own in the element, but in the text it is the
             // sine window with power 2. The width field holds the bell's offset in degrees here.
             e.setApType(TapodizationType::SquaredSineBell);
             e.setWidth(22.5f);
         })},
        {"mul=-1e-20", made<TFIDMultiplyScalar>([](auto& e) { e.setScalar(-1e-20f); })},
        {"div=0", made<TFIDDivideScalar>([](auto& e) { e.setScalar(0); })},
        {"householder", made<THausholder>()},
        {"invhouseholder", made<TinverseHausholder>()},
        {"grpdly=67.98", made<TGroupDelay>([](auto& e) { e.setPoints(67.98); })},
        {"autophase=each:p0", made<TAutoPhase>([](auto& e) {
             // The two flags are independent, and with both set their words are joined by ':' in
             // the order each, p0.
             e.setZerothOrderOnly(true);
             e.setEachRecord(true);
         })},
        // "baseline" also names the straight line above: the argument tells them apart.
        {"baseline=poly:3:10.5-9.8,1.25-0.2", made<TBaselineFit>([](auto& e) {
             // The first number is the polynomial's order, then come the ranges in ppm, separated
             // by commas, with the two ends of each joined by '-' in the order given.
             e.setPolynomial(3, {{10.5, 9.8}, {1.25, 0.2}});
         })},
        {"magnitude", made<TMagnitudeMode>()},
        {"power", made<TPowerMode>()},
        {"ref=4.8@-0.125", made<TReferencePPM>([](auto& e) { e.setShift(4.8, -0.125); })},
        {"conj", made<TConjugate>()},
    };
    // Collects the kinds met, not the rows: apodization has three rows but counts once. The size
    // therefore equals processModeCount only if no kind was left out.
    std::set<TProcessMode> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ProcessList list;
        // The element from make() is destroyed at the end of this statement, so the checks below
        // look at what the list itself holds. The list is new for each row, which leaves nothing
        // for the element to fold with.
        list.list(*c.make());
        const TProcessElement* listed = list.operations().Items.back().get();
        EXPECT_EQ(recipeStep(*listed), c.step);
        const auto back = readBack(c.step);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Mode(), listed->Mode());
        // The writer gives every value in full, so equal steps are equal parameters.
        EXPECT_EQ(recipeStep(*back), c.step);
        EXPECT_EQ(back->caption(), listed->caption());
        // Equal steps cannot prove the .sm2d names equal, since the step does not contain them, so
        // they are compared separately. If the element read back were of an unrelated type, the
        // reference cast would throw and fail the test.
        if (const auto* file = dynamic_cast<const TFIDFileArithmetic*>(listed)) {
            EXPECT_EQ(dynamic_cast<const TFIDFileArithmetic&>(*back).datFilename(),
                      file->datFilename());
        }
        kinds.insert(listed->Mode());
    }
    EXPECT_EQ(kinds.size(), processModeCount) << "a kind of element has no case";
}

// The list's elements come from the recipe table's rows: a kind without a row could be neither
// listed nor written.
TEST(ProcessRecipe, EveryKindIsMadeByTheTableAndWritten) {
    TProcessOperations operations;
    for (std::size_t k = 0; k < processModeCount; ++k) {
        // Relies on the kinds being numbered from 0 without gaps; a new kind has to fit into that
        // numbering and raise processModeCount.
        const auto mode = static_cast<TProcessMode>(k);
        SCOPED_TRACE(k);
        const TProcessElement* made = operations.add(mode);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Mode(), mode);
        // Only the writing is checked here, not reading back: with default parameters some kinds
        // give a step that reads as nothing, as a later test shows.
        EXPECT_NO_THROW(recipeStep(*made));
    }
    EXPECT_EQ(operations.Count(), processModeCount);
    // Probes one past the last kind. If a kind with a table row were added without raising the
    // count, this call would make an element instead of returning null.
    EXPECT_EQ(operations.add(static_cast<TProcessMode>(processModeCount)), nullptr)
        << "processModeCount does not name the last kind";
}

// Here the element is written directly, without passing through a list. A setting left at its
// default is omitted from the text, so a plain covariance is just "cov", without even the '='.
TEST(ProcessRecipe, EachOptionalSettingIsWrittenAndReadBack) {
    struct Case {
        const char* step;
        Make make;
    };
    const Case cases[] = {
        {"zerofill=8:prepend", made<TFIDZeroFill>([](auto& e) {
             e.setPoints(8);
             e.zeroFillMode = TZeroFillMode::zfPrepend;
         })},
        {"cov=inner", made<TCovariance>([](auto& e) { e.innerProductQ = true; })},
        {"cov=hypercomplex,inner", made<TCovariance>([](auto& e) {
             e.covarianceMode = TCovarianceMode::cvHyperComplex;
             e.innerProductQ = true;
         })},
        {"cov", made<TCovariance>()},
        {"pcw=soft", made<TPCW>([](auto& e) { e.softwarePhaseIncrement = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(recipeStep(*c.make()), c.step);
        const auto back = readBack(c.step);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(recipeStep(*back), c.step);
    }
    // The same step has already passed the loop's ASSERT, so z is not null. Looking at the field
    // itself checks the reader without help from the writer.
    const auto z = readBack("zerofill=8:prepend");
    EXPECT_EQ(dynamic_cast<const TFIDZeroFill&>(*z).zeroFillMode, TZeroFillMode::zfPrepend);
}

// A step without effect is still a valid one: parsing succeeds with the kind "nothing" and no
// fault, unlike a refused step, which gives null. Thus a recipe holding such a step can still be
// applied.
TEST(ProcessRecipe, ParametersThatDoNothingReadBackAsNothing) {
    const Make cases[] = {
        made<TFIDCutHead>(),
        made<TFIDZeroFill>(),
        made<TFIDMultiplyScalar>(),
        made<TFIDExtrapolate>([](auto& e) { e.setAddPoints(3); }),
        made<TFIDApodization>(),
        made<TFIDAddFID>([](auto& e) {
            // Adding a file with weight 0 changes no point, so it counts as nothing, whereas a
            // join of weight 0 still lengthens the data and stays an element.
            e.setWeight(0);
            e.setParFilename("ref.sm2p");
        }),
    };
    for (const Make& make : cases) {
        const std::string step = recipeStep(*make());
        std::string fault;
        const auto parsed = parseRecipeStep(step, fault);
        ASSERT_NE(parsed, nullptr) << step << ": " << fault;
        EXPECT_EQ(parsed->kind, RecipeStep::Kind::nothing) << step;
    }
}

// The rows cover an argument where none is taken, a missing, empty or unknown one, the wrong count
// of numbers, and numbers out of range. Names are case-sensitive. A sine offset of 0 is read but
// -1 and 180 are refused, and so are powers 0 and 3. In "add=f:one" the text after the last ':'
// has to be a number; it is not taken as part of the file name.
TEST(ProcessRecipe, StepsThatAreNotOperationsAreRefused) {
    const char* cases[] = {"fft=1",         "lt",
                           "cov=",          "cov=outer",
                           "zerofill=3:x",  "add=",
                           "add=f:one",     "apod=hann:1",
                           "pivot=-1",      "cuthead=1.5",
                           "mul=inf",       "rootmatrix=2",
                           "longzerofill",  "",
                           "FFT",           "baseline=1,2,3",
                           "apod=sine",     "apod=sine:-1",
                           "apod=sine:180", "apod=sine:0:3",
                           "apod=sine:0:0", "apod=sine:0:2:1",
                           "apod=sine:x"};
    for (const char* text : cases) {
        std::string fault;
        EXPECT_EQ(parseRecipeStep(text, fault), nullptr) << text;
        EXPECT_THAT(fault, HasSubstr("cannot read the operation \"" + std::string(text) + "\""));
    }
    // Pins the help text word for word, so a change to the step syntax has to be made here too.
    // Compared as C strings, by content and not by pointer.
    EXPECT_STREQ(
        recipeStepSummary(),
        "fft, ifft, lt=A, ilt=A, phase0=DEG, phase1=DEG, pivot=POINT, cuthead=N, "
        "cuttail=N, zerofill=N[:prepend], dc=N, baseline=X1,Y1RE,Y1IM,X2,Y2RE,Y2IM, "
        "extrapolate=ADD,AVERAGE, apod=gauss|lorentz|sinc:HZ|sine:OFFSET_DEG[:POWER], mul=S, "
        "div=S, "
        "add=FILE[:WEIGHT], sub=FILE[:WEIGHT], join=FILE[:WEIGHT], mulfile=FILE, "
        "divfile=FILE, flatten, transpose, average, cov[=hypercomplex][,inner], xcorr, "
        "pcw=DEG|soft, householder, invhouseholder, grpdly[=POINTS], autophase[=p0|each|each:p0], "
        "baseline=poly:N[:PPM-PPM,...]|airpls[:LAMBDA], magnitude, power, conj, ref=PPM@PPM, "
        "rootmatrix, sqr, longzerofill=N");
}

// The file is compared as raw bytes so that the CRLF line ends count; reading it back must drop
// them along with the '#' header lines. The space inside "my data.sm2p" has to survive.
TEST(ProcessRecipe, RecipeFileHasAHeaderAndReadsBack) {
    TempDir dir;
    const auto file = dir.path() / "r.recipe";
    const std::vector<std::string> steps = {"cuthead=3", "fft", "add=my data.sm2p:0.5"};
    writeRecipeFile(file, steps, "the data-process page");
    EXPECT_EQ(readFileBytes(file),
              "# Processing recipe written by the data-process page\r\n"
              "# One operation a line, applied in order; read by znmr process --script.\r\n"
              "cuthead=3\r\nfft\r\nadd=my data.sm2p:0.5\r\n");
    EXPECT_EQ(readRecipeFile(file.string()), steps);

    // A '#' would cut the step short on reading back: refused, the old file kept.
    EXPECT_THROW(writeRecipeFile(file, {"fft", "add=#1.sm2p:1"}, "x"), std::invalid_argument);
    // Holds only if the steps are checked before the file is opened for writing; a check made
    // while writing would leave a truncated recipe.
    EXPECT_EQ(readRecipeFile(file.string()), steps);
    // The writer does not create a missing folder: it reports a FileError.
    EXPECT_THROW(writeRecipeFile(dir.path() / "none" / "r.recipe", steps, "x"), FileError);
}

// Three records of 40 points with distinct values.
TFID_2D sampleSet() {
    // The data is computed from fixed formulas, so each call returns the same set. Tests rely on
    // this to start two runs from equal data, or to compare with the untouched original.
    TFID_2D set(2.5f, 40);
    for (int r = 0; r < 3; ++r) {
        set.add();
        for (int i = 0; i < 40; ++i) {
            set.FID[r].real.sig[i] = std::cos(0.3 * i + r) * std::exp(-0.05 * i) + 0.01 * r;
            set.FID[r].imag.sig[i] = std::sin(0.3 * i + r) * std::exp(-0.05 * i) - 0.02;
        }
        set.FID[r].updateAbs();
    }
    return set;
}

// Compares exactly, with no tolerance. The sizes come first because the loops index both sets by
// the size of a. A failed ASSERT leaves only this helper, not the test that called it.
void expectSamePoints(const TFID_2D& a, const TFID_2D& b) {
    ASSERT_EQ(a.length_2D(), b.length_2D());
    ASSERT_EQ(a.al(), b.al());
    for (std::uint32_t r = 0; r < a.length_2D(); ++r)
        for (std::uint32_t i = 0; i < a.al(); ++i) {
            ASSERT_EQ(a.FID[r].real.sig[i], b.FID[r].real.sig[i]) << r << ", " << i;
            ASSERT_EQ(a.FID[r].imag.sig[i], b.FID[r].imag.sig[i]) << r << ", " << i;
        }
}

TEST(ProcessRecipe, ARecipeOfAListAppliesAsTheListsOperationsDid) {
    TempDir dir;
    const std::string operand = (dir.path() / "operand.sm2p").string();
    // The added operand is a real file pair in the temporary folder. Both the direct run and the
    // recipe run read it, so the folder has to last until the end of the test.
    saveProcessedData(sampleSet(), operand);

    // As the page works: every element applied to the data, then listed. Neighbouring cuts and
    // zero fills fold, which changes nothing in the data; phase steps are kept apart because a
    // folded angle rounds differently from two rotations.
    std::vector<std::unique_ptr<TProcessElement>> applied;
    // The trailing () runs the factory at once, while the names it captures by reference are still
    // alive.
    applied.push_back(made<TFIDAddFID>([&](auto& e) {
        e.setWeight(0.25f);
        e.setParFilename(operand);
        e.setDatFilename((dir.path() / "operand.sm2d").string());
    })());
    applied.push_back(made<TFIDCutHead>([](auto& e) { e.setPoints(2); })());
    applied.push_back(made<TFIDCutHead>([](auto& e) { e.setPoints(1); })());
    applied.push_back(made<TFIDdcOffsetCut>([](auto& e) { e.setPoints(5); })());
    applied.push_back(made<TFIDApodization>([](auto& e) {
        e.setApType(TapodizationType::Gaussian);
        e.setWidth(130.7f);
    })());
    applied.push_back(made<TFIDZeroFill>([](auto& e) { e.setPoints(7); })());
    applied.push_back(made<TFIDZeroFill>([](auto& e) { e.setPoints(3); })());
    applied.push_back(made<TFIDFFT>()());
    applied.push_back(made<TFIDPhase0>([](auto& e) { e.setAngle(-106.2011); })());
    applied.push_back(made<TPivot>([](auto& e) { e.setPoint(9); })());
    applied.push_back(made<TFIDPhase1>([](auto& e) { e.setAngle(9.2); })());
    applied.push_back(made<TFIDlinearBaselineCorrection>([](auto& e) {
        e.setInitialPoint(1, 0.01f, -0.02f);
        e.setFinalPoint(30, 0.1f, 0.3f);
    })());
    applied.push_back(made<TFIDMultiplyScalar>([](auto& e) { e.setScalar(1.0f / 3); })());
    applied.push_back(made<TaverageOverT1>()());

    TFID_2D byList = sampleSet();
    ProcessList list;
    for (const auto& e : applied) {
        // Process returns 0 on success. The element is listed only after it has been applied, so
        // the list never names an operation that failed.
        ASSERT_EQ(e->Process(byList), 0) << e->caption() << ": " << e->errorMessage;
        list.list(*e);
    }
    // Fourteen elements were applied; the two head cuts fold into one line and so do the two zero
    // fills, which leaves 12.
    ASSERT_EQ(list.operations().Count(), 12u);

    const auto file = dir.path() / "list.recipe";
    writeRecipeFile(file, recipeOf(list), "a test");
    TFID_2D byRecipe = sampleSet();
    ProcessList relisted;
    RecipeLog log;
    // An empty result means success. The steps go through the file, so the numbers have to survive
    // as text for the points to come out equal to the last bit.
    const auto fault = applyRecipe(readRecipeFile(file.string()), byRecipe, relisted, &log);
    ASSERT_FALSE(fault) << fault->step << ": " << fault->message;
    expectSamePoints(byList, byRecipe);
    EXPECT_EQ(relisted.lines(), list.lines());
    // The log matches the list here only because each step in this recipe is a listed one; steps
    // that are not listed would add lines of their own.
    EXPECT_EQ(log.lines, list.lines());
    EXPECT_EQ(recipeOf(relisted), recipeOf(list));
}

TEST(ProcessRecipe, ApplyingStopsAtTheFirstFault) {
    struct Case {
        std::vector<std::string> steps;
        RecipeFault fault;
        std::vector<std::string> lines; // what stays listed
    };
    // Indexes count from 0. In the first case the cuts of 1 and 2 points fold into one line of 3,
    // and div=0 fails at index 2 before fft is reached. In the second, " fft " is accepted despite
    // its spaces, since the fault is at index 2. In the third, the missing file shows only on
    // applying, so the doubling stays listed and the step does not count as unreadable.
    const Case cases[] = {
        {{"cuthead=1", "cuthead=2", "div=0", "fft"},
         {2, "div=0", "Cannot divide by 0.", false},
         {"1: Cut first 3 point(s)"}},
        // One unreadable step anywhere: nothing is applied.
        {{"cuthead=1", " fft ", "zerofill=x"}, {2, "zerofill=x", "", true}, {}},
        {{"mul=2", "add=nowhere"}, {1, "add=nowhere", "", false}, {"1: Multiplied by 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.step);
        TFID_2D set = sampleSet();
        ProcessList list;
        const auto fault = applyRecipe(c.steps, set, list);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->index, c.fault.index);
        EXPECT_EQ(fault->step, c.fault.step);
        EXPECT_EQ(fault->unreadable, c.fault.unreadable);
        // An empty message in the table means that the wording is left open, but some text must be
        // given.
        if (!c.fault.message.empty()) {
            EXPECT_EQ(fault->message, c.fault.message);
        } else {
            EXPECT_FALSE(fault->message.empty());
        }
        EXPECT_EQ(list.lines(), c.lines);
        // Only an unreadable step promises untouched data, because the steps are all parsed before
        // the first is applied. After a fault in applying, the earlier steps have already changed
        // the set.
        if (c.fault.unreadable) {
            expectSamePoints(set, sampleSet());
        }
    }
}

// The check after each step finds a value that is not finite wherever it is in the real and
// imaginary parts, and takes the extremes of the finite ones for what they are.
TEST(ProcessRecipe, AStepThatLeavesAValueNotFiniteIsNamed) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::uint32_t record;
        std::uint32_t point;
        bool imaginary;
        double value;
        bool refused;
    };
    // The bad values sit at the ends and in the middle of three records of five points, in either
    // part. The last three rows are extreme but finite: a check that squared the values, for
    // instance, would overflow on the largest one and refuse it wrongly.
    const Case cases[] = {
        {"NaN, last point of the last record", 2, 4, false, std::nan(""), true},
        {"infinity, first imaginary point", 0, 0, true, inf, true},
        {"minus infinity", 1, 2, false, -inf, true},
        {"the largest finite value", 1, 3, true, std::numeric_limits<double>::max(), false},
        {"the smallest subnormal", 2, 1, false, std::numeric_limits<double>::denorm_min(), false},
        {"minus zero", 0, 4, true, -0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(1.0f, 5);
        for (int r = 0; r < 3; ++r)
            set.add();
        TFID& record = set.FID[c.record];
        (c.imaginary ? record.imag : record.real).sig[c.point] = c.value;
        ProcessList list;
        // Multiplying by 1 changes nothing, so the value was already in the data. The check still
        // runs after the step and the fault names that step.
        const auto fault = applyRecipe(std::vector<std::string>{"mul=1"}, set, list);
        EXPECT_EQ(fault.has_value(), c.refused);
        if (fault) {
            EXPECT_EQ(fault->step, "mul=1");
            EXPECT_EQ(fault->message,
                      "the result holds values that are not finite (NaN or infinity).");
        }
    }
}

TEST(ProcessRecipe, TheLogKeepsTheUnlistedStepsWhereTheyCame) {
    TFID_2D set = sampleSet();
    ProcessList list;
    RecipeLog log;
    // The two phase steps fold to 15 degrees although longzerofill and mul=1 stand between them,
    // as neither enters the list. The log shows the folded line at the place of the first, and the
    // unlisted zero fill after it without a number.
    const std::vector<std::string> steps = {"phase0=10", "longzerofill=2", "phase0=5",
                                            "mul=1",     "average",        "pcw=soft"};
    // A skipped step gives a warning, not a fault, so applying still succeeds.
    ASSERT_FALSE(applyRecipe(steps, set, list, &log));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"1: 0th-order phase rotation: 15 degree",
                                        "2D zero fill: 2 record(s)", "2: average over T1"}));
    // pcw needs two records: after the average there is one, and it does nothing but say so.
    EXPECT_EQ(set.length_2D(), 1u);
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"pcw=soft: skipped: it needs at least two records, and "
                                        "the data set holds one."}));
    // A recipe made from the list holds listed operations only: the longzerofill step, though
    // applied, is in the log but not here.
    EXPECT_EQ(recipeOf(list), (std::vector<std::string>{"phase0=15", "average"}));
}

} // namespace
} // namespace znmr::test
