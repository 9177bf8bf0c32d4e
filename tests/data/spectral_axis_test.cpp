// The ppm axis of imported sets against what the spectrometers' own processing wrote (Bruker's
// OFFSET, Varian's rfl and rfp), and ref=FROM@TO.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/fid.h"
#include "data/process_recipe.h"
#include "data/reference_ppm.h"
#include "data/spectral_axis.h"

namespace znmr {
namespace {

namespace fs = std::filesystem;

fs::path realData(const std::string& set) {
    return fs::path(ZNMR_REALDATA_DIR) / set;
}

class RealAxis : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(ZNMR_REALDATA_DIR))
            GTEST_SKIP() << "no real data sets at " << ZNMR_REALDATA_DIR;
    }
};

TEST_F(RealAxis, BrukerLeftEdgeIsTheOffsetOfItsOwnProcessing) {
    // pdata/1/procs: SI 32768, OFFSET 15.47866 (the ppm of the first point), SW_p 4789.27 Hz.
    TFID_2D set(1, 1);
    set.ReadAvanceParFile((realData("bruker-aspirin-1d") / "acqus").string());
    set.setAl(32768);
    ASSERT_TRUE(hasPpmAxis(set));
    EXPECT_NEAR(pointPpm(set, 0), 15.47866, 5e-6);
    EXPECT_NEAR(pointPpm(set, 32768), 15.47866 - 4789.27203065133 / 300.13, 5e-6);
    // The carrier, 2250.975 Hz above the reference, is at the centre.
    EXPECT_NEAR(pointPpm(set, 16384), 2250.975 / 300.13, 1e-9);
    EXPECT_NEAR(pointOfPpm(set, pointPpm(set, 1234.5)), 1234.5, 1e-9);
}

TEST_F(RealAxis, VarianReferenceLiesWhereRflPutsIt) {
    // procpar: sw 6009.61538462 Hz, rfl 592.011622346 Hz (the distance of the reference line
    // from the right edge), rfp 0 (its ppm).
    TFID_2D set(1, 1);
    set.ReadVnmrFile((realData("varian-1h-vnmrs") / "procpar").string());
    ASSERT_TRUE(hasPpmAxis(set));
    const double rightEdge = pointOffsetHz(set, set.al());
    EXPECT_NEAR(rightEdge, -6009.61538462 / 2, 1e-3);
    EXPECT_NEAR(pointOffsetHz(set, pointOfPpm(set, 0)) - rightEdge, 592.011622346, 1e-3);
}

TFID_2D aspirinLike() {
    TFID_2D set(208.8f, 32768);
    set.carrierMHz = 300.132250975;
    set.referenceMHz = 300.13;
    return set;
}

TEST(ReferencePpm, ThePointAtFromReadsTo) {
    struct Case {
        double from, to;
    };
    for (const Case c : {Case{7.5, 7.26}, Case{2.294, 2.3}, Case{-0.4, 0}, Case{3, 3}}) {
        SCOPED_TRACE(std::to_string(c.from) + "@" + std::to_string(c.to));
        TFID_2D set = aspirinLike();
        const double point = pointOfPpm(set, c.from);
        TReferencePPM e;
        e.setShift(c.from, c.to);
        ASSERT_EQ(e.Process(set), 0) << e.errorMessage;
        EXPECT_NEAR(pointPpm(set, point), c.to, 1e-9);
        // The whole axis moves by the same amount, to a part in 10^6 of the shift.
        EXPECT_NEAR(pointPpm(set, 0) - 15.47866, c.to - c.from, 1e-5 + 1e-6 * std::abs(c.to));
        EXPECT_EQ(set.carrierMHz, 300.132250975);
    }
}

TEST(ReferencePpm, ASetWithoutFrequencyHasNoAxisToMove) {
    TFID_2D set(208.8f, 1024);
    set.add();
    TReferencePPM e;
    e.setShift(1, 2);
    EXPECT_EQ(e.Process(set), 1);
    EXPECT_EQ(e.errorMessage, "ref: the data set has no ppm axis (its spectrometer frequency or "
                              "dwell time is not known)");
    EXPECT_EQ(set.referenceMHz, 0);
    // sf1 alone gives an axis, with 0 ppm at the carrier until referenced.
    set.setSf1(300.13f);
    ASSERT_EQ(e.Process(set), 0);
    EXPECT_DOUBLE_EQ(set.referenceMHz, static_cast<double>(300.13f) * (1e6 + 1) / (1e6 + 2));
}

TEST(ReferencePpm, RecipeArgumentReadsBackExactly) {
    struct Case {
        const char* step;
        bool readable;
    };
    const Case cases[] = {
        {"ref=7.26@7.27", true}, {"ref=-0.5@0", true}, {"ref=2.2941234567891@2.3", true},
        {"ref=1e-3@-2", true},   {"ref=7.26", false},  {"ref=1@2@3", false},
        {"ref=@2", false},       {"ref=x@2", false},   {"ref=1@", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::string fault;
        const auto step = parseRecipeStep(c.step, fault);
        if (!c.readable) {
            EXPECT_EQ(step, nullptr);
            EXPECT_THAT(fault,
                        ::testing::StartsWith("cannot read the operation \"" + std::string(c.step) +
                                              "\"; the operations are: fft, "));
            continue;
        }
        ASSERT_NE(step, nullptr) << fault;
        const std::string again = recipeStep(*step->element);
        const auto back = parseRecipeStep(again, fault);
        ASSERT_NE(back, nullptr) << again;
        const auto& a = dynamic_cast<const TReferencePPM&>(*step->element);
        const auto& b = dynamic_cast<const TReferencePPM&>(*back->element);
        EXPECT_EQ(a.fromPpm(), b.fromPpm());
        EXPECT_EQ(a.toPpm(), b.toPpm());
    }
    std::string fault;
    const auto step = parseRecipeStep("ref=7.26@7.27", fault);
    EXPECT_EQ(recipeStep(*step->element), "ref=7.26@7.27");
    EXPECT_EQ(step->element->caption(), "Reference: 7.26 ppm made 7.27 ppm");
}

} // namespace
} // namespace znmr
