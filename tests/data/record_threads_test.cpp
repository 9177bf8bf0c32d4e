// The record operations of a set run on several threads when the set is large: each record must
// come out exactly as it does processed on its own, whatever the number of threads.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/fft_core.h"
#include "data/fid.h"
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

} // namespace
} // namespace znmr::test
