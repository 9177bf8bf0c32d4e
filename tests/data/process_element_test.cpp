// The element framework and the two transform elements.
#include <cmath>
#include <gmock/gmock.h>

#include "data/process_element.h"

namespace znmr {
namespace {

// Builds a record of n ones in the real channel. updateAbs comes after the fill, because the
// magnitude channel is derived from the samples.
TFID constantRecord(std::uint32_t n) {
    TFID fid(n);
    for (std::uint32_t i = 0; i < n; ++i)
        fid.real.sig[i] = 1;
    fid.updateAbs();
    return fid;
}

TEST(TransformElements, ForwardIsScaledByTheLength) {
    TFID fid = constantRecord(8);
    TFIDFFT fft;
    EXPECT_EQ(fft.Process(fid), 0);
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Eight ones sum to 8, and dividing by the length 8 leaves 1. Zero frequency stands at
        // index n/2, here 4, so the constant appears there and not at index 0.
        EXPECT_NEAR(fid.real.sig[i], i == 4 ? 1.0 : 0.0, 1e-12) << i;
        EXPECT_NEAR(fid.imag.sig[i], 0.0, 1e-12) << i;
        EXPECT_NEAR(fid.abs.sig[i], i == 4 ? 1.0 : 0.0, 1e-12) << i;
    }
    EXPECT_EQ(fid.domain, TDomain::dmFrequency);
    EXPECT_FALSE(fft.warning);
    EXPECT_EQ(fft.caption(), "Fast Fourier transformation (FFT)");
}

TEST(TransformElements, ForwardThenInverseGivesTheRecordBack) {
    TFID fid(16);
    for (std::uint32_t i = 0; i < 16; ++i) {
        fid.real.sig[i] = std::cos(0.3 * i) * (1 + i);
        fid.imag.sig[i] = std::sin(0.7 * i) - 0.5;
    }
    // Both transforms work in place, so the copy has to be taken before the first of them.
    const TFID original = fid;
    TFIDFFT fft;
    TFIDInverseFFT ifft;
    fft.Process(fid);
    ifft.Process(fid);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(fid.real.sig[i], original.real.sig[i], 1e-12) << i;
        EXPECT_NEAR(fid.imag.sig[i], original.imag.sig[i], 1e-12) << i;
    }
    EXPECT_EQ(fid.domain, TDomain::dmTime);
    EXPECT_EQ(ifft.caption(), "Inverse Fast Fourier transformation (IFFT)");
}

TEST(TransformElements, ZeroFillIsReportedInTheCaption) {
    TFID_2D set(10, 1000);
    set.add();
    set.add();
    TFIDFFT fft;
    EXPECT_EQ(fft.Process(set), 0);
    // 1000 points are not a power of two, so each record grows to the next one, 1024.
    EXPECT_EQ(set.FID[1].AL(), 1024u);
    EXPECT_EQ(set.al(), 1024u) << "the set keeps the length of its records";
    EXPECT_TRUE(fft.warning);
    EXPECT_EQ(fft.caption(),
              "[FFT] Warning: The data was automatically zero-filled to 1024 points.");
    TFIDInverseFFT ifft;
    TFID odd(5);
    ifft.Process(odd);
    EXPECT_EQ(ifft.caption(),
              "[Inverse FFT] Warning: The data was automatically zero-filled to 8 points.");
}

TEST(ProcessOperations, AddAndDelete) {
    TProcessOperations list;
    ASSERT_NE(list.add(TProcessMode::FFT), nullptr);
    ASSERT_NE(list.add(TProcessMode::IFFT), nullptr);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items[0]->Mode(), TProcessMode::FFT);
    EXPECT_EQ(list.Items[1]->Mode(), TProcessMode::IFFT);
    // Index 5 lies past the two elements; such a call must leave the list as it is.
    list.deleteAt(5);
    EXPECT_EQ(list.Count(), 2u);
    // Removing the first element moves the second down to index 0.
    list.deleteAt(0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items[0]->Mode(), TProcessMode::IFFT);
}

TEST(ProcessOperations, NextZeroFillSize) {
    struct Case {
        std::uint32_t al;
        std::uint32_t next;
    };
    // The result is strictly larger than the length: 1000 goes to 1024, but 1024, already a power
    // of two, goes on to 2048.
    for (const Case& c : {Case{1, 2}, Case{2, 4}, Case{3, 4}, Case{1000, 1024}, Case{1024, 2048}}) {
        EXPECT_EQ(nextZeroFillSize(TFID(c.al)), c.next) << c.al;
    }
}

} // namespace
} // namespace znmr

namespace znmr {
namespace {

TEST(ProcessOperations, EveryKindIsMadeWithItsMode) {
    TProcessOperations list;
    // Walks the kinds by value from 0 up to inverseHausholder, so a kind placed after that one
    // would not be reached. The 29 elements counted below mean that its value is 28.
    for (int m = 0; m <= static_cast<int>(TProcessMode::inverseHausholder); ++m) {
        const auto mode = static_cast<TProcessMode>(m);
        TProcessElement* element = list.add(mode);
        ASSERT_NE(element, nullptr) << m;
        EXPECT_EQ(element->Mode(), mode) << m;
        EXPECT_FALSE(element->caption().empty()) << m;
        EXPECT_FALSE(element->error) << m;
    }
    EXPECT_EQ(list.Count(), 29u);
}

} // namespace
} // namespace znmr
