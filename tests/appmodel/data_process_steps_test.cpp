// The "Spectrum" page's operations through the model: the steps its controls write, each step
// read by the recipe table and applied, listed and drawn as the buttons' elements are, the
// messages of steps that cannot be read or fail, and the replay of such steps on new data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "app/model/data_process_model.h"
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

bool sameData(const TFID_2D& a, const TFID_2D& b) {
    if (a.length_2D() != b.length_2D())
        return false;
    for (std::uint32_t r = 0; r < a.length_2D(); ++r)
        if (a.FID[r].real.sig != b.FID[r].real.sig || a.FID[r].imag.sig != b.FID[r].imag.sig ||
            a.FID[r].domain != b.FID[r].domain)
            return false;
    return true;
}

class SpectrumSteps : public ::testing::Test {
protected:
    test::TempDir dir;
    Page page;
    TFID_2D& processed = page.processed;
    FakeDialogs& dialogs = page.dialogs;
    DataProcessModel& model = page.model;
};

TEST(SpectrumStepTexts, TheControlsTextsGoInTheirPlaces) {
    struct Case {
        std::string made, step;
    };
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

TEST_F(SpectrumSteps, ListedStepsAreListedWithTheirCaptionsAndDrawn) {
    fill(processed, 2, 16);
    model.applyStep("fft");
    model.applyStep(" mul=2 ");
    EXPECT_THAT(dialogs.messages, IsEmpty());
    ASSERT_EQ(model.listLines().size(), 2u);
    EXPECT_EQ(model.listLines()[0], "1: Fast Fourier transformation (FFT)");
    EXPECT_EQ(model.listLines()[1], "2: " + model.operations().operations().Items[1]->caption());
    EXPECT_EQ(model.operations().operations().Items[1]->Mode(), TProcessMode::multiplyScalar);
    EXPECT_EQ(processed.FID[0].domain, TDomain::dmFrequency);
    EXPECT_GT(page.events.draws, 0);
}

TEST_F(SpectrumSteps, StepsThatDoNothingOrAreNotListedChangeNothing) {
    model.applyStep("magnitude"); // no data
    model.applyStep("frobnicate");
    EXPECT_THAT(dialogs.messages, IsEmpty());

    fill(processed, 1, 16);
    const TFID_2D before = processed;
    model.applyStep("cuthead=0");
    model.applyStep("average"); // needs two records
    EXPECT_THAT(dialogs.messages, IsEmpty());
    model.applyStep("rootmatrix");
    EXPECT_THAT(dialogs.messages,
                ElementsAre("\"rootmatrix\" is not kept in the list; use its button."));
    EXPECT_TRUE(sameData(processed, before));
    EXPECT_THAT(model.listLines(), IsEmpty());
}

TEST_F(SpectrumSteps, AStepThatCannotBeReadSaysHowItIsWrittenAndChangesNothing) {
    struct Case {
        const char* text;
        std::string message;
    };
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
        dialogs.messages.clear();
        model.applyStep(c.text);
        EXPECT_THAT(dialogs.messages, ElementsAre(c.message));
    }
    EXPECT_TRUE(sameData(processed, before));
    EXPECT_THAT(model.listLines(), IsEmpty());
}

TEST_F(SpectrumSteps, AFailingElementShowsItsMessageAndChangesNothing) {
    fill(processed, 1, 16);
    const TFID_2D before = processed;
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
    const Case cases[] = {{false, -1, "1: Auto phase for the set from record "},
                          {true, 1, "1: Auto phase of each record: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Page fresh;
        fill(fresh.processed, 2, 512);
        for (std::size_t r = 0; r < 2; ++r) {
            TFID& fid = fresh.processed.FID[r];
            const double scale = r == 0 ? 1.0 : -0.9; // heights 1 and -0.9
            for (std::uint32_t k = 0; k < 512; ++k) {
                const std::complex<double> z = scale * 3.0 / std::complex<double>(3, 200.0 - k) *
                                               std::polar(1.0, 0.7); // 40 degrees off
                fid.real.sig[k] = z.real();
                fid.imag.sig[k] = z.imag();
            }
            fid.domain = TDomain::dmFrequency;
        }
        fresh.model.applyStep(autoPhaseStep(c.each));
        EXPECT_THAT(fresh.dialogs.messages, IsEmpty());
        ASSERT_EQ(fresh.model.listLines().size(), 1u);
        EXPECT_THAT(fresh.model.listLines()[0], StartsWith(c.caption));
        EXPECT_NEAR(fresh.processed.FID[0].real.sig[200], 1, 0.02);
        EXPECT_NEAR(fresh.processed.FID[1].real.sig[200], c.secondSign * 0.9, 0.02);
    }
}

// The fitted and automatic operations are checked against the element itself applied to a
// copy: listed with its caption and the same data when it succeeds, its message and nothing
// changed when it fails, "Cannot read" when the table does not take the text.
TEST(SpectrumStepElements, EachSpectrumStepActsAsItsElementDoes) {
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
        acquired.FID[0].real.sig[k] = std::exp(-t / 40) * std::cos(0.3 * t + 0.5);
        acquired.FID[0].imag.sig[k] = std::exp(-t / 40) * std::sin(0.3 * t + 0.5);
    }
    TFID_2D spectrum = acquired;
    TFIDFFT fft;
    ASSERT_EQ(fft.Process(spectrum), 0);
    for (const auto& [text, set] : [&] {
             std::vector<std::pair<std::string, const TFID_2D*>> cases;
             for (const char* step : steps)
                 for (const TFID_2D* data : {&acquired, &spectrum})
                     cases.emplace_back(step, data);
             return cases;
         }()) {
        SCOPED_TRACE(text + (set == &spectrum ? " on the spectrum" : " on the FID"));
        Page fresh;
        fresh.processed = *set;
        FakeDialogs& dialogs = fresh.dialogs;
        DataProcessModel& model = fresh.model;
        TFID_2D& processed = fresh.processed;

        std::string fault;
        const auto step = parseRecipeStep(text, fault);
        model.applyStep(text);
        if (!step) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_THAT(dialogs.messages[0], StartsWith("Cannot read \"" + text));
            EXPECT_TRUE(sameData(processed, *set));
            EXPECT_THAT(model.listLines(), IsEmpty());
            continue;
        }
        TFID_2D expected = *set;
        if (step->element->Process(expected) == 0) {
            EXPECT_THAT(dialogs.messages, IsEmpty());
            EXPECT_THAT(model.listLines(), ElementsAre("1: " + step->element->caption()));
            EXPECT_TRUE(sameData(processed, expected));
        } else {
            EXPECT_THAT(dialogs.messages, ElementsAre(step->element->errorMessage));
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
        fill(processed, 2, 8);
        const TFID_2D before = processed;
        model.applyStep(c.step);
        ASSERT_THAT(dialogs.messages, IsEmpty());
        for (std::uint32_t r = 0; r < 2; ++r)
            for (std::uint32_t k = 0; k < 8; ++k) {
                const double re = before.FID[r].real.sig[k];
                const double im = before.FID[r].imag.sig[k];
                EXPECT_NEAR(processed.FID[r].real.sig[k], c.of(re, im), 1e-9 * c.of(re, im));
                EXPECT_EQ(processed.FID[r].imag.sig[k], 0.0);
            }
    }
    ASSERT_EQ(model.listLines().size(), 2u);
    EXPECT_EQ(model.operations().operations().Items[0]->Mode(), TProcessMode::magnitudeMode);
    EXPECT_EQ(model.operations().operations().Items[1]->Mode(), TProcessMode::powerMode);
}

TEST_F(SpectrumSteps, TheReplayAfterNewDataRepeatsTheSteps) {
    fill(processed, 1, 16);
    model.applyStep("mul=2");
    model.applyStep("magnitude");
    ASSERT_THAT(dialogs.messages, IsEmpty());
    const std::vector<std::string> lines = model.listLines();
    ASSERT_EQ(lines.size(), 2u);

    model.setAutoProcess(true);
    page.readFile(test::savedPair(dir, "next", 2, 8));
    EXPECT_THAT(dialogs.replayErrors, IsEmpty());
    EXPECT_EQ(model.listLines(), lines);
    ASSERT_EQ(processed.length_2D(), 2u);
    // The saved record r holds k + 1 + 10r and 1 at point k.
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t k = 0; k < 8; ++k) {
            const double expected = std::hypot(2.0 * (k + 1 + 10 * r), 2.0);
            EXPECT_NEAR(processed.FID[r].real.sig[k], expected, 1e-6 * expected);
            EXPECT_EQ(processed.FID[r].imag.sig[k], 0.0);
        }
}

} // namespace
