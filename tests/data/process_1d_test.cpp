// The record-by-record process elements: their defaults, captions and failure messages, each
// operation's arithmetic and limits, and how the set forms report a set where one record fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/process_1d.h"

namespace znmr::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Full double precision matters to the sine-bell and phase tests, which compare with tolerances
// down to 1e-14. The Gaussian, Lorentzian and sinc windows are held to the shorter 3.141592 and
// 3.55971 through literal factors instead.
constexpr double pi = 3.141592653589793;
// The largest counts and indices a parameter can hold. Adding a record length to one of them in 32
// bits wraps round to a small number, so they show whether a limit check is done before or after
// such a sum.
constexpr std::uint32_t maxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t maxI32 = std::numeric_limits<std::int32_t>::max();

// The record's length comes from re alone, so im must have the same size or the channels disagree.
// The vectors replace the channels directly, which leaves the magnitudes stale until updateAbs
// runs; that call has to stay last.
TFID record(const std::vector<double>& re, const std::vector<double>& im) {
    TFID f(static_cast<std::uint32_t>(re.size()));
    f.real.sig = re;
    f.imag.sig = im;
    f.updateAbs();
    return f;
}

// A purely real record: the imaginary channel is zero, so a rotation of a point with value 1 gives
// the cosine and sine of the angle directly.
TFID record(const std::vector<double>& re) {
    return record(re, std::vector<double>(re.size(), 0.0));
}

// n points with distinct values in every channel, so that any shift or overwrite shows.
TFID ramp(std::uint32_t n, double start = 1) {
    // ramp(4) gives real 1, 2, 3, 4 and imaginary -0.5, -1, -1.5, -2. With whole or half starts
    // these are exact in binary, which is why tests can compare shifted or averaged points with
    // EXPECT_EQ. A later start reproduces the tail of a longer ramp: ramp(3, 3) equals the last
    // three points of ramp(5).
    TFID f(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        f.real.sig[i] = start + i;
        f.imag.sig[i] = -0.5 * (start + i);
    }
    f.updateAbs();
    return f;
}

// A set whose records have the given lengths (the set's own length is the first); records of
// different lengths let one record fail where the others succeed.
TFID_2D setOf(const std::vector<std::uint32_t>& lengths) {
    // lengths must not be empty, because front() of an empty vector is undefined.
    TFID_2D set(10, lengths.front());
    for (std::size_t r = 0; r < lengths.size(); ++r) {
        // add() has to come before the assignment, since FID[r] must exist to be written. The
        // assignment then replaces the new record whole, so its length may differ from the set's.
        set.add();
        // Record r starts at 10 * (r + 1), so record 0 of length 4 holds 10 to 13 and record 2
        // holds 30 to 33. Expected values in the set tests can therefore be read back to the
        // record they came from.
        set.FID[r] = ramp(lengths[r], 10.0 * static_cast<double>(r + 1));
    }
    return set;
}

// Compares exactly, with no tolerance, so it suits data that should be untouched or built by the
// same arithmetic. It covers the length and the three channels; pivot, phase0, dwell time and
// domain are not compared, and tests that care about them check them separately.
void expectSameData(const TFID& actual, const TFID& expected) {
    EXPECT_EQ(actual.AL(), expected.AL());
    EXPECT_EQ(actual.real.sig, expected.real.sig);
    EXPECT_EQ(actual.imag.sig, expected.imag.sig);
    EXPECT_EQ(actual.abs.sig, expected.abs.sig);
}

// T cannot be deduced and must be named by the caller. The configure callback receives the
// concrete type, so it can reach setters the base class lacks, while the result is a base pointer
// so that elements of different types fit in one table.
template <class T, class Configure> std::shared_ptr<TProcessElement> with(Configure configure) {
    auto element = std::make_shared<T>();
    configure(*element);
    return element;
}

// ------------------------------------------------------------------ kinds, captions, messages

TEST(ProcessElementKinds, ModesAndDefaultCaptions) {
    struct Case {
        std::shared_ptr<TProcessElement> element;
        TProcessMode mode;
        std::string caption;
    };
    // The elements are used exactly as constructed. The scalar elements start at 1, which leaves
    // data unchanged and keeps a fresh divider from being refused for dividing by 0; the other
    // numeric parameters start at 0.
    const std::vector<Case> cases = {
        {std::make_shared<TFIDCutHead>(), TProcessMode::cutHead, "Cut first 0 point(s)"},
        {std::make_shared<TFIDCutTail>(), TProcessMode::cutTail, "Cut last 0 point(s)"},
        {std::make_shared<TFIDPhase0>(), TProcessMode::phaseZero,
         "0th-order phase rotation: 0 degree"},
        {std::make_shared<TFIDZeroFill>(), TProcessMode::ZeroFill, "Zero fill 0 point(s)"},
        {std::make_shared<TPivot>(), TProcessMode::Pivot, "Set phase pivot at 0-th point"},
        {std::make_shared<TFIDPhase1>(), TProcessMode::phaseFirst,
         "1st-order phase rotation: 0 degree"},
        {std::make_shared<TFIDdcOffsetCut>(), TProcessMode::DCOffsetCut,
         "DC-offset cut: subtraction by average of the last 0 points"},
        {std::make_shared<TFIDlinearBaselineCorrection>(), TProcessMode::linearBaselineCorrection,
         "linear baseline correction: (0,0,0) - (0,0,0)"},
        {std::make_shared<TFIDLT>(), TProcessMode::LT, "Laplace transform: a=0"},
        {std::make_shared<TFIDILT>(), TProcessMode::ILT, "Inverse Laplace transform: a=0"},
        {std::make_shared<TFIDExtrapolate>(), TProcessMode::extrapolate,
         "Extrapolate FID with 0 points by average of the last 0 points."},
        {std::make_shared<TFIDApodization>(), TProcessMode::apodization,
         "Gaussian apodization (0Hz)"},
        {std::make_shared<TFIDMultiplyScalar>(), TProcessMode::multiplyScalar, "Multiplied by 1"},
        {std::make_shared<TFIDDivideScalar>(), TProcessMode::divideScalar, "Divide by 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.element->Mode(), c.mode);
        EXPECT_EQ(c.element->caption(), c.caption);
        EXPECT_FALSE(c.element->error);
        EXPECT_EQ(c.element->errorMessage, "");
    }
    // The fill mode does not appear in the caption, so its default needs a check of its own.
    EXPECT_EQ(TFIDZeroFill().zeroFillMode, TZeroFillMode::zfAppend);
}

TEST(ProcessElementCaptions, ShowTheParametersAsApplied) {
    struct Case {
        std::shared_ptr<TProcessElement> element;
        std::string caption;
    };
    // Scalars and widths are shown as the float widened to double with 15 significant digits, so
    // 0.1F reads 0.100000001490116 rather than 0.1. Exponents are written as E20 or E-7, without a
    // plus sign or padding. Changing the number formatting breaks these exact strings.
    const std::vector<Case> cases = {
        {with<TFIDDivideScalar>([](auto& e) { e.setScalar(0.1F); }), "Divide by 0.100000001490116"},
        {with<TFIDDivideScalar>([](auto& e) { e.setScalar(-2.5F); }), "Divide by -2.5"},
        {with<TFIDMultiplyScalar>([](auto& e) { e.setScalar(1e20F); }),
         "Multiplied by 1.00000002004088E20"},
        {with<TFIDLT>([](auto& e) { e.setA(1.5F); }), "Laplace transform: a=1.5"},
        {with<TFIDILT>([](auto& e) { e.setA(0.1F); }),
         "Inverse Laplace transform: a=0.100000001490116"},
        {with<TFIDlinearBaselineCorrection>([](auto& e) {
             // Baseline captions round the levels to five significant digits, unlike the scalars:
             // 1.23456789 becomes 1.2346, while 1e-7 keeps its exponent form.
             e.setInitialPoint(2, 1.23456789F, -0.5F);
             e.setFinalPoint(40, 3, 1e-7F);
         }),
         "linear baseline correction: (2,1.2346,-0.5) - (40,3,1E-7)"},
        {with<TFIDlinearBaselineCorrection>([](auto& e) {
             // Rounding to five digits keeps plain notation for large values: 123456.7 becomes
             // 123460 and -99999.5 becomes -100000. The positions are integers and are printed in
             // full, even when negative or at the top of the range.
             e.setInitialPoint(-7, 0.1F, 123456.7F);
             e.setFinalPoint(maxI32, -99999.5F, 0);
         }),
         "linear baseline correction: (-7,0.1,123460) - (2147483647,-100000,0)"},
        {with<TFIDdcOffsetCut>([](auto& e) { e.setPoints(16); }),
         "DC-offset cut: subtraction by average of the last 16 points"},
        {with<TFIDPhase0>([](auto& e) { e.setAngle(90.5); }),
         "0th-order phase rotation: 90.5 degree"},
        {with<TFIDPhase1>([](auto& e) { e.setAngle(-45); }),
         "1st-order phase rotation: -45 degree"},
        {with<TFIDPhase1>([](auto& e) { e.setAngle(0.1); }),
         "1st-order phase rotation: 0.1 degree"},
        {with<TFIDCutHead>([](auto& e) { e.setPoints(3); }), "Cut first 3 point(s)"},
        {with<TFIDCutTail>([](auto& e) { e.setPoints(maxU32); }), "Cut last 4294967295 point(s)"},
        {with<TFIDZeroFill>([](auto& e) {
             // Prepending gives the same caption as appending would; the text tells the count and
             // not the side.
             e.setPoints(1024);
             e.zeroFillMode = TZeroFillMode::zfPrepend;
         }),
         "Zero fill 1024 point(s)"},
        {with<TPivot>([](auto& e) { e.setPoint(12); }), "Set phase pivot at 12-th point"},
        {with<TFIDApodization>([](auto& e) { e.setWidth(10); }), "Gaussian apodization (10Hz)"},
        {with<TFIDApodization>([](auto& e) {
             e.setWidth(2.5F);
             e.setApType(TapodizationType::Lorenzian);
         }),
         "Lorenzian apodization (2.5Hz)"},
        {with<TFIDApodization>([](auto& e) {
             e.setWidth(0.3F);
             e.setApType(TapodizationType::Sinc);
         }),
         "Sinc apodization (0.300000011920929Hz)"},
        {with<TFIDApodization>([](auto& e) { e.setApType(TapodizationType::SineBell); }),
         "Sine bell apodization (offset 0 degree)"},
        {with<TFIDApodization>([](auto& e) {
             // For the two sine bells the width setter carries the bell's offset in degrees, so
             // the caption shows 90 as an offset and not as Hz.
             e.setWidth(90);
             e.setApType(TapodizationType::SquaredSineBell);
         }),
         "Squared sine bell apodization (offset 90 degree)"},
        {with<TFIDExtrapolate>([](auto& e) {
             e.setAddPoints(3);
             e.setAveragePoints(2);
         }),
         "Extrapolate FID with 3 points by average of the last 2 points."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.element->caption(), c.caption);
}

// A transform element that had to pad the record says so in its caption.
TEST(ProcessElementCaptions, FftOnAThousandPointsNamesTheZeroFill) {
    // 1000 is not a power of two, so the transform pads to the next one, 1024. The padding is a
    // warning and not a failure, so Process still returns 0. The caption is read afterwards
    // because its text depends on what that run did.
    TFID fid = ramp(1000);
    TFIDFFT fft;
    EXPECT_EQ(fft.Process(fid), 0);
    EXPECT_EQ(fid.AL(), 1024u);
    EXPECT_EQ(fft.caption(),
              "[FFT] Warning: The data was automatically zero-filled to 1024 points.");
}

// Every refusal of a record form: result 1, the flag, the exact message, and the record as it
// was. Counts near 2^32 must be refused, not wrapped round.
TEST(ProcessElementMessages, RefusedRecordsKeepTheirData) {
    // Each case holds its own element, so a flag or message left by one refusal cannot make a
    // later case pass.
    struct Case {
        std::shared_ptr<TProcessElement> element;
        std::uint32_t length;
        std::string message;
    };
    // The helpers capture by value, so the inner lambda holds its own copies of the parameters
    // while with() configures the element.
    const auto zeroFill = [](std::uint32_t p, TZeroFillMode mode) {
        return with<TFIDZeroFill>([=](auto& e) {
            e.setPoints(p);
            e.zeroFillMode = mode;
        });
    };
    const auto extrapolate = [](std::uint32_t add, std::uint32_t average) {
        return with<TFIDExtrapolate>([=](auto& e) {
            e.setAddPoints(add);
            e.setAveragePoints(average);
        });
    };
    const auto dcCut = [](std::uint32_t p) {
        return with<TFIDdcOffsetCut>([=](auto& e) { e.setPoints(p); });
    };
    // The levels are fixed at 1 and 2 because these refusals depend on the positions and the
    // record length alone.
    const auto baseline = [](std::int32_t x1, std::int32_t x2) {
        return with<TFIDlinearBaselineCorrection>([=](auto& e) {
            e.setInitialPoint(x1, 1, 1);
            e.setFinalPoint(x2, 2, 2);
        });
    };
    const auto apodization = [](float w, TapodizationType type) {
        return with<TFIDApodization>([=](auto& e) {
            e.setWidth(w);
            e.setApType(type);
        });
    };
    const auto divide = [](float a) {
        return with<TFIDDivideScalar>([=](auto& e) { e.setScalar(a); });
    };
    // The limit on a record is 65536 points. Filling 1024 points with 64513 gives 65537, one too
    // many, and extrapolating 4 points by 65533 gives the same. The extreme counts test the sum
    // itself: maxU32 - 1023 plus 1024 is 2^32, which would wrap to 0 in 32 bits and look
    // acceptable.
    const std::string zeroFillMessage = "Zero-filling: Too many points.";
    const std::string averaging = "Extrapolate: Too many averaging points.";
    const std::string adding = "Extrapolate: Too many adding points.";
    const std::string dcMessage = "DC offset cut: Too many points.";
    // Valid positions run from 0 to length - 1, so 6 is out of range in a record of 6 points and
    // even 0 is out of range in an empty one. The order of the checks decides the message: range
    // first, then equality, then order.
    const std::string outOfRange = "linear baseline correction: Out of range.";
    const std::string same = "linear baseline correction: x1 and x2 cannot be the same value";
    const std::string order = "linear baseline correction: x2 should be larger than x1";
    // This message belongs to the windows whose width is in Hz. Any negative width is refused,
    // even -1e-30, while exactly 0 is accepted and does nothing. The sine bells have their own
    // range, 0 up to but not including 180, and their message names the value given.
    const std::string apodizationMessage = "Apodization: width must be positive";
    const std::vector<Case> cases = {
        {zeroFill(64513, TZeroFillMode::zfAppend), 1024, zeroFillMessage},
        {zeroFill(64513, TZeroFillMode::zfPrepend), 1024, zeroFillMessage},
        {zeroFill(maxU32, TZeroFillMode::zfAppend), 1024, zeroFillMessage},
        {zeroFill(maxU32 - 1023, TZeroFillMode::zfPrepend), 1024, zeroFillMessage},
        {extrapolate(0, 5), 4, averaging},
        {extrapolate(0, maxU32), 4, averaging},
        {extrapolate(maxU32, 5), 4, averaging}, // the averaging check comes first
        {extrapolate(65533, 2), 4, adding},
        {extrapolate(maxU32, 2), 4, adding},
        {extrapolate(maxU32 - 3, 0), 4, adding},
        {dcCut(5), 4, dcMessage},
        {dcCut(maxU32), 4, dcMessage},
        {dcCut(1), 0, dcMessage},
        {baseline(-1, 3), 6, outOfRange},
        {baseline(1, -1), 6, outOfRange},
        {baseline(6, 3), 6, outOfRange},
        {baseline(1, 6), 6, outOfRange},
        {baseline(maxI32, 3), 6, outOfRange},
        {baseline(std::numeric_limits<std::int32_t>::min(), 3), 6, outOfRange},
        {baseline(6, 6), 6, outOfRange}, // range is checked before equality
        {baseline(0, 0), 0, outOfRange},
        {baseline(3, 3), 6, same},
        {baseline(4, 2), 6, order},
        {apodization(-1, TapodizationType::Gaussian), 6, apodizationMessage},
        {apodization(-1, TapodizationType::Lorenzian), 6, apodizationMessage},
        {apodization(-1e-30F, TapodizationType::Sinc), 6, apodizationMessage},
        {apodization(-1, TapodizationType::SineBell), 6,
         "Apodization: the sine bell's offset must be at least 0 and below 180 degrees, not -1"},
        {apodization(180, TapodizationType::SquaredSineBell), 6,
         "Apodization: the sine bell's offset must be at least 0 and below 180 degrees, not "
         "180"},
        {divide(0), 6, "Cannot divide by 0."},
        {divide(-0.0F), 6, "Cannot divide by 0."},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // The index is part of the trace because captions alone are ambiguous: the first two cases
        // differ only in fill mode, which the caption omits.
        SCOPED_TRACE("case " + std::to_string(k) + ": " + c.element->caption());
        TFID fid = ramp(c.length);
        // The copy is taken before Process so that a partial change, such as a resize made before
        // the check, would show in any channel.
        const TFID before = fid;
        EXPECT_EQ(c.element->Process(fid), 1);
        EXPECT_TRUE(c.element->error);
        EXPECT_EQ(c.element->errorMessage, c.message);
        expectSameData(fid, before);
    }
}

// ------------------------------------------------------------------------------------- cuts

TEST(ProcessCut, RecordFormsDropTheirEndOfEveryChannel) {
    TFID head = ramp(5);
    TFIDCutHead cutHead;
    cutHead.setPoints(2);
    // Dropping 2 of the 5 points from the front leaves 3, 4, 5, so the surviving magnitudes must
    // equal those of a ramp of 3 points that starts at 3.
    EXPECT_EQ(cutHead.Process(head), 0);
    EXPECT_THAT(head.real.sig, ElementsAre(3, 4, 5));
    EXPECT_THAT(head.imag.sig, ElementsAre(-1.5, -2, -2.5));
    EXPECT_EQ(head.abs.sig, ramp(3, 3).abs.sig);
    EXPECT_EQ(head.AL(), 3u);

    TFID tail = ramp(5);
    TFIDCutTail cutTail;
    // The same count taken from the other end keeps 1, 2, 3, which is simply the shorter ramp.
    cutTail.setPoints(2);
    EXPECT_EQ(cutTail.Process(tail), 0);
    EXPECT_THAT(tail.real.sig, ElementsAre(1, 2, 3));
    EXPECT_THAT(tail.imag.sig, ElementsAre(-0.5, -1, -1.5));
    EXPECT_EQ(tail.abs.sig, ramp(3).abs.sig);
}

// The record forms leave the message to the set form and clear the flag when they succeed.
TEST(ProcessCut, RecordFormFlagsAFailureWithoutAMessage) {
    TFIDCutHead cut;
    // The count equals the record's length. A cut must leave at least one point, so 4 of 4 is
    // already refused.
    cut.setPoints(4);
    TFID fid = ramp(4);
    EXPECT_EQ(cut.Process(fid), 1);
    EXPECT_TRUE(cut.error);
    EXPECT_EQ(cut.errorMessage, "");
    EXPECT_EQ(fid.AL(), 4u);
    TFID empty(0);
    cut.setPoints(0);
    EXPECT_EQ(cut.Process(empty), 1); // not even nothing can be cut from nothing
    // The same element has just failed twice, so a clear flag afterwards shows that the record
    // form resets it on success. Cutting 0 points from a non-empty record is allowed and changes
    // nothing.
    EXPECT_EQ(cut.Process(fid), 0);
    EXPECT_FALSE(cut.error);
    expectSameData(fid, ramp(4));
}

TEST(ProcessCut, SetOfThousandTwentyFourPoints) {
    struct Case {
        bool head;
        std::uint32_t points;
        bool ok;
    };
    // Both ends are tried at the limits: 1023 of 1024 leaves one point, 0 leaves them all, and
    // 1024 is one too many. With maxU32, computing the length minus the count in 32 bits would
    // wrap to 1025, so the comparison must catch it.
    for (const Case& c : {Case{true, 1023, true}, Case{false, 1023, true}, Case{true, 0, true},
                          Case{false, 0, true}, Case{true, 1024, false}, Case{false, 1024, false},
                          Case{true, maxU32, false}, Case{false, maxU32, false}}) {
        SCOPED_TRACE((c.head ? "head " : "tail ") + std::to_string(c.points));
        TFID_2D set = setOf({1024, 1024, 1024});
        const TFID_2D before = set;
        TFIDCutHead head;
        TFIDCutTail tail;
        head.setPoints(c.points);
        tail.setPoints(c.points);
        // The cast gives both arms a common base type, so the conditional yields a reference to
        // head or tail themselves. Without a reference to the original, the flag and message would
        // be read from a different object than the one that ran.
        TProcessElement& cut = c.head ? static_cast<TProcessElement&>(head) : tail;
        const int result = cut.Process(set);
        if (c.ok) {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(cut.error);
            EXPECT_EQ(set.al(), 1024 - c.points);
            for (std::size_t r = 0; r < set.FID.size(); ++r) {
                const TFID& was = before.FID[r];
                const TFID& now = set.FID[r];
                // This is an ASSERT because the loop below indexes the old record by the new
                // length; a wrong length has to stop the test before it reads out of bounds.
                ASSERT_EQ(now.AL(), 1024 - c.points);
                // Index in the old record of the point that is now first. After cutting 1023 from
                // the head, new point 0 is old point 1023; after a tail cut the indices are
                // unchanged.
                const std::size_t first = c.head ? c.points : 0;
                for (std::size_t i = 0; i < now.AL(); ++i) {
                    EXPECT_EQ(now.real.sig[i], was.real.sig[first + i]);
                    EXPECT_EQ(now.imag.sig[i], was.imag.sig[first + i]);
                    EXPECT_EQ(now.abs.sig[i], was.abs.sig[first + i]);
                }
            }
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(cut.error);
            EXPECT_EQ(cut.errorMessage,
                      c.head ? "Cut-head: You are trying to cut more points than possible."
                             : "Cut-tail: You are trying to cut more points than possible.");
            EXPECT_EQ(set.al(), 1024u);
            for (std::size_t r = 0; r < set.FID.size(); ++r)
                expectSameData(set.FID[r], before.FID[r]);
        }
    }
}

TEST(ProcessCut, EmptySetCannotBeCutBelowZero) {
    // The set has a length of 4 but no records. No record can refuse the cut, so the length may
    // fall to 0 here, which a set holding records of 4 points would not allow.
    TFID_2D set(10, 4);
    TFIDCutTail cut;
    cut.setPoints(4);
    EXPECT_EQ(cut.Process(set), 0);
    EXPECT_EQ(set.al(), 0u);
    // The set's own length has to be checked too: 0 - 4 in unsigned arithmetic would wrap to a
    // huge length instead of failing.
    EXPECT_EQ(cut.Process(set), 1);
    EXPECT_EQ(cut.errorMessage, "Cut-tail: You are trying to cut more points than possible.");
    EXPECT_EQ(set.al(), 0u);
}

// -------------------------------------------------------------------------------- zero fill

TEST(ProcessZeroFill, UpToSixtyFiveThousandFiveHundredThirtySixPoints) {
    for (TZeroFillMode mode : {TZeroFillMode::zfAppend, TZeroFillMode::zfPrepend}) {
        TFID fid = ramp(1024);
        const TFID before = fid;
        TFIDZeroFill fill;
        // 1024 + 64512 = 65536, exactly the longest record allowed; one point more is refused.
        fill.setPoints(64512);
        fill.zeroFillMode = mode;
        ASSERT_EQ(fill.Process(fid), 0);
        ASSERT_EQ(fid.AL(), 65536u);
        // first is where the old points begin in the result and zeros is where the filling begins.
        // Appending gives 0 and 1024, prepending gives 64512 and 0, so the two ranges together
        // cover the whole record in both modes.
        const std::size_t first = mode == TZeroFillMode::zfAppend ? 0 : 64512;
        const std::size_t zeros = mode == TZeroFillMode::zfAppend ? 1024 : 0;
        for (const auto* channel : {&fid.real, &fid.imag, &fid.abs}) {
            const std::vector<double>& s = channel->sig;
            const auto begin = s.begin() + static_cast<std::ptrdiff_t>(zeros);
            EXPECT_THAT(std::vector<double>(begin, begin + 64512), Each(0.0));
        }
        for (std::size_t i = 0; i < 1024; ++i) {
            EXPECT_EQ(fid.real.sig[first + i], before.real.sig[i]);
            EXPECT_EQ(fid.imag.sig[first + i], before.imag.sig[i]);
            EXPECT_EQ(fid.abs.sig[first + i], before.abs.sig[i]);
        }
    }
}

TEST(ProcessZeroFill, PrependingMovesThePointsUp) {
    TFID fid = record({1, 2, 3}, {4, 5, 6});
    fid.abs.sig = {7, 8, 9}; // moved as they are, not recomputed
    TFIDZeroFill fill;
    fill.zeroFillMode = TZeroFillMode::zfPrepend;
    fill.setPoints(2);
    EXPECT_EQ(fill.Process(fid), 0);
    EXPECT_THAT(fid.real.sig, ElementsAre(0, 0, 1, 2, 3));
    EXPECT_THAT(fid.imag.sig, ElementsAre(0, 0, 4, 5, 6));
    EXPECT_THAT(fid.abs.sig, ElementsAre(0, 0, 7, 8, 9));

    TFID same = record({1, 2, 3}, {4, 5, 6});
    // Prepending nothing is a valid request and must leave the record alone, including its first
    // point.
    fill.setPoints(0);
    EXPECT_EQ(fill.Process(same), 0);
    expectSameData(same, record({1, 2, 3}, {4, 5, 6}));
}

// The set takes record 0's length, and a failure once seen keeps the set form failing.
TEST(ProcessZeroFill, SetFormFollowsRecordZeroAndKeepsAFailure) {
    // Record 1 would grow to 65537 points and is refused, while records 0 and 2 grow from 4 to 6.
    TFID_2D set = setOf({4, 65535, 4});
    TFIDZeroFill fill;
    fill.setPoints(2);
    EXPECT_EQ(fill.Process(set), 1);
    EXPECT_EQ(fill.errorMessage, "Zero-filling: Too many points.");
    // The set takes the length 6 from record 0 in spite of the failure, and the refused record
    // ends at 6 points as well. The failure is reported, but the set is not left as it was.
    EXPECT_EQ(set.al(), 6u);
    for (const TFID& fid : set.FID)
        EXPECT_EQ(fid.AL(), 6u);
    // Record 2 comes after the refused one, so its two appended zeros show that processing went
    // on.
    EXPECT_THAT(set.FID[2].real.sig, ElementsAre(30, 31, 32, 33, 0, 0));

    TFID_2D good = setOf({4, 4});
    // Both records here are within the limit and are filled to 6 points, yet the result is 1
    // because this element failed before. A caller that wants a correct result for a new set needs
    // a fresh element, as the next lines use.
    EXPECT_EQ(fill.Process(good), 1);
    EXPECT_EQ(good.al(), 6u);
    TFIDZeroFill fresh;
    fresh.setPoints(2);
    TFID_2D other = setOf({4, 4});
    EXPECT_EQ(fresh.Process(other), 0);
    EXPECT_EQ(other.al(), 6u);
}

// ------------------------------------------------------------------------------ extrapolate

TEST(ProcessExtrapolate, AppendsTheMeanOfTheLastPoints) {
    struct Case {
        std::uint32_t add;
        std::uint32_t average;
        std::vector<double> re;
        std::vector<double> im;
    };
    // The last two points, 3 + 4i's neighbours aside, average to (3 + 5) / 2 = 4 and (-2 + 4) / 2
    // = 1; all four give 11 / 4 = 2.75 and 4 / 4 = 1. Averaging over 0 points appends zeros rather
    // than dividing by 0, and adding 0 points leaves the record as it is.
    const std::vector<Case> cases = {
        {3, 2, {1, 2, 3, 5, 4, 4, 4}, {0, 2, -2, 4, 1, 1, 1}},
        {1, 4, {1, 2, 3, 5, 2.75}, {0, 2, -2, 4, 1}},
        {2, 0, {1, 2, 3, 5, 0, 0}, {0, 2, -2, 4, 0, 0}},
        {0, 3, {1, 2, 3, 5}, {0, 2, -2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.add) + " by " + std::to_string(c.average));
        TFID fid = record({1, 2, 3, 5}, {0, 2, -2, 4});
        TFIDExtrapolate e;
        e.setAddPoints(c.add);
        e.setAveragePoints(c.average);
        EXPECT_EQ(e.Process(fid), 0);
        EXPECT_THAT(fid.real.sig, ElementsAreArray(c.re));
        EXPECT_THAT(fid.imag.sig, ElementsAreArray(c.im));
        // The new magnitudes must come from the averaged real and imaginary values; averaging the
        // old magnitudes would give a different number.
        EXPECT_EQ(fid.abs.sig, record(c.re, c.im).abs.sig);
    }
}

TEST(ProcessExtrapolate, ToExactlyTheLongestRecord) {
    TFID fid = ramp(4);
    TFIDExtrapolate e;
    // 4 + 65532 = 65536, the longest record allowed, where 65533 is refused. Averaging over a
    // single point repeats the last one, 4.
    e.setAddPoints(65532);
    e.setAveragePoints(1);
    EXPECT_EQ(e.Process(fid), 0);
    EXPECT_EQ(fid.AL(), 65536u);
    EXPECT_EQ(fid.real.sig.back(), 4);
}

// ----------------------------------------------------------------------------- DC offset cut

TEST(ProcessDcOffsetCut, SubtractsTheMeanOfTheLastPoints) {
    struct Case {
        std::uint32_t points;
        double mRe;
        double mIm;
    };
    // Over all four points the means are 11 / 4 = 2.75 and 4 / 4 = 1; over the last two they are 4
    // and 1. With 0 points nothing is subtracted, and no division by 0 takes place.
    for (const Case& c : {Case{4, 2.75, 1}, Case{2, 4, 1}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.points);
        TFID fid = record({1, 2, 3, 5}, {0, 2, -2, 4});
        TFIDdcOffsetCut cut;
        cut.setPoints(c.points);
        EXPECT_EQ(cut.Process(fid), 0);
        // The mean is taken from the last points but subtracted from the whole record. The sums
        // are exact in binary, so equality can be demanded, and the magnitudes must be rebuilt
        // from the shifted values.
        const std::vector<double> re = {1 - c.mRe, 2 - c.mRe, 3 - c.mRe, 5 - c.mRe};
        const std::vector<double> im = {0 - c.mIm, 2 - c.mIm, -2 - c.mIm, 4 - c.mIm};
        EXPECT_EQ(fid.real.sig, re);
        EXPECT_EQ(fid.imag.sig, im);
        EXPECT_EQ(fid.abs.sig, record(re, im).abs.sig);
    }
}

// ------------------------------------------------------------------------ linear baseline

TEST(ProcessLinearBaseline, SubtractsTheLineBetweenTheEndPointsOnly) {
    TFID fid = record({10, 10, 10, 10, 10, 10}, {0, 0, 0, 0, 0, 0});
    fid.abs.sig = {-1, -1, -1, -1, -1, -1}; // shows which magnitudes were recomputed
    TFIDlinearBaselineCorrection b;
    // Between points 2 and 4 the real line rises by 1 per point, giving 1, 2, 3, and the imaginary
    // line falls by 0.5, giving 0.5, 0, -0.5. Subtracted from 10 and 0 this leaves 9, 8, 7 and
    // -0.5, 0, 0.5. Both end points are included.
    b.setInitialPoint(2, 1, 0.5F);
    b.setFinalPoint(4, 3, -0.5F);
    EXPECT_EQ(b.x1(), 2);
    EXPECT_EQ(b.x2(), 4);
    EXPECT_EQ(b.y1Re(), 1);
    EXPECT_EQ(b.y1Im(), 0.5F);
    EXPECT_EQ(b.y2Re(), 3);
    EXPECT_EQ(b.y2Im(), -0.5F);
    EXPECT_EQ(b.Process(fid), 0);
    EXPECT_THAT(fid.real.sig, ElementsAre(10, 10, 9, 8, 7, 10));
    EXPECT_THAT(fid.imag.sig, ElementsAre(0, 0, -0.5, 0, 0.5, 0));
    EXPECT_THAT(fid.abs.sig, ElementsAre(-1, -1, std::sqrt(81.25), 8, std::sqrt(49.25), -1));
}

TEST(ProcessLinearBaseline, SlopeIsHeldInSinglePrecision) {
    TFID fid(4);
    TFIDlinearBaselineCorrection b;
    b.setInitialPoint(0, 0, 0);
    b.setFinalPoint(3, 1, 0);
    EXPECT_EQ(b.Process(fid), 0);
    // The slope is formed as a float and then widened, so it is slightly more than one third and
    // the last point is not exactly -1. Computing it in double would change results in the last
    // digits.
    const double slope = static_cast<double>(1.0F / 3.0F);
    // Makes sure the two precisions really differ here; otherwise the check below could not tell
    // them apart.
    EXPECT_NE(slope, 1.0 / 3.0);
    EXPECT_THAT(fid.real.sig, ElementsAre(0, -slope, -2 * slope, -3 * slope));
}

TEST(ProcessLinearBaseline, WholeRecordEndToEnd) {
    TFID fid = ramp(5);
    TFIDlinearBaselineCorrection b;
    // The line passes through the ramp's first and last points, real 1 to 5 and imaginary -0.5 to
    // -2.5, so its slopes are 1 and -0.5 and each point cancels exactly, including both ends.
    b.setInitialPoint(0, 1, -0.5F);
    b.setFinalPoint(4, 5, -2.5F);
    EXPECT_EQ(b.Process(fid), 0);
    EXPECT_THAT(fid.real.sig, Each(0.0));
    EXPECT_THAT(fid.imag.sig, Each(0.0));
    EXPECT_THAT(fid.abs.sig, Each(0.0));
}

// ------------------------------------------------------------------------------ apodization

TEST(ProcessApodization, WindowsFollowTheirFormulas) {
    // A tolerance of 0 at point 0 demands the exact factor 1; for the sinc this means the 0 / 0 at
    // the origin has to be handled apart.
    struct Case {
        TapodizationType type;
        std::uint32_t point;
        double factor; // worked out apart from the program
        double tolerance;
    };
    // With DW = 100 us and W = 1000 Hz, point i is at i * dt * W = i / 10.
    const std::vector<Case> cases = {
        {TapodizationType::Gaussian, 0, 1, 0},
        {TapodizationType::Gaussian, 5, 0.41068552637370076, 1e-14},   // exp(-3.55971 / 4)
        {TapodizationType::Gaussian, 10, 0.028447073169319808, 1e-15}, // exp(-3.55971)
        {TapodizationType::Lorenzian, 0, 1, 0},
        {TapodizationType::Lorenzian, 5, 0.20787964428475766, 1e-14},
        // exp(-3.141592), not exp(-pi) = 0.0432139182637...
        {TapodizationType::Lorenzian, 10, 0.043213946507957374, 1e-15},
        {TapodizationType::Sinc, 0, 1, 0},
        {TapodizationType::Sinc, 5, 0.6366199048125578, 1e-14},
        // sin(3.141592) / 3.141592; with full pi it would be about 4e-17
        {TapodizationType::Sinc, 10, 2.0804413592733934e-07, 1e-13},
        {TapodizationType::Sinc, 15, -0.21220663493742858, 1e-14},
    };
    for (const Case& c : cases) {
        // Type and point are packed into one number for the trace, type times 100 plus the point;
        // the points stay below 100, so the two can be read apart.
        SCOPED_TRACE(static_cast<int>(c.type) * 100 + static_cast<int>(c.point));
        // Every point is 2 - i, so the real channel shows twice the window, the imaginary its
        // negative and the magnitude sqrt(5) times its absolute value. The sinc is negative at
        // point 15, hence the fabs.
        TFID fid = record(std::vector<double>(16, 2), std::vector<double>(16, -1));
        fid.setDW(100);
        TFIDApodization a;
        a.setApType(c.type);
        a.setWidth(1000);
        EXPECT_EQ(a.Process(fid), 0);
        EXPECT_NEAR(fid.real.sig[c.point], 2 * c.factor, 2 * c.tolerance);
        EXPECT_NEAR(fid.imag.sig[c.point], -c.factor, c.tolerance);
        EXPECT_NEAR(fid.abs.sig[c.point], std::sqrt(5.0) * std::fabs(c.factor), 3 * c.tolerance);
    }
}

// sin(offset + (pi - offset) t / tmax)^power over the record, t / tmax = i / (AL - 1): the same
// for any dwell time (a transposed record's may not be known) and for any width in Hz.
TEST(ProcessApodization, SineBellsFollowTheirFormula) {
    // The cases include a dwell time of 0, a single-point record and a length that is not small,
    // so that neither the time scale nor the length can enter the window except through i / (AL -
    // 1).
    struct Case {
        TapodizationType type;
        float offsetDeg;
        std::uint32_t al;
        float dw;
    };
    const std::vector<Case> cases = {
        {TapodizationType::SineBell, 0, 9, 100},
        {TapodizationType::SineBell, 90, 9, 0},
        {TapodizationType::SineBell, 30, 128, 181.87F},
        {TapodizationType::SquaredSineBell, 0, 9, 1},
        {TapodizationType::SquaredSineBell, 45, 16, 0},
        {TapodizationType::SineBell, 60, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " offset " +
                     std::to_string(c.offsetDeg) + " AL " + std::to_string(c.al));
        TFID fid = record(std::vector<double>(c.al, 2), std::vector<double>(c.al, -1));
        fid.setDW(c.dw);
        TFIDApodization a;
        a.setApType(c.type);
        // The width setter takes the offset in degrees for these types.
        a.setWidth(c.offsetDeg);
        ASSERT_EQ(a.Process(fid), 0);
        const double power = c.type == TapodizationType::SineBell ? 1 : 2;
        const double phi = c.offsetDeg * pi / 180;
        for (std::uint32_t i = 0; i < c.al; ++i) {
            // A one-point record has AL - 1 = 0, so t is set to 0 and the window is just the sine
            // of the offset: about 0.866 for the 60-degree case.
            const double t = c.al > 1 ? static_cast<double>(i) / (c.al - 1) : 0;
            // With offset 0 and 9 points, point 4 has t = 0.5 and the window is sin(pi / 2) = 1,
            // the top of the bell. With offset 90 the top is at point 0 and the window falls from
            // there.
            const double w = std::pow(std::sin(phi + (pi - phi) * t), power);
            EXPECT_NEAR(fid.real.sig[i], 2 * w, 1e-14) << i;
            EXPECT_NEAR(fid.imag.sig[i], -w, 1e-14) << i;
            EXPECT_NEAR(fid.abs.sig[i], std::sqrt(5.0) * w, 1e-14) << i;
        }
        // The bell's end is 0; a cosine bell starts at 1 and a pure one at 0.
        if (c.al > 1) {
            // The sine of pi in double precision is about 1e-16 rather than 0, so this needs a
            // tolerance. A single point is the start of the bell and not its end, which is why it
            // is left out.
            EXPECT_NEAR(fid.real.sig[c.al - 1], 0, 1e-15);
        }
        if (c.offsetDeg == 90) {
            EXPECT_EQ(fid.real.sig[0], 2);
        }
        if (c.offsetDeg == 0) {
            EXPECT_EQ(fid.real.sig[0], 0);
        }
    }
}

// The Gaussian's spectrum is W Hz wide at half height: in time that is a decay to one half at
// t = 2 ln 2 / (pi W).
TEST(ProcessApodization, GaussianHalvesWhereItsSpectralWidthSays) {
    const double w = 2 * std::log(2.0) / pi; // W such that t = 1 s gives one half
    TFID fid = record({1, 1}, {0, 0});
    // The dwell time is in microseconds, so 1e6 puts point 1 at exactly t = 1 s.
    fid.setDW(1e6F);
    TFIDApodization a;
    a.setWidth(static_cast<float>(w));
    EXPECT_EQ(a.Process(fid), 0);
    // W is about 0.4413 Hz, and 3.55971 * W^2 is about 0.6931, which is ln 2. The tolerance covers
    // the rounding of W to float and of the window's constant.
    EXPECT_NEAR(fid.real.sig[1], 0.5, 1e-6);
}

TEST(ProcessApodization, WidthZeroLeavesTheDataAsItIs) {
    // The sine bells are left out on purpose: their width is an offset, and 0 there means a full
    // bell that does change the data.
    for (TapodizationType type :
         {TapodizationType::Gaussian, TapodizationType::Lorenzian, TapodizationType::Sinc}) {
        // Width 0 and dwell time 0 each make the window's argument 0 at every point, so the sinc
        // in particular must not divide by it.
        for (float dw : {100.0F, 0.0F}) {
            SCOPED_TRACE(static_cast<int>(type));
            TFID fid = ramp(8);
            fid.setDW(dw);
            const TFID before = fid;
            TFIDApodization a;
            a.setApType(type);
            a.setWidth(0);
            EXPECT_EQ(a.Process(fid), 0);
            EXPECT_FALSE(a.error);
            expectSameData(fid, before);
        }
    }
}

// ------------------------------------------------------------------------------------ phase

TEST(ProcessPhase, FirstOrderAboutPointZeroTurnsEachPointByItsShare) {
    TFID fid = record(std::vector<double>(8, 1));
    fid.abs.sig.assign(8, 7); // the magnitude channel is left alone
    TFIDPhase1 p;
    p.setAngle(90);
    EXPECT_EQ(p.Process(fid), 0);
    for (std::size_t i = 0; i < 8; ++i) {
        // Each point turns by -angle * i / AL degrees: point 0 stays, and point 4 of 8 turns by
        // -45 degrees. The divisor is the length 8 and not 7, so the last point does not reach the
        // full angle.
        const double theta = -90.0 * static_cast<double>(i) / 8 * pi / 180;
        EXPECT_NEAR(fid.real.sig[i], std::cos(theta), 1e-12) << i;
        EXPECT_NEAR(fid.imag.sig[i], std::sin(theta), 1e-12) << i;
    }
    EXPECT_THAT(fid.abs.sig, Each(7.0));
    // phase0 records zero-order rotation, so a first-order step must not add to it.
    EXPECT_EQ(fid.phase0, 0);
}

TEST(ProcessPhase, FirstOrderLeavesThePivotPoint) {
    TFID fid = record({1, 1, 1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    fid.pivot = 3;
    TFIDPhase1 p;
    p.setAngle(-60);
    EXPECT_EQ(p.Process(fid), 0);
    for (std::size_t i = 0; i < 6; ++i) {
        // The share is (pivot - i) / AL, so the sign changes across the pivot: point 0 turns by
        // -60 * 3 / 6 = -30 degrees and point 5 by +20. The values follow from multiplying 1 +
        // 0.5i by cos + i sin.
        const double theta = (-60.0 * (3.0 - static_cast<double>(i)) / 6) * pi / 180;
        EXPECT_NEAR(fid.real.sig[i], std::cos(theta) - 0.5 * std::sin(theta), 1e-12) << i;
        EXPECT_NEAR(fid.imag.sig[i], 0.5 * std::cos(theta) + std::sin(theta), 1e-12) << i;
    }
    EXPECT_NEAR(fid.real.sig[3], 1, 1e-15);
    EXPECT_NEAR(fid.imag.sig[3], 0.5, 1e-15);
    // The share divides by the length, so an empty record is a case of its own; it succeeds with
    // nothing to turn.
    TFID empty(0);
    EXPECT_EQ(p.Process(empty), 0);
}

TEST(ProcessPhase, ZeroOrderRotatesAndClearsTheFailureFlag) {
    TFID_2D set = setOf({2, 2});
    TFIDPhase0 p;
    p.setAngle(90);
    // The failure state is planted by hand to show that the set form resets both the flag and the
    // message before it reports.
    p.error = true;
    p.errorMessage = "from before";
    EXPECT_EQ(p.Process(set), 0);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.errorMessage, "");
    for (const TFID& fid : set.FID)
        EXPECT_EQ(fid.phase0, 90);
    EXPECT_NEAR(set.FID[0].real.sig[0], 5, 1e-12); // 10 - 5i turned by 90 degrees is 5 + 10i
    EXPECT_NEAR(set.FID[0].imag.sig[0], 10, 1e-12);
}

TEST(ProcessPhase, PivotGoesToEveryRecordAndTheSet) {
    TFID_2D set = setOf({4, 4, 4});
    TPivot p;
    // The set keeps a pivot of its own beside those of its records, and all of them have to agree
    // after the step.
    p.setPoint(3);
    EXPECT_EQ(p.Process(set), 0);
    EXPECT_EQ(set.pivot, 3u);
    for (const TFID& fid : set.FID)
        EXPECT_EQ(fid.pivot, 3u);
    TFID fid(2);
    p.setPoint(maxU32); // no check: the pivot need not be inside the record
    EXPECT_EQ(p.Process(fid), 0);
    EXPECT_EQ(fid.pivot, maxU32);
}

// ---------------------------------------------------------------------------------- scalars

TEST(ProcessScalar, MultiplyAndDivideUseTheWidenedValue) {
    TFID product = record({1, -2}, {3, 0});
    TFIDMultiplyScalar m;
    m.setScalar(0.1F);
    EXPECT_EQ(m.Process(product), 0);
    // The float 0.1 widened to double is about 0.10000000149, and the data are scaled by that
    // value. Using the double 0.1 in the expectations would make these exact comparisons fail.
    const double a = static_cast<double>(0.1F);
    EXPECT_THAT(product.real.sig, ElementsAre(a, -2 * a));
    EXPECT_THAT(product.imag.sig, ElementsAre(3 * a, 0));
    EXPECT_EQ(product.abs.sig, record({a, -2 * a}, {3 * a, 0}).abs.sig);

    TFID quotient = record({1, -2}, {3, 0});
    TFIDDivideScalar d;
    d.setScalar(0.1F);
    EXPECT_EQ(d.Process(quotient), 0);
    // Expected values are true quotients compared exactly. Multiplying by a rounded reciprocal
    // instead could differ in the last bit, for example at 3 / a.
    EXPECT_THAT(quotient.real.sig, ElementsAre(1 / a, -2 / a));
    EXPECT_THAT(quotient.imag.sig, ElementsAre(3 / a, 0));
    EXPECT_EQ(quotient.abs.sig, record({1 / a, -2 / a}, {3 / a, 0}).abs.sig);
}

// ---------------------------------------------------------------------------------- Laplace

TEST(ProcessLaplace, DampingTakesTheLengthBeforeTheZeroFill) {
    // exp(a k / N) damped by exp(-a k / N) is a constant, whose scaled transform is one point.
    for (std::uint32_t n : {8u, 6u}) {
        SCOPED_TRACE(n);
        TFID fid(n);
        for (std::uint32_t k = 0; k < n; ++k)
            fid.real.sig[k] = std::exp(2.5 * k / n);
        fid.updateAbs();
        TFIDLT lt;
        lt.setA(2.5F);
        EXPECT_EQ(lt.Process(fid), 0);
        // The damped data should equal n ones, so the plain transform of n ones is the reference.
        // It goes through the same padding to 8 points, which keeps the comparison fair for n = 6.
        TFID expected = record(std::vector<double>(n, 1));
        TFIDFFT fft;
        fft.Process(expected);
        ASSERT_EQ(fid.AL(), 8u);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_NEAR(fid.real.sig[k], expected.real.sig[k], 1e-12) << k;
            EXPECT_NEAR(fid.imag.sig[k], expected.imag.sig[k], 1e-12) << k;
            EXPECT_NEAR(fid.abs.sig[k], expected.abs.sig[k], 1e-12) << k;
        }
        EXPECT_EQ(fid.domain, TDomain::dmFrequency);
        EXPECT_FALSE(lt.warning); // the transform's zero fill is not the element's remark
        EXPECT_EQ(lt.caption(), "Laplace transform: a=2.5");
    }
}

TEST(ProcessLaplace, InverseUndoesTheForward) {
    TFID fid(8);
    for (std::uint32_t k = 0; k < 8; ++k) {
        fid.real.sig[k] = std::cos(0.4 * k) + 0.25 * k;
        fid.imag.sig[k] = std::sin(0.9 * k);
    }
    fid.updateAbs();
    const TFID original = fid;
    TFIDLT lt;
    TFIDILT ilt;
    // The forward step damps by exp(-a k / N) and the inverse grows by exp(a k / N), so they
    // cancel only with the same a and the same N. The length 8 is a power of two, so no padding
    // changes N between the steps.
    lt.setA(1.5F);
    ilt.setA(1.5F);
    EXPECT_EQ(lt.Process(fid), 0);
    EXPECT_EQ(ilt.Process(fid), 0);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(fid.real.sig[k], original.real.sig[k], 1e-12) << k;
        EXPECT_NEAR(fid.imag.sig[k], original.imag.sig[k], 1e-12) << k;
        EXPECT_NEAR(fid.abs.sig[k], original.abs.sig[k], 1e-12) << k;
    }
    // The domain has to come back as well, since the forward step marks the record as frequency
    // data.
    EXPECT_EQ(fid.domain, TDomain::dmTime);
}

TEST(ProcessLaplace, InverseGrowthTakesTheLengthAfterTheZeroFill) {
    TFID fid = ramp(6);
    TFID expected = fid;
    TFIDInverseFFT ifft;
    ifft.Process(expected);
    TFIDILT ilt;
    ilt.setA(-0.75F);
    EXPECT_EQ(ilt.Process(fid), 0);
    EXPECT_FALSE(ilt.warning);
    ASSERT_EQ(fid.AL(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        // The growth runs over the padded length 8, so point 6 is scaled by exp(-0.5625); the
        // original length 6 would give exp(-0.75). A negative parameter is accepted and turns the
        // growth into decay. The factor is positive, so it scales the magnitudes directly.
        const double f = std::exp(-0.75 * static_cast<double>(k) / 8);
        EXPECT_NEAR(fid.real.sig[k], expected.real.sig[k] * f, 1e-12) << k;
        EXPECT_NEAR(fid.imag.sig[k], expected.imag.sig[k] * f, 1e-12) << k;
        EXPECT_NEAR(fid.abs.sig[k], expected.abs.sig[k] * f, 1e-12) << k;
    }
}

TEST(ProcessLaplace, SetFormStartsWithTheFlagClear) {
    TFID_2D set = setOf({8, 8});
    TFIDLT lt;
    // The flag is planted so that a stale failure would show up in the result or the flag. The
    // inverse below runs on the set the forward step has just transformed.
    lt.error = true;
    EXPECT_EQ(lt.Process(set), 0);
    EXPECT_FALSE(lt.error);
    TFIDILT ilt;
    ilt.error = true;
    EXPECT_EQ(ilt.Process(set), 0);
    EXPECT_FALSE(ilt.error);
}

// ------------------------------------------------------------------------------ set forms

// Record 1 is shorter than the others, so it alone is refused.
TEST(ProcessSetForms, AllAnyGoesOnAfterAFailure) {
    TFID_2D set = setOf({4, 2, 4});
    const TFID_2D before = set;
    TFIDdcOffsetCut cut;
    // Three points are asked for, so the record of 2 is refused and the records of 4 pass. The
    // last three of 10 to 13 average 12, and those of 30 to 33 average 32, so both good records
    // end as -2, -1, 0, 1.
    cut.setPoints(3);
    EXPECT_EQ(cut.Process(set), 1);
    EXPECT_TRUE(cut.error);
    EXPECT_EQ(cut.errorMessage, "DC offset cut: Too many points.");
    expectSameData(set.FID[1], before.FID[1]);
    EXPECT_THAT(set.FID[0].real.sig, ElementsAre(-2, -1, 0, 1));
    EXPECT_THAT(set.FID[2].real.sig, ElementsAre(-2, -1, 0, 1));
    EXPECT_EQ(set.al(), 4u);

    TFID_2D good = setOf({4, 4});
    // The return value speaks for this run alone, while the flag still holds the earlier failure.
    // Code that reuses such an element has to go by the result; the zero fill differs, as its old
    // failure also makes the result 1.
    EXPECT_EQ(cut.Process(good), 0);
    EXPECT_TRUE(cut.error); // only the cut and Laplace set forms clear it
}

TEST(ProcessSetForms, AllThenLengthReportsAnyFailureWhereverItIs) {
    struct Case {
        std::vector<std::uint32_t> lengths;
        std::size_t refused;
    };
    // The refused record is placed in the middle, last and first, because a result taken from one
    // fixed record or from the last one processed would miss some of these.
    for (const Case& c : {Case{{4, 2, 4}, 1}, Case{{4, 4, 2}, 2}, Case{{2, 4, 4}, 0}}) {
        SCOPED_TRACE(c.refused);
        TFID_2D set = setOf(c.lengths);
        const TFID_2D before = set;
        // The set's length is that of record 0, so it is 2 in the third case. On failure it must
        // stay as it was, although the records of 4 points have already been cut to 1.
        const std::uint32_t setLength = set.al();
        TFIDCutHead cut;
        cut.setPoints(3);
        EXPECT_EQ(cut.Process(set), 1);
        EXPECT_TRUE(cut.error);
        EXPECT_EQ(cut.errorMessage, "Cut-head: You are trying to cut more points than possible.");
        EXPECT_EQ(set.al(), setLength);
        // Cutting 3 of 4 points leaves just old point 3, which is how the records that succeeded
        // are recognised.
        for (std::size_t r = 0; r < set.FID.size(); ++r) {
            if (r == c.refused)
                expectSameData(set.FID[r], before.FID[r]);
            else
                EXPECT_THAT(set.FID[r].real.sig, ElementsAre(before.FID[r].real.sig[3]));
        }
    }
}

TEST(ProcessSetForms, AllThenLengthClearsTheFlagAndMessageFirst) {
    TFID_2D set = setOf({4, 4});
    TFIDCutTail cut;
    // State from an earlier run is imitated by hand; the cut of 1 point then succeeds, and neither
    // the flag nor the message may survive.
    cut.error = true;
    cut.errorMessage = "from before";
    cut.setPoints(1);
    EXPECT_EQ(cut.Process(set), 0);
    EXPECT_FALSE(cut.error);
    EXPECT_EQ(cut.errorMessage, "");
    EXPECT_EQ(set.al(), 3u);
}

TEST(ProcessSetForms, StopAtFirstLeavesTheRestAlone) {
    TFID_2D set = setOf({4, 2, 4});
    const TFID_2D before = set;
    TFIDExtrapolate e;
    e.setAveragePoints(3);
    e.setAddPoints(1);
    // Record 1 has 2 points and cannot give an average of 3, so the run ends there. Record 0 has
    // already grown to 5 points and is not restored, record 2 stays at 4 although it would have
    // passed, and the set's length is not updated.
    EXPECT_EQ(e.Process(set), 1);
    EXPECT_EQ(e.errorMessage, "Extrapolate: Too many averaging points.");
    EXPECT_EQ(set.FID[0].AL(), 5u);
    expectSameData(set.FID[1], before.FID[1]);
    expectSameData(set.FID[2], before.FID[2]);
    EXPECT_EQ(set.al(), 4u);

    TFID_2D good = setOf({4, 4});
    // The earlier failure does not carry over into this result. The last three points of record 1
    // are 21, 22 and 23, so the appended value is 22, and the set's length now follows to 5.
    EXPECT_EQ(e.Process(good), 0);
    EXPECT_EQ(good.al(), 5u);
    EXPECT_THAT(good.FID[1].real.sig, ElementsAre(20, 21, 22, 23, 22));
}

TEST(ProcessSetForms, AllIgnoreAlwaysSucceeds) {
    // The empty record in the middle has no points to turn, and the phase steps must pass over it
    // without reporting a failure.
    TFID_2D set = setOf({4, 0, 4});
    TFIDPhase1 p1;
    p1.setAngle(30);
    EXPECT_EQ(p1.Process(set), 0);
    TFIDPhase0 p0;
    p0.setAngle(30);
    EXPECT_EQ(p0.Process(set), 0);
}

} // namespace
} // namespace znmr::test
