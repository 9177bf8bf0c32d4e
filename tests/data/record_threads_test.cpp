// The record operations of a set run on several threads when the set is large: each record must
// come out exactly as it does processed on its own, whatever the number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "data/fft_core.h"
#include "data/fid.h"
#include "data/process_list.h"
#include "data/process_recipe.h"

namespace znmr::test {
namespace {

// 40 records of 4096 points: 160 K points, enough for the work to be spread over threads.
TFID_2D randomSet() {
    TFID_2D set(10.0f, 4096);
    std::mt19937 random(5);
    std::normal_distribution<double> value(0, 1);
    for (int r = 0; r < 40; ++r) {
        set.add();
        for (std::uint32_t k = 0; k < 4096; ++k) {
            set.FID.back().real.sig[k] = value(random);
            set.FID.back().imag.sig[k] = value(random);
        }
        set.FID.back().updateAbs();
    }
    set.setDw(10.0f);
    return set;
}

class RecordThreads : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { setTransformThreads(0); }
};

TEST_P(RecordThreads, EveryRecordAsOnItsOwn) {
    const TFID_2D input = randomSet();
    const auto element = [] {
        std::string fault;
        auto step = parseRecipeStep(GetParam(), fault);
        EXPECT_TRUE(step && step->element) << fault;
        return std::move(step->element);
    };
    std::vector<TFID> expected = input.FID;
    for (TFID& record : expected)
        ASSERT_EQ(element()->Process(record), 0);

    setTransformThreads(4);
    TFID_2D set = input;
    ASSERT_EQ(element()->Process(set), 0);
    ASSERT_EQ(set.length_2D(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(set.FID[r].real.sig, expected[r].real.sig) << r;
        EXPECT_EQ(set.FID[r].imag.sig, expected[r].imag.sig) << r;
        EXPECT_EQ(set.FID[r].abs.sig, expected[r].abs.sig) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordThreads,
                         ::testing::Values("phase0=33", "phase1=47", "apod=lorentz:5",
                                           "apod=gauss:20", "mul=2.5", "div=3", "magnitude",
                                           "power", "conj"));

// 128 records of 2048 points holding six lines of about 13 points' width at the half height,
// turned by 40 degrees and by 20 degrees more from each record to the next, on noise: enough
// lines and records that the measurement of the lines in every record is spread over threads.
TFID_2D linesSet() {
    constexpr std::uint32_t n = 2048;
    TFID_2D set(10.0f, n);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.002);
    const double lines[][2] = {{-0.31, 1.0}, {-0.12, 0.6}, {-0.1, 0.6},
                               {0.05, 2.0},  {0.22, 0.8},  {0.4, 0.5}}; // cycles a point, height
    for (int r = 0; r < 128; ++r) {
        set.add();
        TFID& fid = set.FID.back();
        const double turn = (40 + 20.0 * (r % 4)) * std::numbers::pi / 180;
        for (std::uint32_t k = 0; k < n; ++k) {
            double re = 0, im = 0;
            for (const auto& [cycles, height] : lines) {
                const double a = height * std::exp(-static_cast<double>(k) / 50);
                const double w = 2 * std::numbers::pi * cycles * k + turn;
                re += a * std::cos(w);
                im += a * std::sin(w);
            }
            fid.real.sig[k] = re + noise(random);
            fid.imag.sig[k] = im + noise(random);
        }
        fid.updateAbs();
    }
    set.setDw(10.0f);
    return set;
}

struct SetCase {
    const char* name;
    std::vector<std::string> steps; // the last one is the step under test
};

class SetThreads : public ::testing::TestWithParam<SetCase> {
protected:
    void TearDown() override { setTransformThreads(0); }
};

// The set-wide steps give the same bytes and the same captions (the angles found) on one thread
// and on four, and the step under test changes the records.
TEST_P(SetThreads, AsOnOneThread) {
    const std::vector<std::string>& steps = GetParam().steps;
    const TFID_2D input = linesSet();
    const auto run = [&](unsigned threads, const std::vector<std::string>& which,
                         std::vector<std::string>* captions) {
        setTransformThreads(threads);
        TFID_2D set = input;
        ProcessList list;
        const auto fault = applyRecipe(which, set, list);
        EXPECT_FALSE(fault) << fault->step << ": " << fault->message;
        if (captions)
            *captions = list.lines();
        return set;
    };
    std::vector<std::string> oneCaptions, fourCaptions;
    const TFID_2D one = run(1, steps, &oneCaptions);
    const TFID_2D four = run(4, steps, &fourCaptions);
    const TFID_2D before = run(1, {steps.begin(), steps.end() - 1}, nullptr);
    EXPECT_EQ(fourCaptions, oneCaptions);
    ASSERT_EQ(four.length_2D(), one.length_2D());
    EXPECT_NE(one.FID[0].real.sig, before.FID[0].real.sig);
    for (std::size_t r = 0; r < one.FID.size(); ++r) {
        EXPECT_EQ(four.FID[r].real.sig, one.FID[r].real.sig) << r;
        EXPECT_EQ(four.FID[r].imag.sig, one.FID[r].imag.sig) << r;
        EXPECT_EQ(four.FID[r].abs.sig, one.FID[r].abs.sig) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SetThreads,
                         ::testing::Values(SetCase{"grpdly", {"grpdly=12.37"}},
                                           SetCase{"autophase", {"fft", "autophase"}},
                                           SetCase{"autophase_p0", {"fft", "autophase=p0"}},
                                           SetCase{"autophase_each", {"fft", "autophase=each"}}),
                         [](const ::testing::TestParamInfo<SetCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace znmr::test
