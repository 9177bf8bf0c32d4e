// The Fourier transforms of records and sets against a direct evaluation of the sums, and their
// conventions: positive exponent forward, halves exchanged, no scaling, automatic zero fill,
// the domain flag; the damped transforms; the transforms along the records of a set; threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/fft_core.h"
#include "data/fid.h"

namespace znmr::test {
namespace {

using Signal = std::vector<std::complex<double>>;

constexpr double relativeTolerance = 1e-12;

// X[k] = sum_j x[j] e^{sign 2 pi i kj/n}, summed in extended precision with the angles reduced
// exactly (kj mod n), so that its own error is far below the tolerance of the comparisons.
Signal directDFT(const Signal& x, int sign) {
    const std::size_t n = x.size();
    const long double step = 2 * 3.141592653589793238462643383279502884L / n;
    // Plain arrays: the debug build runs this sum in a few seconds rather than many.
    std::vector<long double> cs(n), sn(n), xr(n), xi(n);
    for (std::size_t j = 0; j < n; ++j) {
        cs[j] = std::cos(step * j);
        sn[j] = sign * std::sin(step * j);
        xr[j] = x[j].real();
        xi[j] = x[j].imag();
    }
    const long double* c = cs.data();
    const long double* s = sn.data();
    const long double* a = xr.data();
    const long double* b = xi.data();
    Signal out(n);
    for (std::size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        std::size_t t = 0; // k * j mod n
        for (std::size_t j = 0; j < n; ++j) {
            re += a[j] * c[t] - b[j] * s[t];
            im += a[j] * s[t] + b[j] * c[t];
            t += k;
            if (t >= n)
                t -= n;
        }
        out[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
    return out;
}

// out[m] = x[(m + n/2) mod n]; its own inverse for even n.
Signal exchangeHalves(const Signal& x) {
    Signal out(x.size());
    for (std::size_t m = 0; m < x.size(); ++m)
        out[m] = x[(m + x.size() / 2) % x.size()];
    return out;
}

Signal zeroPadded(Signal x, std::size_t n) {
    x.resize(n);
    return x;
}

std::size_t powerOfTwoAbove(std::size_t al) {
    std::size_t n = 1;
    while (n < al)
        n *= 2;
    return n;
}

// The spectrum layout: forward transform then halves exchanged; inverse the other way round.
Signal expectedForward(const Signal& x) {
    return exchangeHalves(directDFT(zeroPadded(x, powerOfTwoAbove(x.size())), +1));
}
Signal expectedInverse(const Signal& x) {
    return directDFT(exchangeHalves(zeroPadded(x, powerOfTwoAbove(x.size()))), -1);
}

Signal randomSignal(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    Signal x(n);
    for (auto& v : x)
        v = {value(gen), value(gen)};
    return x;
}

// A record holding x, with a magnitude channel that is deliberately wrong, so that a transform
// that forgets to recompute it is caught.
TFID record(const Signal& x) {
    TFID fid(static_cast<std::uint32_t>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        fid.real.sig[i] = x[i].real();
        fid.imag.sig[i] = x[i].imag();
        fid.abs.sig[i] = -1;
    }
    return fid;
}

double largestMagnitude(const Signal& x) {
    double m = 0;
    for (const auto& v : x)
        m = std::max(m, std::abs(v));
    return m;
}

// The record holds `expected` in all three channels, to within the tolerance of the largest
// expected value.
void expectRecord(const TFID& fid, const Signal& expected) {
    ASSERT_EQ(fid.AL(), expected.size());
    ASSERT_EQ(fid.real.sig.size(), expected.size());
    ASSERT_EQ(fid.imag.sig.size(), expected.size());
    ASSERT_EQ(fid.abs.sig.size(), expected.size());
    const double tolerance = relativeTolerance * std::max(1.0, largestMagnitude(expected));
    int reported = 0;
    for (std::size_t i = 0; i < expected.size() && reported < 5; ++i) {
        const bool ok = std::fabs(fid.real.sig[i] - expected[i].real()) <= tolerance &&
                        std::fabs(fid.imag.sig[i] - expected[i].imag()) <= tolerance &&
                        std::fabs(fid.abs.sig[i] - std::abs(expected[i])) <= tolerance;
        if (!ok) {
            ++reported;
            ADD_FAILURE() << "point " << i << ": got (" << fid.real.sig[i] << ", "
                          << fid.imag.sig[i] << ", abs " << fid.abs.sig[i] << "), expected "
                          << expected[i] << " abs " << std::abs(expected[i]);
        }
    }
}

void expectSameData(const TFID& a, const TFID& b) {
    EXPECT_EQ(a.AL(), b.AL());
    EXPECT_EQ(a.real.sig, b.real.sig);
    EXPECT_EQ(a.imag.sig, b.imag.sig);
    EXPECT_EQ(a.abs.sig, b.abs.sig);
    EXPECT_EQ(a.domain, b.domain);
}

// Sets the threads of the set transforms for one test and puts the default back.
class TransformThreads {
public:
    explicit TransformThreads(unsigned n) { setTransformThreads(n); }
    ~TransformThreads() { setTransformThreads(0); }
    TransformThreads(const TransformThreads&) = delete;
    TransformThreads& operator=(const TransformThreads&) = delete;
};

// A set of `records` records of `al` random points, each record different.
TFID_2D randomSet(std::uint32_t records, std::uint32_t al, unsigned seed) {
    TFID_2D set(1, al);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        const Signal x = randomSignal(al, seed + r);
        for (std::uint32_t i = 0; i < al; ++i) {
            set.FID[r].real.sig[i] = x[i].real();
            set.FID[r].imag.sig[i] = x[i].imag();
        }
        set.FID[r].updateAbs();
    }
    return set;
}

// Column k of the set, along its records.
Signal column(const TFID_2D& set, std::size_t k) {
    Signal x(set.FID.size());
    for (std::size_t r = 0; r < x.size(); ++r)
        x[r] = {set.FID[r].real.sig[k], set.FID[r].imag.sig[k]};
    return x;
}

// ------------------------------------------------------------------------------ the core

TEST(FFTCore, TransformLengthIsThePowerOfTwoNotBelowTheLength) {
    const struct {
        std::uint32_t al, n;
    } cases[] = {
        {0, 1},       {1, 1},       {2, 2},         {3, 4},          {1000, 1024},
        {1024, 1024}, {1025, 2048}, {65536, 65536}, {65537, 131072}, {0x80000000u, 0x80000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(transformLength(c.al), c.n) << c.al;
    EXPECT_THROW(transformLength(0x80000001u), std::length_error);
}

TEST(FFTCore, PlainTransformOfAnyLengthMatchesTheSum) {
    for (const std::size_t n : {1, 2, 3, 5, 9, 12, 100, 1000}) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::to_string(n) + (forward ? " forward" : " inverse"));
            const Signal x = randomSignal(n, static_cast<unsigned>(n));
            std::vector<double> re(n), im(n);
            for (std::size_t i = 0; i < n; ++i) {
                re[i] = x[i].real();
                im[i] = x[i].imag();
            }
            fftInPlace(re.data(), im.data(), n, forward);
            const Signal expected = directDFT(x, forward ? +1 : -1);
            const double tolerance = relativeTolerance * largestMagnitude(expected);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_NEAR(re[i], expected[i].real(), tolerance) << i;
                EXPECT_NEAR(im[i], expected[i].imag(), tolerance) << i;
            }
        }
    }
}

// Measuring runs candidate algorithms on scratch arrays, never on the caller's data, and the plan
// it picks computes the same sums.
TEST(FFTCore, MeasuredPlansGiveTheSameTransforms) {
    setTransformPlanning(TransformPlanning::measure);
    struct Restore {
        ~Restore() { setTransformPlanning(TransformPlanning::estimate); }
    } restore;
    for (const std::size_t al : {48, 64, 100}) {
        const Signal x = randomSignal(al, static_cast<unsigned>(200 + al));
        {
            SCOPED_TRACE("forward, AL " + std::to_string(al));
            TFID fid = record(x);
            fid.FFT();
            expectRecord(fid, expectedForward(x));
        }
        {
            SCOPED_TRACE("inverse, AL " + std::to_string(al));
            TFID fid = record(x);
            fid.inverseFFT();
            expectRecord(fid, expectedInverse(x));
        }
    }
}

TEST(FFTCore, SpectrumTransformWithoutMagnitude) {
    const Signal x = randomSignal(16, 3);
    std::vector<double> re(16), im(16);
    for (std::size_t i = 0; i < 16; ++i) {
        re[i] = x[i].real();
        im[i] = x[i].imag();
    }
    spectrumFFTInPlace(re.data(), im.data(), nullptr, 16, true);
    const Signal expected = expectedForward(x);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(re[i], expected[i].real(), 1e-12) << i;
        EXPECT_NEAR(im[i], expected[i].imag(), 1e-12) << i;
    }
}

// Lengths that nothing else transforms, so that their plans are first made here, by several
// threads at once.
TEST(FFTCore, ThreadsPlanningNewLengthsAtOnce) {
    const std::vector<std::size_t> lengths = {6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50};
    std::vector<Signal> inputs, expected;
    for (const std::size_t n : lengths) {
        inputs.push_back(randomSignal(n, static_cast<unsigned>(100 + n)));
        expected.push_back(directDFT(inputs.back(), +1));
    }
    constexpr std::size_t threads = 8;
    // results[t][i]: thread t's transform of length i (each thread starts at another length).
    std::vector<std::vector<Signal>> results(threads, std::vector<Signal>(lengths.size()));
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (std::size_t step = 0; step < lengths.size(); ++step) {
                    const std::size_t i = (t + step) % lengths.size();
                    const std::size_t n = lengths[i];
                    std::vector<double> re(n), im(n);
                    for (std::size_t j = 0; j < n; ++j) {
                        re[j] = inputs[i][j].real();
                        im[j] = inputs[i][j].imag();
                    }
                    fftInPlace(re.data(), im.data(), n, true);
                    for (std::size_t j = 0; j < n; ++j)
                        results[t][i].emplace_back(re[j], im[j]);
                }
            });
    }
    for (std::size_t t = 0; t < threads; ++t)
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            ASSERT_EQ(results[t][i].size(), lengths[i]);
            for (std::size_t j = 0; j < lengths[i]; ++j)
                EXPECT_LE(std::abs(results[t][i][j] - expected[i][j]), 1e-12)
                    << "thread " << t << ", length " << lengths[i] << ", point " << j;
        }
}

// ------------------------------------------------------------------------------ TFID

// Every power of two the tests can afford to sum directly, and lengths that are zero-filled.
const std::size_t recordLengths[] = {2,    4,    8,    16, 32, 64, 128,  256,  512,
                                     1024, 2048, 4096, 3,  5,  7,  1000, 1025, 4095};

TEST(RecordFFT, ForwardAndInverseMatchTheSums) {
    for (const std::size_t al : recordLengths) {
        const Signal x = randomSignal(al, static_cast<unsigned>(al));
        {
            SCOPED_TRACE("forward, AL " + std::to_string(al));
            TFID fid = record(x);
            fid.FFT();
            expectRecord(fid, expectedForward(x));
        }
        {
            SCOPED_TRACE("inverse, AL " + std::to_string(al));
            TFID fid = record(x);
            fid.inverseFFT();
            expectRecord(fid, expectedInverse(x));
        }
    }
}

const struct Operation {
    const char* name;
    void (TFID::*apply)();
} operations[] = {{"FFT", &TFID::FFT},
                  {"inverseFFT", &TFID::inverseFFT},
                  {"LT", &TFID::LT},
                  {"InverseLT", &TFID::InverseLT}};

TEST(RecordFFT, ZeroFillToThePowerOfTwoAbove) {
    const struct {
        std::uint32_t al, after;
    } cases[] = {{1000, 1024}, {1024, 1024}, {3, 4}, {2, 2}};
    for (const Operation& op : operations)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", AL " + std::to_string(c.al));
            TFID fid = record(randomSignal(c.al, 7));
            (fid.*op.apply)();
            EXPECT_EQ(fid.AL(), c.after);
            EXPECT_EQ(fid.real.sig.size(), c.after);
            EXPECT_EQ(fid.imag.sig.size(), c.after);
            EXPECT_EQ(fid.abs.sig.size(), c.after);
        }
}

TEST(RecordFFT, EveryTransformFlipsTheDomain) {
    for (const Operation& op : operations)
        for (const std::uint32_t al : {0u, 1u, 8u, 1000u}) {
            SCOPED_TRACE(std::string(op.name) + ", AL " + std::to_string(al));
            TFID fid = record(randomSignal(al, 11));
            (fid.*op.apply)();
            EXPECT_EQ(fid.domain, TDomain::dmFrequency);
            (fid.*op.apply)();
            EXPECT_EQ(fid.domain, TDomain::dmTime);
        }
}

// One point is its own transform and has no halves to exchange: such records, and empty ones,
// keep everything but the domain, even a magnitude that does not match the point.
TEST(RecordFFT, RecordsOfFewerThanTwoPointsKeepTheirValues) {
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        TFID one(1);
        one.real.sig[0] = 3;
        one.imag.sig[0] = 4;
        one.abs.sig[0] = 0.5;
        (one.*op.apply)();
        EXPECT_EQ(one.AL(), 1u);
        EXPECT_EQ(one.real.sig[0], 3);
        EXPECT_EQ(one.imag.sig[0], 4);
        EXPECT_EQ(one.abs.sig[0], 0.5);
        EXPECT_EQ(one.domain, TDomain::dmFrequency);

        TFID empty(0);
        (empty.*op.apply)();
        EXPECT_EQ(empty.AL(), 0u);
        EXPECT_TRUE(empty.real.sig.empty() && empty.imag.sig.empty() && empty.abs.sig.empty());
        EXPECT_EQ(empty.domain, TDomain::dmFrequency);
    }
}

TEST(RecordFFT, ConstantGivesZeroFrequencyAtTheMiddlePoint) {
    TFID fid = record(Signal(8, {1, 0}));
    fid.FFT();
    Signal expected(8);
    expected[4] = 8;
    expectRecord(fid, expected);
}

// With the positive exponent e^{+2 pi i n/8} is frequency -1, one point below the middle; a
// kernel of the other sign would put it at point 5.
TEST(RecordFFT, PositiveExponentKernel) {
    Signal x(8);
    for (std::size_t n = 0; n < 8; ++n)
        x[n] = std::polar(1.0, 2 * 3.141592653589793 * n / 8);
    TFID fid = record(x);
    fid.FFT();
    Signal expected(8);
    expected[3] = 8;
    expectRecord(fid, expected);
}

// No scaling either way: the pair returns N times the record (zero-filled, for 1000 points).
TEST(RecordFFT, ForwardThenInverseGivesNTimesTheRecord) {
    for (const std::size_t al : {8, 1000}) {
        SCOPED_TRACE(al);
        const Signal x = randomSignal(al, 5);
        TFID fid = record(x);
        fid.FFT();
        fid.inverseFFT();
        const std::size_t n = powerOfTwoAbove(al);
        Signal expected = zeroPadded(x, n);
        for (auto& v : expected)
            v *= static_cast<double>(n);
        expectRecord(fid, expected);
    }
}

// ------------------------------------------------------------------------------ LT

// LT weighs with the length before the zero fill, InverseLT with the length after it.
TEST(LaplaceTransform, MatchesTheWeightedSums) {
    for (const std::size_t al : {16, 1000, 1024}) {
        const Signal x = randomSignal(al, 21);
        {
            SCOPED_TRACE("LT, AL " + std::to_string(al));
            Signal weighted = x;
            for (std::size_t k = 0; k < al; ++k)
                weighted[k] *= std::exp(-2.0 * k / al);
            TFID fid = record(x);
            fid.LT();
            expectRecord(fid, expectedForward(weighted));
        }
        {
            SCOPED_TRACE("InverseLT, AL " + std::to_string(al));
            Signal expected = expectedInverse(x);
            for (std::size_t k = 0; k < expected.size(); ++k)
                expected[k] *= std::exp(2.0 * k / expected.size());
            TFID fid = record(x);
            fid.InverseLT();
            expectRecord(fid, expected);
        }
    }
}

TEST(LaplaceTransform, InverseUndoesTheWeightsOfAPowerOfTwo) {
    const Signal x = randomSignal(64, 8);
    TFID fid = record(x);
    fid.LT();
    fid.InverseLT();
    Signal expected = x;
    for (auto& v : expected)
        v *= 64.0;
    expectRecord(fid, expected);
}

// ------------------------------------------------------------------------------ TFID_2D

TEST(SetFFT, HorizontalOfOneRecordChecksTheIndex) {
    const TFID_2D original = randomSet(3, 16, 40);
    TFID_2D set = original;
    EXPECT_EQ(set.horizontalFFT(3), -1);
    for (std::size_t r = 0; r < 3; ++r)
        expectSameData(set.FID[r], original.FID[r]);

    EXPECT_EQ(set.horizontalFFT(1), 0);
    TFID alone = original.FID[1];
    alone.FFT();
    expectSameData(set.FID[1], alone);
    expectSameData(set.FID[0], original.FID[0]);
    expectSameData(set.FID[2], original.FID[2]);
}

// However the records are shared out over threads, each comes out as its own FFT would leave
// it, to the bit; the zero fill grows the set's length with its records'.
TEST(SetFFT, HorizontalOnThreadsEqualsEachRecordsFFT) {
    const TFID_2D original = randomSet(40, 5000, 50);
    std::vector<TFID> expected = original.FID;
    for (TFID& fid : expected)
        fid.FFT();
    for (const unsigned threads : {1u, 2u, 5u, 0u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TransformThreads setting(threads);
        TFID_2D set = original;
        EXPECT_EQ(set.horizontalFFT(), 0);
        EXPECT_EQ(set.al(), 8192u);
        ASSERT_EQ(set.FID.size(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r)
            expectSameData(set.FID[r], expected[r]);
    }
}

TEST(SetFFT, HorizontalOfAnEmptySet) {
    TFID_2D set(1, 16);
    EXPECT_EQ(set.horizontalFFT(), 0);
    EXPECT_EQ(set.al(), 16u);
}

TEST(SetFFT, LongitudinalNeedsTwoRecordsAndAPointInRange) {
    const TFID_2D single = randomSet(1, 8, 60);
    TFID_2D set = single;
    EXPECT_EQ(set.longitudinalFFT(0), -1);
    EXPECT_EQ(set.longitudinalFFT(), -1);
    expectSameData(set.FID[0], single.FID[0]);

    const TFID_2D pair = randomSet(2, 8, 61);
    set = pair;
    EXPECT_EQ(set.longitudinalFFT(8), -1);
    for (std::size_t r = 0; r < 2; ++r)
        expectSameData(set.FID[r], pair.FID[r]);
    EXPECT_EQ(set.longitudinalFFT(7), 0);

    TFID_2D empty(1, 8);
    EXPECT_EQ(empty.longitudinalFFT(), -1); // its first point already fails
    TFID_2D noPoints = randomSet(3, 0, 62);
    EXPECT_EQ(noPoints.longitudinalFFT(), 0); // there is no point to fail
}

// Three records are padded to four and the first three outputs kept: frequencies -2, -1 and 0.
TEST(SetFFT, LongitudinalAtOnePointPadsTheColumn) {
    const TFID_2D original = randomSet(3, 8, 70);
    TFID_2D set = original;
    EXPECT_EQ(set.longitudinalFFT(5), 0);
    const Signal spectrum = expectedForward(column(original, 5)); // four points
    ASSERT_EQ(spectrum.size(), 4u);
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_NEAR(set.FID[r].real.sig[5], spectrum[r].real(), 1e-12);
        EXPECT_NEAR(set.FID[r].imag.sig[5], spectrum[r].imag(), 1e-12);
        EXPECT_NEAR(set.FID[r].abs.sig[5], std::abs(spectrum[r]), 1e-12);
        EXPECT_EQ(set.FID[r].domain, TDomain::dmTime);
        TFID unchanged = set.FID[r];
        unchanged.real.sig[5] = original.FID[r].real.sig[5];
        unchanged.imag.sig[5] = original.FID[r].imag.sig[5];
        unchanged.abs.sig[5] = original.FID[r].abs.sig[5];
        expectSameData(unchanged, original.FID[r]);
    }
}

// Every column, with set sizes on either side of a power of two, lengths that are not whole
// tiles of columns, and one set large enough to be shared out over threads.
TEST(SetFFT, LongitudinalOfEveryColumnMatchesTheSums) {
    const TransformThreads setting(4);
    const struct {
        std::uint32_t records, al;
    } cases[] = {{2, 5}, {3, 37}, {4, 9}, {17, 70}, {20, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records of " + std::to_string(c.al));
        const TFID_2D original = randomSet(c.records, c.al, 80 + c.records);
        TFID_2D set = original;
        EXPECT_EQ(set.longitudinalFFT(), 0);
        for (std::size_t k = 0; k < c.al; ++k) {
            const Signal spectrum = expectedForward(column(original, k));
            const double tolerance = relativeTolerance * largestMagnitude(spectrum);
            for (std::size_t r = 0; r < c.records; ++r) {
                const TFID& fid = set.FID[r];
                ASSERT_NEAR(fid.real.sig[k], spectrum[r].real(), tolerance) << k << ", " << r;
                ASSERT_NEAR(fid.imag.sig[k], spectrum[r].imag(), tolerance) << k << ", " << r;
                ASSERT_NEAR(fid.abs.sig[k], std::abs(spectrum[r]), tolerance) << k << ", " << r;
            }
        }
        for (const TFID& fid : set.FID)
            EXPECT_EQ(fid.domain, TDomain::dmTime);
    }
}

// The two-dimensional transform of an image: the records grow to 1024 points, and the
// transform along the records reaches the points the zero fill added.
TEST(SetFFT, HorizontalThenLongitudinalCoversTheZeroFilledPoints) {
    TFID_2D set = randomSet(4, 1000, 90);
    EXPECT_EQ(set.horizontalFFT(), 0);
    const TFID_2D rows = set;
    EXPECT_EQ(set.longitudinalFFT(), 0);
    for (const std::size_t k : {0, 999, 1000, 1023}) {
        const Signal spectrum = expectedForward(column(rows, k));
        for (std::size_t r = 0; r < 4; ++r) {
            EXPECT_NEAR(set.FID[r].real.sig[k], spectrum[r].real(), 1e-9) << k << ", " << r;
            EXPECT_NEAR(set.FID[r].imag.sig[k], spectrum[r].imag(), 1e-9) << k << ", " << r;
        }
    }
}

} // namespace
} // namespace znmr::test
