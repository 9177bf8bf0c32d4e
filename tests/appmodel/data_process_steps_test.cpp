// The "Spectrum" page's operations through the model: the steps its controls write, each step
// read by the recipe table and applied, listed and drawn as the buttons' elements are, the
// messages of steps that cannot be read or fail, and the replay of such steps on new data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/model/data_process_model.h"
#include "cli/data_commands.h"
#include "common/text_file.h"
#include "data/process_1d.h"
#include "data/process_recipe.h"
#include "data_process_fixture.h"
#include "temp_dir.h"

namespace {

using namespace znmr;
using namespace znmr::app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using test::FakeDialogs;
using test::fill;
using test::Page;

// The comparison is exact, with no tolerance, so it suits data that must be untouched or that went
// through the same arithmetic twice. It looks at the record count, both channels and the domain of
// each record. Other settings of the set, such as the value given to setSf1, are not compared.
bool sameData(const TFID_2D& a, const TFID_2D& b) {
    // The counts must agree before the loop, because r runs over the records of a and indexes b
    // with the same number.
    if (a.length_2D() != b.length_2D())
        return false;
    for (std::uint32_t r = 0; r < a.length_2D(); ++r)
        if (a.FID[r].real.sig != b.FID[r].real.sig || a.FID[r].imag.sig != b.FID[r].imag.sig ||
            a.FID[r].domain != b.FID[r].domain)
            return false;
    return true;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own page,
// an empty operation list and no messages.
class SpectrumSteps : public ::testing::Test {
protected:
    test::TempDir dir;
    Page page;
    // The three references are short names for parts of page. Members are initialised in the order
    // they are declared, so page has to stay above them.
    TFID_2D& processed = page.processed;
    FakeDialogs& dialogs = page.dialogs;
    DataProcessModel& model = page.model;
};

// Only the text builders are tested here; no page or data is involved.
TEST(SpectrumStepTexts, TheControlsTextsGoInTheirPlaces) {
    struct Case {
        std::string made, step;
    };
    // A blank optional text drops its separator too, so "  " gives plain grpdly and not "grpdly=".
    // Spaces are taken out at the ends and also between ranges. The builders do not judge what was
    // typed: a trailing comma stays, and an empty first value gives "ref=@0", leaving it to the
    // reading of the step to refuse such text.
    const Case cases[] = {
        {groupDelayStep(""), "grpdly"},
        {groupDelayStep("  "), "grpdly"},
        {groupDelayStep(" 67.98 "), "grpdly=67.98"},
        {autoPhaseStep(false), "autophase"},
        {autoPhaseStep(true), "autophase=each"},
        {polynomialBaselineStep(0, ""), "baseline=poly:0"},
        {polynomialBaselineStep(12, " "), "baseline=poly:12"},
        {polynomialBaselineStep(3, "10.5-9.8, 1.0-0.2"), "baseline=poly:3:10.5-9.8,1.0-0.2"},
        {polynomialBaselineStep(2, " 10.5-9.8 ,"), "baseline=poly:2:10.5-9.8,"},
        {airplsBaselineStep(""), "baseline=airpls"},
        {airplsBaselineStep(" 1e5"), "baseline=airpls:1e5"},
        {referenceStep(" 4.8", "4.7 "), "ref=4.8@4.7"},
        {referenceStep("", "0"), "ref=@0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.made, c.step);
}

// List lines are numbered from 1 while Items is indexed from 0, so line "2:" belongs to Items[1].
TEST_F(SpectrumSteps, ListedStepsAreListedWithTheirCaptionsAndDrawn) {
    fill(processed, 2, 16);
    model.applyStep("fft");
    // The spaces around the step are deliberate: applyStep has to accept them and still read
    // mul=2.
    model.applyStep(" mul=2 ");
    EXPECT_THAT(dialogs.messages, IsEmpty());
    ASSERT_EQ(model.listLines().size(), 2u);
    EXPECT_EQ(model.listLines()[0], "1: Fast Fourier transformation (FFT)");
    EXPECT_EQ(model.listLines()[1], "2: " + model.operations().operations().Items[1]->caption());
    EXPECT_EQ(model.operations().operations().Items[1]->Mode(), TProcessMode::multiplyScalar);
    // The domain shows that the transform really ran on the data and was not just listed, and that
    // the multiplication after it left the domain alone.
    EXPECT_EQ(processed.FID[0].domain, TDomain::dmFrequency);
    // Only the fact of drawing is checked, so a change in how often a step redraws does not break
    // the test.
    EXPECT_GT(page.events.draws, 0);
}

TEST_F(SpectrumSteps, StepsThatDoNothingOrAreNotListedChangeNothing) {
    // These two calls must come before fill. With no data even the unknown name frobnicate gives
    // no message, whereas with data loaded the same text is reported, as the next test shows.
    model.applyStep("magnitude"); // no data
    model.applyStep("frobnicate");
    EXPECT_THAT(dialogs.messages, IsEmpty());

    fill(processed, 1, 16);
    const TFID_2D before = processed;
    // A step can be readable and still have nothing to do: cutting 0 points, like averaging a
    // single record, is passed over without a message or a list line.
    model.applyStep("cuthead=0");
    model.applyStep("average"); // needs two records
    EXPECT_THAT(dialogs.messages, IsEmpty());
    // The messages were checked to be empty just before, so the one message found below must come
    // from this step.
    model.applyStep("rootmatrix");
    EXPECT_THAT(dialogs.messages,
                ElementsAre("\"rootmatrix\" is not kept in the list; use its button."));
    EXPECT_TRUE(sameData(processed, before));
    EXPECT_THAT(model.listLines(), IsEmpty());
}

// These texts fail while being read, before an element is applied. A known name is answered with
// the form that name takes, an unknown one with the summary of the operations.
TEST_F(SpectrumSteps, AStepThatCannotBeReadSaysHowItIsWrittenAndChangesNothing) {
    struct Case {
        const char* text;
        std::string message;
    };
    // Each text breaks in its own way: a range bound that is not a number, a missing first value,
    // a setting on a step that takes none, a setting that is not a number, and a name not in the
    // table. The first message quotes both forms of baseline, the one with line points and the one
    // with a fitted method.
    const Case cases[] = {
        {"baseline=poly:3:10.5-abc",
         "Cannot read \"baseline=poly:3:10.5-abc\"; it is written "
         "baseline=X1,Y1RE,Y1IM,X2,Y2RE,Y2IM or baseline=poly:N[:PPM-PPM,...]|airpls[:LAMBDA]."},
        {"ref=@4.7", "Cannot read \"ref=@4.7\"; it is written ref=PPM@PPM."},
        {"magnitude=2", "Cannot read \"magnitude=2\"; it is written magnitude."},
        {"grpdly=x", "Cannot read \"grpdly=x\"; it is written grpdly[=POINTS]."},
        {"frobnicate",
         "Cannot read \"frobnicate\"; the operations are: " + std::string(recipeStepSummary())},
    };
    fill(processed, 1, 16);
    const TFID_2D before = processed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages pile up in the fake dialogs, so they are cleared to let ElementsAre see just
        // the one from this case.
        dialogs.messages.clear();
        model.applyStep(c.text);
        EXPECT_THAT(dialogs.messages, ElementsAre(c.message));
    }
    // One check after the loop covers all the cases, since none of them may alter the data or add
    // a line.
    EXPECT_TRUE(sameData(processed, before));
    EXPECT_THAT(model.listLines(), IsEmpty());
}

TEST_F(SpectrumSteps, AFailingElementShowsItsMessageAndChangesNothing) {
    fill(processed, 1, 16);
    const TFID_2D before = processed;
    // The text itself is readable; the failure comes from the element, which is asked to cut 100
    // points from a record of 16. The message therefore starts with the operation's name and not
    // with "Cannot read".
    model.applyStep("cuthead=100");
    EXPECT_THAT(dialogs.messages,
                ElementsAre("Cut-head: You are trying to cut more points than possible."));
    EXPECT_TRUE(sameData(processed, before));
    EXPECT_THAT(model.listLines(), IsEmpty());
}

// Auto phase on a set of two spectra of one line, the second inverted: one phase for the set
// keeps the second negative and says which record it came from; each record alone turns both
// positive.
TEST_F(SpectrumSteps, AutoPhaseIsOneForTheSetUnlessEachRecordIsAsked) {
    struct Case {
        bool each;
        double secondSign;
        const char* caption;
    };
    // The captions are compared by their beginnings, because what follows depends on the data.
    const Case cases[] = {{false, -1, "1: Auto phase for the set from record "},
                          {true, 1, "1: Auto phase of each record: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A new page for each case keeps the list at one line, so the caption can start with "1: "
        // both times.
        Page fresh;
        fill(fresh.processed, 2, 512);
        for (std::size_t r = 0; r < 2; ++r) {
            TFID& fid = fresh.processed.FID[r];
            const double scale = r == 0 ? 1.0 : -0.9; // heights 1 and -0.9
            for (std::uint32_t k = 0; k < 512; ++k) {
                // The line is 3/(3 + i(200 - k)) before scaling: real height 1 at k = 200 and half
                // of that at k = 197 and 203. Writing 200.0 makes the subtraction floating point;
                // with unsigned integers it would wrap for k above 200. Turned by 0.7 radians, the
                // peak's real part is about 0.76, well outside the 0.02 tolerance used below, so a
                // phase step that did nothing would fail.
                const std::complex<double> z = scale * 3.0 / std::complex<double>(3, 200.0 - k) *
                                               std::polar(1.0, 0.7); // 40 degrees off
                fid.real.sig[k] = z.real();
                fid.imag.sig[k] = z.imag();
            }
            // The points are written directly as a spectrum and not produced by the FFT step, so
            // the domain has to be set by hand.
            fid.domain = TDomain::dmFrequency;
        }
        fresh.model.applyStep(autoPhaseStep(c.each));
        EXPECT_THAT(fresh.dialogs.messages, IsEmpty());
        ASSERT_EQ(fresh.model.listLines().size(), 1u);
        EXPECT_THAT(fresh.model.listLines()[0], StartsWith(c.caption));
        EXPECT_NEAR(fresh.processed.FID[0].real.sig[200], 1, 0.02);
        // With one phase for the set the second peak ends near -0.9; with a phase for each record
        // it ends near +0.9.
        EXPECT_NEAR(fresh.processed.FID[1].real.sig[200], c.secondSign * 0.9, 0.02);
    }
}

// The fitted and automatic operations are checked against the element itself applied to a
// copy: listed with its caption and the same data when it succeeds, its message and nothing
// changed when it fails, "Cannot read" when the table does not take the text.
TEST(SpectrumStepElements, EachSpectrumStepActsAsItsElementDoes) {
    // No outcome is written beside the steps, because the element itself decides it in the loop
    // below. In the range "-0.3--0.5" the minus after the first number separates the bounds and
    // the next one is a sign, so it runs from -0.3 to -0.5.
    const char* steps[] = {"grpdly",
                           "grpdly=12.5",
                           "autophase",
                           "autophase=each",
                           "baseline=poly:2",
                           "baseline=poly:1:0.5-0.3,-0.3--0.5",
                           "baseline=airpls",
                           "baseline=airpls:1e4",
                           "magnitude",
                           "power",
                           "conj",
                           "ref=0.1@0.2"};
    // A decaying line, as acquired and as a spectrum.
    TFID_2D acquired(10, 256);
    fill(acquired, 1, 256);
    acquired.setSf1(300);
    for (std::uint32_t k = 0; k < 256; ++k) {
        const double t = k;
        // The decay constant is 40 points, so the signal has fallen to about 0.002 of its start at
        // the last point. It turns 0.3 radians per point, about 12 cycles over the record, and
        // starts 0.5 radians off phase, which gives the phase steps something to correct.
        acquired.FID[0].real.sig[k] = std::exp(-t / 40) * std::cos(0.3 * t + 0.5);
        acquired.FID[0].imag.sig[k] = std::exp(-t / 40) * std::sin(0.3 * t + 0.5);
    }
    // The transform works in place, so it is given a copy and acquired stays in the time domain
    // for its own cases.
    TFID_2D spectrum = acquired;
    TFIDFFT fft;
    ASSERT_EQ(fft.Process(spectrum), 0);
    // The lambda is called on the spot and returns each of the 12 steps paired with both data
    // sets, 24 cases. The pairs hold pointers to acquired and spectrum, which outlive the loop and
    // must not be changed in it.
    for (const auto& [text, set] : [&] {
             std::vector<std::pair<std::string, const TFID_2D*>> cases;
             for (const char* step : steps)
                 for (const TFID_2D* data : {&acquired, &spectrum})
                     cases.emplace_back(step, data);
             return cases;
         }()) {
        // The address tells which data set is in use, so the pointers are compared and not the
        // contents.
        SCOPED_TRACE(text + (set == &spectrum ? " on the spectrum" : " on the FID"));
        Page fresh;
        fresh.processed = *set;
        FakeDialogs& dialogs = fresh.dialogs;
        DataProcessModel& model = fresh.model;
        TFID_2D& processed = fresh.processed;

        std::string fault;
        // The text is parsed a second time here, apart from the model, to get an independent
        // element for comparison.
        const auto step = parseRecipeStep(text, fault);
        model.applyStep(text);
        if (!step) {
            // The size is asserted first because the next line indexes the message.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_THAT(dialogs.messages[0], StartsWith("Cannot read \"" + text));
            EXPECT_TRUE(sameData(processed, *set));
            EXPECT_THAT(model.listLines(), IsEmpty());
            continue;
        }
        // The element works on its own copy of the input, so the model's result is compared with a
        // separate run and not with itself.
        TFID_2D expected = *set;
        // Process returns 0 on success. It has to run before the caption is read, since a caption
        // can report what was found in the data, as the auto phase caption does with its record.
        if (step->element->Process(expected) == 0) {
            EXPECT_THAT(dialogs.messages, IsEmpty());
            EXPECT_THAT(model.listLines(), ElementsAre("1: " + step->element->caption()));
            EXPECT_TRUE(sameData(processed, expected));
        } else {
            EXPECT_THAT(dialogs.messages, ElementsAre(step->element->errorMessage));
            // After a failure the model's data is compared with the input and not with expected,
            // which the failed element may have altered.
            EXPECT_TRUE(sameData(processed, *set));
            EXPECT_THAT(model.listLines(), IsEmpty());
        }
    }
}

TEST_F(SpectrumSteps, MagnitudeAndPowerTakeTheModulusIntoTheRealChannel) {
    struct Case {
        const char* step;
        double (*of)(double re, double im);
    };
    const Case cases[] = {
        {"magnitude", [](double re, double im) { return std::hypot(re, im); }},
        {"power", [](double re, double im) { return re * re + im * im; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Each pass refills the data, because the previous one replaced it with real values. The
        // page is kept, so the second step is added to the first and the list ends with two lines.
        fill(processed, 2, 8);
        const TFID_2D before = processed;
        model.applyStep(c.step);
        ASSERT_THAT(dialogs.messages, IsEmpty());
        for (std::uint32_t r = 0; r < 2; ++r)
            for (std::uint32_t k = 0; k < 8; ++k) {
                const double re = before.FID[r].real.sig[k];
                const double im = before.FID[r].imag.sig[k];
                // The tolerance is relative to the expected value; for an expected 0 it shrinks to
                // 0 and asks for an exact match.
                EXPECT_NEAR(processed.FID[r].real.sig[k], c.of(re, im), 1e-9 * c.of(re, im));
                EXPECT_EQ(processed.FID[r].imag.sig[k], 0.0);
            }
    }
    ASSERT_EQ(model.listLines().size(), 2u);
    EXPECT_EQ(model.operations().operations().Items[0]->Mode(), TProcessMode::magnitudeMode);
    EXPECT_EQ(model.operations().operations().Items[1]->Mode(), TProcessMode::powerMode);
}

// The second data set has another shape, 2 records of 8 points after 1 record of 16, so the result
// has to come from running the steps again and cannot be left over from the first data.
TEST_F(SpectrumSteps, TheReplayAfterNewDataRepeatsTheSteps) {
    fill(processed, 1, 16);
    model.applyStep("mul=2");
    model.applyStep("magnitude");
    ASSERT_THAT(dialogs.messages, IsEmpty());
    const std::vector<std::string> lines = model.listLines();
    ASSERT_EQ(lines.size(), 2u);

    // The replay is part of reading a file, so it must be switched on before readFile.
    model.setAutoProcess(true);
    page.readFile(test::savedPair(dir, "next", 2, 8));
    // Failures during a replay are collected in replayErrors, apart from the messages of steps
    // applied by hand.
    EXPECT_THAT(dialogs.replayErrors, IsEmpty());
    EXPECT_EQ(model.listLines(), lines);
    ASSERT_EQ(processed.length_2D(), 2u);
    // The saved record r holds k + 1 + 10r and 1 at point k.
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t k = 0; k < 8; ++k) {
            // For r = 1 and k = 2 the saved point is 13 + 1i; doubled it is 26 + 2i, whose modulus
            // is about 26.08.
            const double expected = std::hypot(2.0 * (k + 1 + 10 * r), 2.0);
            EXPECT_NEAR(processed.FID[r].real.sig[k], expected, 1e-6 * expected);
            EXPECT_EQ(processed.FID[r].imag.sig[k], 0.0);
        }
}

// Every kind of the recipe table, each with its settings, clicked on the page: the list's
// replay on the same data read again (Apply process), the saved recipe loaded on another page,
// and znmr process running that recipe give what the clicks gave, point for point; the recipe
// holds every setting, and Load recipe then Save recipe writes the same file.
TEST(ListedSettings, ClicksApplyProcessRecipeAndZnmrProcessAgree) {
    struct Case {
        const char* name;
        // The number of records and of points per record in the saved input. The operand file gets
        // the same shape.
        std::uint32_t records, al;
        std::function<void(Page&)> clicks;
        // "OTHER" stands for the operand file of the file arithmetic.
        std::vector<std::string> recipe;
    };
    // The points go into the edit text first, since the click takes no number and uses that text.
    // The inner lambda copies its captures because it runs long after this call has returned;
    // points is copied as a pointer, so it must be a string literal or live as long.
    const auto typedZeroFill = [](const char* points, bool append) {
        return [=](Page& p) {
            p.model.setZeroFillEditText(points);
            p.model.ZeroFillApplyButtonClick(append);
        };
    };
    // Runs a and then b on the same page. The order matters: the fitted steps need the spectrum
    // that fft makes first, and the recipe lists the steps in that order.
    const auto both = [](std::function<void(Page&)> a, std::function<void(Page&)> b) {
        return [=](Page& p) {
            a(p);
            b(p);
        };
    };
    const auto step = [](std::string text) { return [=](Page& p) { p.model.applyStep(text); }; };
    const auto fft = [](Page& p) { p.model.FFTButtonClick(); };
    // The texts come in a different order from the recipe: both positions first, then the values
    // at each. Here 1 and 14 are the positions, so the recipe reads 1,0.5,-0.25 for the first
    // point and 14,1.5,0.75 for the second.
    const BaselineTexts line{"1", "14", "0.5", "-0.25", "1.5", "0.75"};
    // Recipe texts are compared exactly, so a number has to be written back in the form given
    // here. The two prepended zero fills of 5 and 3 points merge into one step of 8, while an
    // append and a prepend keep a line each.
    const Case cases[] = {
        {"fft", 1, 16, fft, {"fft"}},
        {"ifft", 1, 16, [](Page& p) { p.model.IFFTButtonClick(); }, {"ifft"}},
        {"lt", 1, 16, [](Page& p) { p.model.LTButtonClick("0.125"); }, {"lt=0.125"}},
        {"ilt", 1, 16, [](Page& p) { p.model.ILTButtonClick("0.125"); }, {"ilt=0.125"}},
        {"phase0", 1, 16, [](Page& p) { p.model.stepPhaseZero(12.5); }, {"phase0=12.5"}},
        {"phase1",
         1,
         16,
         [](Page& p) {
             p.model.setPhase1EditText("7.25");
             p.model.phase1EditEnter();
         },
         {"phase1=7.25"}},
        {"pivot",
         1,
         16,
         [](Page& p) {
             p.plots.SetPivotCheckBoxClick(true);
             p.model.setSetPivotEditText("5");
             p.model.PivotApplyButtonClick();
         },
         {"pivot=5"}},
        {"cuthead", 1, 16, [](Page& p) { p.model.cutHeadApplyButtonClick("3"); }, {"cuthead=3"}},
        {"cuttail", 1, 16, [](Page& p) { p.model.CutTailApplyButtonClick("2"); }, {"cuttail=2"}},
        {"zerofill appended", 1, 16, typedZeroFill("5", true), {"zerofill=5"}},
        {"zerofill prepended", 1, 16, typedZeroFill("5", false), {"zerofill=5:prepend"}},
        // Zeros at the end and at the start are two zero fills, zeros at the start twice one.
        {"zerofill at both ends",
         1,
         16,
         both(typedZeroFill("5", true), typedZeroFill("3", false)),
         {"zerofill=5", "zerofill=3:prepend"}},
        {"zerofill prepended twice",
         1,
         16,
         both(typedZeroFill("5", false), typedZeroFill("3", false)),
         {"zerofill=8:prepend"}},
        {"dc", 1, 16, [](Page& p) { p.model.DCOffsetApplyButtonClick("4"); }, {"dc=4"}},
        {"baseline line",
         1,
         16,
         [=](Page& p) { p.model.linearBaselineCorrectionApplyButtonClick(line); },
         {"baseline=1,0.5,-0.25,14,1.5,0.75"}},
        {"extrapolate",
         1,
         16,
         [](Page& p) {
             p.model.setExtrapolateTexts("4", "3");
             p.model.extrapolateApplyButtonClick();
         },
         {"extrapolate=4,3"}},
        {"apod gauss",
         1,
         16,
         [](Page& p) { p.model.apodizationApplyButtonClick("2500", TapodizationType::Gaussian); },
         {"apod=gauss:2500"}},
        {"apod lorentz",
         1,
         16,
         [](Page& p) { p.model.apodizationApplyButtonClick("2500", TapodizationType::Lorenzian); },
         {"apod=lorentz:2500"}},
        {"apod sinc",
         1,
         16,
         [](Page& p) { p.model.apodizationApplyButtonClick("2500", TapodizationType::Sinc); },
         {"apod=sinc:2500"}},
        {"mul", 1, 16, [](Page& p) { p.model.multiplyScalarButtonClick("2.5"); }, {"mul=2.5"}},
        {"div", 1, 16, [](Page& p) { p.model.divideScalarButtonClick("0.1"); }, {"div=0.1"}},
        {"add", 2, 16, [](Page& p) { p.model.AddFIDButtonClick("0.5"); }, {"add=OTHER:0.5"}},
        {"sub", 2, 16, [](Page& p) { p.model.SubtractFIDButtonClick("2"); }, {"sub=OTHER:2"}},
        {"join", 2, 16, [](Page& p) { p.model.JoinFIDButtonClick("0"); }, {"join=OTHER:0"}},
        {"mulfile", 2, 16, [](Page& p) { p.model.MultiplyFIDButtonClick(); }, {"mulfile=OTHER"}},
        {"divfile", 2, 16, [](Page& p) { p.model.DivideFIDButtonClick(); }, {"divfile=OTHER"}},
        {"flatten", 3, 16, [](Page& p) { p.model.FlattenApplyButtonClick(); }, {"flatten"}},
        {"transpose", 3, 16, [](Page& p) { p.model.transposeApplyButtonClick(); }, {"transpose"}},
        {"average", 3, 16, [](Page& p) { p.model.averageApplyButtonClick(); }, {"average"}},
        {"cov", 4, 8, [](Page& p) { p.model.covarianceApplyButtonClick(false, false); }, {"cov"}},
        {"cov inner",
         4,
         8,
         [](Page& p) { p.model.covarianceApplyButtonClick(false, true); },
         {"cov=inner"}},
        {"cov hypercomplex",
         4,
         8,
         [](Page& p) { p.model.covarianceApplyButtonClick(true, false); },
         {"cov=hypercomplex"}},
        {"cov hypercomplex inner",
         4,
         8,
         [](Page& p) { p.model.covarianceApplyButtonClick(true, true); },
         {"cov=hypercomplex,inner"}},
        {"xcorr", 8, 8, [](Page& p) { p.model.crossCorrelationApplyButtonClick(); }, {"xcorr"}},
        {"pcw degrees",
         4,
         16,
         [](Page& p) { p.model.pcwApplyButtonClick(false, "22.5"); },
         {"pcw=22.5"}},
        {"pcw soft", 4, 16, [](Page& p) { p.model.pcwApplyButtonClick(true, ""); }, {"pcw=soft"}},
        {"householder", 8, 8, step("householder"), {"householder"}},
        {"invhouseholder",
         8,
         8,
         both(step("householder"), step("invhouseholder")),
         {"householder", "invhouseholder"}},
        {"grpdly", 1, 16, step(groupDelayStep(" 2.5 ")), {"grpdly=2.5"}},
        {"autophase", 1, 64, both(fft, step("autophase")), {"fft", "autophase"}},
        {"autophase p0", 1, 64, both(fft, step("autophase=p0")), {"fft", "autophase=p0"}},
        {"baseline poly",
         1,
         64,
         both(fft, step(polynomialBaselineStep(1, ""))),
         {"fft", "baseline=poly:1"}},
        {"baseline poly ranges",
         1,
         64,
         both(fft, step(polynomialBaselineStep(2, "150-50, -50--150"))),
         {"fft", "baseline=poly:2:150-50,-50--150"}},
        {"baseline airpls",
         1,
         64,
         both(fft, step(airplsBaselineStep(" 1e3"))),
         {"fft", "baseline=airpls:1e3"}},
        {"magnitude", 2, 16, step("magnitude"), {"magnitude"}},
        {"power", 2, 16, step("power"), {"power"}},
        {"conj", 2, 16, step("conj"), {"conj"}},
        {"ref", 1, 16, both(fft, step(referenceStep("10", "12.5"))), {"fft", "ref=10@12.5"}},
    };
    // Declared outside the loop to gather the kinds seen across all cases for the check at the
    // end.
    std::set<TProcessMode> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has its own directory, because the file names below are the same each time.
        test::TempDir dir;
        const std::string in = test::savedPair(dir, "in", c.records, c.al);
        const std::string other = test::savedPair(dir, "other", c.records, c.al);
        const std::string recipe = (dir.path() / "clicks.recipe").string();
        std::vector<std::string> expectedRecipe;
        for (std::string s : c.recipe) {
            // The operand's path exists only once the directory does, so it is put in here; 5 is
            // the length of "OTHER". Steps without that word pass unchanged.
            if (const auto at = s.find("OTHER"); at != std::string::npos)
                s.replace(at, 5, other);
            expectedRecipe.push_back(s);
        }

        Page clicked;
        clicked.readFile(in);
        // The fake dialog answers from this queue, so the name must be there before the clicks
        // run.
        clicked.dialogs.files.push_back(other); // the operand, when one is asked for
        c.clicks(clicked);
        ASSERT_TRUE(clicked.finish());
        ASSERT_THAT(clicked.dialogs.messages, IsEmpty());
        // A copy is needed, because the same page reads its file again further down and overwrites
        // its data.
        const TFID_2D byClicks = clicked.processed;
        const std::vector<std::string> lines = clicked.model.listLines();
        // The kinds are taken from the elements the clicks really made, not from the case names,
        // so a case that lists the wrong element cannot count for the kind it is named after.
        for (const auto& e : clicked.model.operations().operations().Items)
            kinds.insert(e->Mode());
        clicked.dialogs.saves.push_back(recipe);
        clicked.model.saveRecipeButtonClick();
        EXPECT_EQ(readRecipeFile(recipe), expectedRecipe);

        // Apply process: the list replayed on the data read again.
        clicked.model.setAutoProcess(true);
        // Reading puts the unprocessed data back and then replays the list, so each step acts once
        // on the input and not a second time on the finished result.
        clicked.readFile(in);
        EXPECT_THAT(clicked.dialogs.replayErrors, IsEmpty());
        EXPECT_EQ(clicked.model.listLines(), lines);
        EXPECT_TRUE(sameData(clicked.processed, byClicks)) << "Apply process";

        // Load recipe on another page, then Save recipe.
        Page loaded;
        // The data is read before the recipe, so that loading it has something to apply the steps
        // to.
        loaded.readFile(in);
        loaded.dialogs.files.push_back(recipe);
        loaded.model.loadRecipeButtonClick();
        EXPECT_THAT(loaded.dialogs.messages, IsEmpty());
        EXPECT_EQ(loaded.model.listLines(), lines);
        EXPECT_TRUE(sameData(loaded.processed, byClicks)) << "Load recipe";
        const std::string saved = (dir.path() / "saved.recipe").string();
        loaded.dialogs.saves.push_back(saved);
        loaded.model.saveRecipeButtonClick();
        // This compares the bytes of the two files, which is stricter than the comparison of
        // parsed steps above: a difference in layout fails too.
        EXPECT_EQ(readFileBytes(saved), readFileBytes(recipe));

        // znmr process: the same listing, and the clicks' data as the data file holds it.
        const std::string out = (dir.path() / "out.sm2p").string();
        std::ostringstream listing, err;
        // The command gets the recipe's steps and the same input file, with no page involved. Its
        // error text is shown if it returns anything but 0.
        ASSERT_EQ(cli::runProcess(in, out, readRecipeFile(recipe), listing, err), 0) << err.str();
        std::string listed;
        for (const std::string& l : lines)
            listed += l + "\n";
        EXPECT_EQ(listing.str(), listed);
        TFID_2D byCommand(0, 0);
        cli::readDataSet(byCommand, out);
        // The record count, and the length of each record further down, are asserted before
        // indexing, because the loops take their limits from byClicks alone.
        ASSERT_EQ(byCommand.length_2D(), byClicks.length_2D());
        std::uint64_t differing = 0;
        for (std::uint32_t r = 0; r < byClicks.length_2D(); ++r) {
            ASSERT_EQ(byCommand.FID[r].AL(), byClicks.FID[r].AL());
            // Both sides are narrowed to float before comparing, since a double such as 0.1 is no
            // longer equal to itself once stored in single precision. A point adds 1 at most, even
            // when both channels differ. Counting gives a single failure with the number of bad
            // points instead of one for each point.
            for (std::uint32_t k = 0; k < byClicks.FID[r].AL(); ++k)
                differing += static_cast<float>(byClicks.FID[r].real.sig[k]) !=
                                 static_cast<float>(byCommand.FID[r].real.sig[k]) ||
                             static_cast<float>(byClicks.FID[r].imag.sig[k]) !=
                                 static_cast<float>(byCommand.FID[r].imag.sig[k]);
        }
        EXPECT_EQ(differing, 0u);
    }
    // The check relies on the kinds being numbered from 0 without gaps and on conjugate being the
    // last, so its value plus 1 is their number. A kind inserted before conjugate raises the
    // expected count and fails here until it has a case; one added after it needs this line
    // changed as well.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(TProcessMode::conjugate) + 1)
        << "a kind of element has no case";
}

} // namespace
