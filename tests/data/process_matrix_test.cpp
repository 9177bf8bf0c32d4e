// The whole-set matrix operations: covariance, cross correlation, phase covariance weighting,
// Householder decomposition and recomposition, matrix square root and square. Results are
// checked against direct sums written out here, not against the matrix library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/fft_core.h"
#include "data/fid.h"
#include "data/memory_limit.h"
#include "data/process_list.h"
#include "data/process_matrix.h"
#include "data/process_recipe.h"

namespace znmr::test {
namespace {

using Square = std::vector<std::vector<double>>;

// Turns the name field of a case into the test's name. GoogleTest takes letters, digits and
// underscores there and wants no name twice in a suite, which is why case names are written like
// "RealGrows", without spaces.
struct RowName {
    template <class Info> std::string operator()(const Info& row) const { return row.param.name; }
};

// A set of `rows` records of `al` points, every channel filled with values in [-1, 1) from the
// seed (the magnitude too, so that a test sees whether it was rewritten).
TFID_2D randomSet(std::uint32_t rows, std::uint32_t al, unsigned seed) {
    // The same seed gives the same set on every run with one standard library. The sequence of the
    // distribution is not fixed by the C++ standard, so tests work out their expected values from
    // the set instead of holding constants.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    // The set starts without records, so the r-th add() makes FID[r]. With rows = 0 the result has
    // a length but no record, which the refusal cases use.
    TFID_2D set(10, al);
    for (std::uint32_t r = 0; r < rows; ++r) {
        set.add();
        for (std::uint32_t k = 0; k < al; ++k) {
            // The three draws are interleaved point by point. Reordering them, or leaving one out,
            // changes the data of every test built on this helper.
            set.FID[r].real.sig[k] = value(random);
            set.FID[r].imag.sig[k] = value(random);
            set.FID[r].abs.sig[k] = value(random);
        }
    }
    return set;
}

// A square set whose real parts are m (imaginary parts and magnitudes 0).
TFID_2D squareSet(const Square& m) {
    // n comes from the number of rows and is used for the columns too, so m must be square. Row i
    // becomes record i.
    const auto n = static_cast<std::uint32_t>(m.size());
    TFID_2D set(10, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        set.add();
        for (std::uint32_t j = 0; j < n; ++j)
            set.FID[i].real.sig[j] = m[i][j];
    }
    return set;
}

// Copies one channel of a set, chosen by member pointer, into a matrix with record i as row i.
// Each row keeps the length of its own record, so a ragged set gives a ragged matrix, and the copy
// does not follow later changes to the set.
Square channel(const TFID_2D& set, THalfFID TFID::*part) {
    Square m;
    for (const TFID& record : set.FID)
        m.push_back((record.*part).sig);
    return m;
}

// Plain row-by-column sum used as the reference for the library's results. The shape is a's rows
// by b's columns, and b must have at least one row because its first row gives the column count.
Square product(const Square& a, const Square& b) {
    const std::size_t n = a.size();
    Square c(n, std::vector<double>(b.front().size(), 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < b.front().size(); ++j)
            for (std::size_t k = 0; k < b.size(); ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Needs a non-empty matrix whose rows all have the length of the first one, since that length
// sizes the result.
Square transposed(const Square& a) {
    Square t(a.front().size(), std::vector<double>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].size(); ++j)
            t[j][i] = a[i][j];
    return t;
}

// Ones and zeros are exact in floating point, so results can also be compared with this by plain
// equality.
Square identity(std::size_t n) {
    Square m(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        m[i][i] = 1;
    return m;
}

// Largest magnitude in the matrix, used to scale tolerances to the size of the data and, compared
// with 0, to show that a channel is entirely zero.
double maxAbs(const Square& a) {
    double m = 0;
    for (const auto& row : a)
        for (double x : row)
            m = std::max(m, std::fabs(x));
    return m;
}

// Largest element-wise distance. The loops follow the shape of a, so b must have at least as many
// rows and columns.
double maxDifference(const Square& a, const Square& b) {
    double m = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].size(); ++j)
            m = std::max(m, std::fabs(a[i][j] - b[i][j]));
    return m;
}

// A random symmetric positive definite matrix: M·Mᵀ + I.
Square randomSpd(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    Square m(n, std::vector<double>(n));
    for (auto& row : m)
        for (double& x : row)
            x = value(random);
    Square a = product(m, transposed(m));
    for (std::size_t i = 0; i < n; ++i)
        a[i][i] += 1;
    return a;
}

// A random orthogonal matrix (rows orthonormal) by Gram-Schmidt.
Square randomOrthogonal(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    // Rows are finished one after another: row i is drawn, freed of its components along rows 0 to
    // i-1, then scaled to length 1. A later row relies on the earlier ones being finished.
    Square v(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (double& x : v[i])
            x = value(random);
        // The dot product uses the row as already reduced by the earlier steps, which keeps
        // rounding errors in the orthogonality smaller than projecting the original row would. Row
        // p has unit length, so dot needs no division by its norm.
        for (std::size_t p = 0; p < i; ++p) {
            double dot = 0;
            for (std::size_t k = 0; k < n; ++k)
                dot += v[i][k] * v[p][k];
            for (std::size_t k = 0; k < n; ++k)
                v[i][k] -= dot * v[p][k];
        }
        // This is the squared length, summed completely before the first element is divided.
        // Scaling inside the same loop would mix old and new elements.
        double norm = 0;
        for (double x : v[i])
            norm += x * x;
        for (double& x : v[i])
            x /= std::sqrt(norm);
    }
    return v;
}

// Vᵀ·diag(d)·V.
Square fromEigen(const Square& v, const std::vector<double>& d) {
    // Row i of v is the eigenvector that belongs to d[i], and scaling the rows gives diag(d)·V.
    // Two calls with the same v and different d share their eigenvectors, so a matrix and its root
    // can be written down together: eigenvalue 4 in one, 2 in the other.
    Square scaled = v;
    for (std::size_t i = 0; i < v.size(); ++i)
        for (double& x : scaled[i])
            x *= d[i];
    return product(transposed(v), scaled);
}

// Everything a refused operation must leave as it was.
struct Snapshot {
    // Takes copies, so it must be made before the operation runs. phase0 is kept next to the three
    // channels because phase covariance weighting leaves a new phase0 behind, and a refusal after
    // a partial turn of the records would show there.
    explicit Snapshot(const TFID_2D& set)
        : al(set.al()), re(channel(set, &TFID::real)), im(channel(set, &TFID::imag)),
          ab(channel(set, &TFID::abs)) {
        for (const TFID& record : set.FID)
            phase0.push_back(record.phase0);
    }
    // NaN samples count as kept when they are still NaN.
    bool operator==(const Snapshot& o) const {
        return al == o.al && same(re, o.re) && same(im, o.im) && same(ab, o.ab) &&
               phase0 == o.phase0;
    }
    // The four-iterator form of std::equal compares lengths too, so an added record or a changed
    // record length counts as a difference. Plain vector equality would not do: NaN != NaN would
    // report a change in the cases that put a NaN into the set on purpose.
    static bool same(const Square& a, const Square& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](double u, double v) {
                return u == v || (std::isnan(u) && std::isnan(v));
            });
        });
    }

    std::uint32_t al;
    Square re, im, ab;
    std::vector<double> phase0;
};

// ------------------------------------------------------------------------------- covariance

struct CovarianceCase {
    // One run of the covariance test. The result has al records of al points, whatever the number
    // of records going in, so records < al makes the set grow and records > al makes it shrink.
    std::string name;
    TCovarianceMode mode;
    bool innerProduct;
    std::uint32_t records;
    std::uint32_t al;
};

class MatrixCovariance : public ::testing::TestWithParam<CovarianceCase> {};

// S[k][l] and, in hypercomplex mode, the imaginary part, by the defining double sums.
struct ExpectedCovariance {
    // Both matrices are al by al. In real mode im stays zero and is not compared.
    Square re, im;
};

ExpectedCovariance directCovariance(const TFID_2D& set, const CovarianceCase& c) {
    const std::size_t n = c.records;
    const std::size_t al = c.al;
    ExpectedCovariance e{Square(al, std::vector<double>(al, 0.0)),
                         Square(al, std::vector<double>(al, 0.0))};
    // Reads the real channel alone. In hypercomplex mode the imaginary part of a point comes from
    // the real channel of the next record, not from the imaginary channel of the same one.
    auto x = [&](std::size_t r, std::size_t k) { return set.FID[r].real.sig[k]; };
    if (c.mode == TCovarianceMode::cvReal) {
        // For the inner product the means stay 0, so the sums below serve both variants without
        // another branch.
        std::vector<double> mean(al, 0.0);
        if (!c.innerProduct)
            for (std::size_t k = 0; k < al; ++k) {
                for (std::size_t r = 0; r < n; ++r)
                    mean[k] += x(r, k);
                mean[k] /= static_cast<double>(n);
            }
        for (std::size_t k = 0; k < al; ++k)
            for (std::size_t l = 0; l < al; ++l) {
                for (std::size_t r = 0; r < n; ++r)
                    e.re[k][l] += (x(r, k) - mean[k]) * (x(r, l) - mean[l]);
                // The divisor is n - 1 with and without the means removed: 9 records divide by 8,
                // and 2 records, the fewest possible, by 1.
                e.re[k][l] /= static_cast<double>(n - 1);
            }
        return e;
    }
    // Pairs of records as the t1 real and imaginary parts of complex points z; the sums are
    // those of conj(z[m])·z[l]... written out in real arithmetic.
    const std::size_t pairs = n / 2;
    // Means are taken separately over the even records (real parts) and the odd records (imaginary
    // parts), which together form the complex mean. For 6 records each is an average over 3
    // values.
    std::vector<double> ma(al, 0.0), mb(al, 0.0);
    if (!c.innerProduct)
        for (std::size_t k = 0; k < al; ++k) {
            for (std::size_t p = 0; p < pairs; ++p) {
                ma[k] += x(2 * p, k);
                mb[k] += x(2 * p + 1, k);
            }
            ma[k] /= static_cast<double>(pairs);
            mb[k] /= static_cast<double>(pairs);
        }
    for (std::size_t l = 0; l < al; ++l)
        for (std::size_t m = 0; m < al; ++m) {
            // The column's point is the conjugated one. With one term zl = i and zm = 1 the sum is
            // i, so im[l][m] = 1, while the swapped element gives -i and im[m][l] = -1. The result
            // is Hermitian, and conjugating the other factor would flip the sign of the whole
            // imaginary channel.
            std::complex<double> s = 0;
            for (std::size_t p = 0; p < pairs; ++p) {
                const std::complex<double> zl(x(2 * p, l) - ma[l], x(2 * p + 1, l) - mb[l]);
                const std::complex<double> zm(x(2 * p, m) - ma[m], x(2 * p + 1, m) - mb[m]);
                s += std::conj(zm) * zl;
            }
            // The count here is of pairs, not records: 4 records are 2 pairs and divide by 1. A
            // single pair would divide by 0, which is why the operation asks for at least 4
            // records.
            s /= static_cast<double>(pairs - 1);
            e.re[l][m] = s.real();
            e.im[l][m] = s.imag();
        }
    return e;
}

TEST_P(MatrixCovariance, MatchesTheDirectSums) {
    const CovarianceCase& c = GetParam();
    // The operation overwrites its input, so the copy and the expected sums must be taken before
    // it runs.
    TFID_2D set = randomSet(c.records, c.al, 7);
    const TFID_2D before = set;
    const ExpectedCovariance expected = directCovariance(set, c);
    TCovariance covariance;
    covariance.covarianceMode = c.mode;
    covariance.innerProductQ = c.innerProduct;
    // A failure before must not stick.
    covariance.error = true;
    covariance.errorMessage = "old";

    ASSERT_EQ(covariance.Process(set), 0);
    EXPECT_FALSE(covariance.error);
    EXPECT_EQ(covariance.errorMessage, "");
    // Fatal on purpose: the loops below index al records, which do not exist if the set was not
    // resized.
    ASSERT_EQ(set.length_2D(), c.al);
    EXPECT_EQ(set.al(), c.al);
    for (std::uint32_t k = 0; k < c.al; ++k) {
        const TFID& record = set.FID[k];
        ASSERT_EQ(record.AL(), c.al);
        for (std::uint32_t l = 0; l < c.al; ++l) {
            // The library may add the terms in another order than the direct sums, so values agree
            // up to rounding and not bit for bit.
            EXPECT_NEAR(record.real.sig[l], expected.re[k][l], 1e-12) << k << "," << l;
            if (c.mode == TCovarianceMode::cvHyperComplex) {
                EXPECT_NEAR(record.imag.sig[l], expected.im[k][l], 1e-12) << k << "," << l;
                EXPECT_NEAR(record.abs.sig[l], std::hypot(expected.re[k][l], expected.im[k][l]),
                            1e-12);
            } else if (k < c.records) {
                // Only the real channel is written.
                EXPECT_EQ(record.imag.sig[l], before.FID[k].imag.sig[l]);
                EXPECT_EQ(record.abs.sig[l], before.FID[k].abs.sig[l]);
            } else {
                // Records past the input's count were added by the operation. With 3 records of 4
                // points, record 3 is new, and its two unwritten channels must be zero.
                EXPECT_EQ(record.imag.sig[l], 0);
                EXPECT_EQ(record.abs.sig[l], 0);
            }
        }
    }
}

// RealTwoRecords and HyperComplexInnerProduct sit at the lower bounds: 2 records in real mode and
// 4 (two pairs) in hypercomplex mode both give a divisor of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixCovariance,
    ::testing::Values(
        CovarianceCase{"RealGrows", TCovarianceMode::cvReal, false, 3, 4},
        CovarianceCase{"RealShrinks", TCovarianceMode::cvReal, false, 9, 4},
        CovarianceCase{"RealTwoRecords", TCovarianceMode::cvReal, false, 2, 2},
        CovarianceCase{"RealInnerProduct", TCovarianceMode::cvReal, true, 5, 6},
        CovarianceCase{"HyperComplex", TCovarianceMode::cvHyperComplex, false, 6, 5},
        CovarianceCase{"HyperComplexShrinks", TCovarianceMode::cvHyperComplex, false, 10, 3},
        CovarianceCase{"HyperComplexInnerProduct", TCovarianceMode::cvHyperComplex, true, 4, 7},
        // Over the tile size of the matrix code, so that its blocked steps meet their edges.
        CovarianceCase{"RealLarge", TCovarianceMode::cvReal, false, 7, 70},
        CovarianceCase{"HyperComplexLarge", TCovarianceMode::cvHyperComplex, false, 8, 67},
        // Several tiles each way, with a partial one at the end.
        CovarianceCase{"RealManyTiles", TCovarianceMode::cvReal, false, 5, 200},
        CovarianceCase{"HyperComplexManyTiles", TCovarianceMode::cvHyperComplex, false, 6, 150},
        // Over the panel of 256 rows the matrix is made in, and over the 256 values a record's
        // run is converted in at once: each record receives several runs of each kind.
        CovarianceCase{"RealSeveralPanels", TCovarianceMode::cvReal, false, 3, 300},
        CovarianceCase{"HyperComplexSeveralPanels", TCovarianceMode::cvHyperComplex, true, 4, 290}),
    RowName());

// ---------------------------------------------------------------------------------- refusals

struct RefusalCase {
    // One refused call, also used for the memory limit tests. The set and the element are given as
    // factories: GoogleTest copies its parameters, which a unique_ptr would not allow, and the
    // data is made only when the test runs.
    std::string name;
    std::function<TFID_2D()> set;
    std::function<std::unique_ptr<TProcessElement>()> element;
    // The operation; Process of the element unless given.
    std::function<int(TProcessElement&, TFID_2D&)> run;
    // Compared as a whole, so the prefix naming the operation and any number in the text are part
    // of what is tested.
    std::string message;
};

class MatrixRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MatrixRefusal, NamesTheFaultAndChangesNothing) {
    const RefusalCase& c = GetParam();
    TFID_2D set = c.set();
    // Must come before the operation, since the element works on the set in place.
    const Snapshot before(set);
    const std::unique_ptr<TProcessElement> element = c.element();
    // A case that passes nullptr for run holds an empty std::function, which tests false here and
    // selects Process.
    const int result = c.run ? c.run(*element, set) : element->Process(set);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(element->error);
    EXPECT_EQ(element->errorMessage, c.message);
    EXPECT_TRUE(Snapshot(set) == before);
}

// Returns a factory, not an element. The mode is captured by value because the lambda is called
// long after this function has returned.
std::function<std::unique_ptr<TProcessElement>()> covariance(TCovarianceMode mode) {
    return [mode] {
        auto element = std::make_unique<TCovariance>();
        element->covarianceMode = mode;
        return element;
    };
}

// Factory for an element left at its defaults, for the types and cases that need no setting.
template <class T> std::function<std::unique_ptr<TProcessElement>()> make() {
    return [] { return std::make_unique<T>(); };
}

// Factory for a phase covariance weighting. Cases that set software pass 0 as the increment, which
// then has no part in the reference phases.
std::function<std::unique_ptr<TProcessElement>()> pcw(bool software, float increment) {
    return [software, increment] {
        auto element = std::make_unique<TPCW>();
        element->softwarePhaseIncrement = software;
        element->phaseIncrementDeg = increment;
        return element;
    };
}

// The seed is fixed at 3, so two cases of the same shape work on the same numbers.
std::function<TFID_2D()> randomOf(std::uint32_t rows, std::uint32_t al) {
    return [rows, al] { return randomSet(rows, al, 3); };
}

// A set whose record 1 is one point short of the others.
std::function<TFID_2D()> ragged(std::uint32_t rows, std::uint32_t al) {
    // Needs at least two records. The cases for square operations pass rows == al, so the check
    // for an nxn matrix is satisfied and the refusal must come from comparing the record lengths.
    return [rows, al] {
        TFID_2D set = randomSet(rows, al, 3);
        set.FID[1].setAL(al - 1);
        return set;
    };
}

std::function<TFID_2D()> withDiagonal(double d) {
    return [d] {
        // The untouched diagonal elements are at least 1, so element [2][2] alone decides whether
        // the matrix is refused.
        TFID_2D set = squareSet(randomSpd(4, 5));
        set.FID[2].real.sig[2] = d;
        return set;
    };
}

// Every record holds the same value at point 2, so its phase is the same throughout.
std::function<TFID_2D()> samePointTwo() {
    return [] {
        // Meant for the fixed-increment mode, where every record is turned by the same 180 degrees
        // and equal phases stay equal. The variance at point 2 is then 0, and the weight would be
        // a division by it. The software mode turns each record differently and would give this
        // point a spread.
        TFID_2D set = randomSet(5, 4, 3);
        for (TFID& record : set.FID) {
            record.real.sig[2] = 0.3;
            record.imag.sig[2] = -0.2;
        }
        return set;
    };
}

// Adapts the matrix root to the run field. It is a separate method that also needs a progress
// indicator, so a silent one is supplied. The cast to a reference throws if a case pairs this with
// an element of another type.
int rootMatrix(TProcessElement& element, TFID_2D& set) {
    struct Silent : ProgressIndicator {
        void show(std::uint32_t) override {}
        void position(std::uint32_t) override {}
        void hide() override {}
    } silent;
    return dynamic_cast<THausholder&>(element).hausholder_2(set, silent);
}

// Adapts the matrix square, which like the root is a method of its own and not what Process does.
int matrixSquare(TProcessElement& element, TFID_2D& set) {
    return dynamic_cast<THausholder&>(element).sqr(set);
}

// Every ordered comparison with NaN is false, so a check written as d <= 0 would let it through as
// a diagonal element. The case using it demands that it is refused like a negative one.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Some cases fix the order of the checks: CovarianceOnePointBeforeOdd has both one point and an
// odd record count, and the message about al must win. PCWNoIncrement is refused because an
// increment of 0 gives each record the same reference phase of -180 degrees, so there is nothing
// to correlate with.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixRefusal,
    ::testing::Values(
        RefusalCase{"CovarianceOneRecord", randomOf(1, 4), covariance(TCovarianceMode::cvReal),
                    nullptr, "Covariance cannot be applied to 1D data."},
        RefusalCase{"CovarianceNoRecord", randomOf(0, 4), covariance(TCovarianceMode::cvReal),
                    nullptr, "Covariance cannot be applied to 1D data."},
        RefusalCase{"CovarianceHyperComplexOneRecord", randomOf(1, 4),
                    covariance(TCovarianceMode::cvHyperComplex), nullptr,
                    "Covariance cannot be applied to 1D data."},
        RefusalCase{"CovarianceOnePoint", randomOf(4, 1), covariance(TCovarianceMode::cvReal),
                    nullptr, "Covariance: al should be at least 2."},
        RefusalCase{"CovarianceOnePointBeforeOdd", randomOf(5, 1),
                    covariance(TCovarianceMode::cvHyperComplex), nullptr,
                    "Covariance: al should be at least 2."},
        RefusalCase{"CovarianceHyperComplexOdd", randomOf(5, 4),
                    covariance(TCovarianceMode::cvHyperComplex), nullptr,
                    "Covariance: In the hypercomplex mode, array length should be even."},
        RefusalCase{"CovarianceHyperComplexOnePair", randomOf(2, 4),
                    covariance(TCovarianceMode::cvHyperComplex), nullptr,
                    "Covariance: In the hypercomplex mode, array length should be at least 4."},
        RefusalCase{"CovarianceRagged", ragged(4, 5), covariance(TCovarianceMode::cvReal),
                    nullptr, "Covariance: The records of the data set are not all 5 points long."},
        RefusalCase{"CorrelationNotSquare", randomOf(3, 4), make<TCrossCorrelation>(), nullptr,
                    "Cross correlation requires the data to be nxn matrix."},
        RefusalCase{"CorrelationRagged", ragged(4, 4), make<TCrossCorrelation>(), nullptr,
                    "Cross correlation: The records of the data set are not all 4 points long."},
        RefusalCase{"CorrelationZeroDiagonal", withDiagonal(0), make<TCrossCorrelation>(),
                    nullptr, "Cross correlation: All diagonal elements should be positive."},
        RefusalCase{"CorrelationNegativeDiagonal", withDiagonal(-0.5), make<TCrossCorrelation>(),
                    nullptr, "Cross correlation: All diagonal elements should be positive."},
        RefusalCase{"CorrelationNaNDiagonal", withDiagonal(kNaN), make<TCrossCorrelation>(),
                    nullptr, "Cross correlation: All diagonal elements should be positive."},
        RefusalCase{"PCWOneRecord", randomOf(1, 4), pcw(true, 0), nullptr,
                    "Phase covariance weighting: The reference phases have no spread over the "
                    "array."},
        RefusalCase{"PCWNoRecord", randomOf(0, 4), pcw(false, 90), nullptr,
                    "Phase covariance weighting: The reference phases have no spread over the "
                    "array."},
        RefusalCase{"PCWNoIncrement", randomOf(4, 4), pcw(false, 0), nullptr,
                    "Phase covariance weighting: The reference phases have no spread over the "
                    "array."},
        RefusalCase{"PCWSamePhaseAtAPoint", samePointTwo(), pcw(false, 90), nullptr,
                    "Phase covariance weighting: The phases at point 2 have no spread over the "
                    "array."},
        RefusalCase{"PCWZeroPoint",
                    [] {
                        // A zero sample stays zero however it is turned, so point 0 has the same
                        // phase in every record. The other points are random, which makes point 0
                        // the one to be named.
                        TFID_2D set = randomSet(4, 3, 3);
                        for (TFID& record : set.FID)
                            record.real.sig[0] = record.imag.sig[0] = 0;
                        return set;
                    },
                    pcw(false, 90), nullptr,
                    "Phase covariance weighting: The phases at point 0 have no spread over the "
                    "array."},
        RefusalCase{"PCWRagged", ragged(4, 3), pcw(true, 0), nullptr,
                    "Phase covariance weighting: The records of the data set are not all 3 "
                    "points long."},
        RefusalCase{"HausholderNotSquare", randomOf(4, 3), make<THausholder>(), nullptr,
                    "Hausholder decomposition requires nxn matrix."},
        RefusalCase{"HausholderRagged", ragged(3, 3), make<THausholder>(), nullptr,
                    "Hausholder decomposition: The records of the data set are not all 3 "
                    "points long."},
        RefusalCase{"RecompositionNotSquare", randomOf(2, 3), make<TinverseHausholder>(), nullptr,
                    "Hausholder recomposition requires nxn matrix."},
        RefusalCase{"RecompositionRagged", ragged(3, 3), make<TinverseHausholder>(), nullptr,
                    "Hausholder recomposition: The records of the data set are not all 3 "
                    "points long."},
        RefusalCase{"RootMatrixNotSquare", randomOf(5, 4), make<THausholder>(), rootMatrix,
                    "Root Matrix requires nxn matrix."},
        RefusalCase{"RootMatrixRagged", ragged(3, 3), make<THausholder>(), rootMatrix,
                    "Root Matrix: The records of the data set are not all 3 points long."},
        RefusalCase{"RootMatrixNaN",
                    [] {
                        // Both mirror elements are set so that the matrix stays symmetric in form.
                        // Shape and lengths are valid here, so the fault appears during the
                        // eigenvalue computation, and the set must still be unchanged then.
                        TFID_2D set = squareSet(randomSpd(4, 2));
                        set.FID[1].real.sig[2] = set.FID[2].real.sig[1] = kNaN;
                        return set;
                    },
                    make<THausholder>(), rootMatrix,
                    "Root Matrix: The eigenvalues could not be found."},
        RefusalCase{"MatrixSquareNotSquare", randomOf(3, 2), make<THausholder>(), matrixSquare,
                    "Matrix square requires nxn matrix."},
        RefusalCase{"MatrixSquareRagged", ragged(3, 3), make<THausholder>(), matrixSquare,
                    "Matrix square: The records of the data set are not all 3 points long."}),
    RowName());

// ------------------------------------------------------------------------ cross correlation

TEST(MatrixCrossCorrelation, NormalisesByTheDiagonal) {
    // A covariance matrix with negative off-diagonal elements, which must stay signed in the
    // magnitude channel too.
    const Square r = randomSpd(6, 11);
    TFID_2D set = squareSet(r);
    TCrossCorrelation correlation;
    // A stale error from an earlier run must be cleared by a successful one.
    correlation.error = true;
    correlation.errorMessage = "old";
    ASSERT_EQ(correlation.Process(set), 0);
    EXPECT_FALSE(correlation.error);
    EXPECT_EQ(correlation.errorMessage, "");
    bool sawNegative = false;
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) {
            // For example r[i][j] = -3 with diagonal elements 4 and 9 gives -3 / sqrt(36) = -0.5.
            // On the diagonal the quotient is 1.
            const double z = r[i][j] / std::sqrt(r[i][i] * r[j][j]);
            // Guards the test itself: if the random matrix had no negative element, the claim
            // about signs in the magnitude channel would go untested.
            sawNegative = sawNegative || z < 0;
            EXPECT_NEAR(set.FID[i].real.sig[j], z, 1e-14) << i << "," << j;
            EXPECT_EQ(set.FID[i].imag.sig[j], 0);
            // The magnitude channel holds the signed coefficient, not its absolute value, so it is
            // compared with the real channel directly.
            EXPECT_EQ(set.FID[i].abs.sig[j], set.FID[i].real.sig[j]);
        }
    EXPECT_TRUE(sawNegative);
}

TEST(MatrixCrossCorrelation, PositiveDiagonalMatrixGivesTheIdentity) {
    // 2^-1000 squared would underflow: the normalisation must not multiply two such elements.
    TFID_2D set = squareSet({{4, 0, 0}, {0, std::ldexp(1.0, -1000), 0}, {0, 0, 2.25}});
    TCrossCorrelation correlation;
    ASSERT_EQ(correlation.Process(set), 0);
    // Exact equality is possible because the square roots are exact: 2, 2^-500 and 1.5.
    // Multiplying the small element by itself would give 2^-2000, far below the smallest double,
    // and the quotient would no longer be 1.
    EXPECT_EQ(channel(set, &TFID::real), identity(3));
}

// ------------------------------------------------------------- phase covariance weighting

struct PCWCase {
    // One weighting run. increment, in degrees, counts only when software is false.
    std::string name;
    bool software;
    float increment;
    std::uint32_t records;
    std::uint32_t al;
    double phase0; // of the one record left
};

class MatrixPCW : public ::testing::TestWithParam<PCWCase> {};

TEST_P(MatrixPCW, IsTheCorrelationOfThePhasePatterns) {
    const PCWCase& c = GetParam();
    // Rebuilds the weights from the definition: a reference pattern rho per record, a measured
    // pattern theta per record and point, and their correlation coefficient over the records. It
    // is computed before the weighting runs, because that leaves a single record of the set.
    TFID_2D set = randomSet(c.records, c.al, 21);
    const std::size_t n = c.records;
    // The phase each record should have and its measured phase after turning it back by
    // that much, as complex arithmetic; the weight as a two-pass correlation coefficient.
    const double pi = 3.14159265358979;
    // Subtracted from both patterns as a constant, so it drops out once the means are removed. Its
    // last digits therefore do not affect the weights.
    const double quarter = 1.57079632675;
    std::vector<double> rho(n);
    Square theta(n, std::vector<double>(c.al));
    for (std::size_t r = 0; r < n; ++r) {
        // With software increments the phases spread evenly over one turn: for 8 records they run
        // from -180 degrees in steps of 45 up to 135. With a fixed increment they are not wrapped:
        // 6 records at 90 degrees end at 5·90 - 180 = 270.
        const double phi = c.software
                               ? 2 * pi * static_cast<double>(r) / static_cast<double>(n) - pi
                               : static_cast<double>(r) * c.increment * pi / 180 - pi;
        // The magnitude folds the phase into a triangular pattern. For 8 software records it falls
        // from 180 degrees at record 0 to 0 at record 4 and rises again.
        rho[r] = std::fabs(phi) - quarter;
        // In software mode each record is turned back by its own phase, otherwise all by the same
        // 180 degrees. For record 0 that is +180 in the first case and -180 in the second, the
        // values the cases expect in phase0.
        const std::complex<double> turn = std::polar(1.0, c.software ? -phi : -pi);
        for (std::size_t k = 0; k < c.al; ++k) {
            const std::complex<double> z(set.FID[r].real.sig[k], set.FID[r].imag.sig[k]);
            // arg lies between -pi and pi, so its magnitude treats a phase and its negative alike
            // and theta stays within a quarter turn of zero.
            theta[r][k] = std::fabs(std::arg(z * turn)) - quarter;
        }
    }
    // Averages f(r) over the records. Variances and covariance below all divide by n, which
    // cancels in the weight, so n - 1 would give the same result.
    auto mean = [n](const auto& f) {
        double s = 0;
        for (std::size_t r = 0; r < n; ++r)
            s += f(r);
        return s / static_cast<double>(n);
    };
    const double mr = mean([&](std::size_t r) { return rho[r]; });
    const double vr = mean([&](std::size_t r) { return (rho[r] - mr) * (rho[r] - mr); });

    TPCW weighting;
    weighting.softwarePhaseIncrement = c.software;
    weighting.phaseIncrementDeg = c.increment;
    weighting.error = true;
    ASSERT_EQ(weighting.Process(set), 0);
    EXPECT_FALSE(weighting.error);
    // The array collapses to one record whose real channel holds a weight for each point.
    ASSERT_EQ(set.length_2D(), 1u);
    const TFID& record = set.FID[0];
    ASSERT_EQ(record.AL(), c.al);
    EXPECT_NEAR(record.phase0, c.phase0, 1e-9);
    for (std::size_t k = 0; k < c.al; ++k) {
        const double mt = mean([&](std::size_t r) { return theta[r][k]; });
        const double vt =
            mean([&](std::size_t r) { return (theta[r][k] - mt) * (theta[r][k] - mt); });
        const double cov = mean([&](std::size_t r) { return (theta[r][k] - mt) * (rho[r] - mr); });
        // A correlation coefficient between -1 and 1. It needs both variances above 0, which is
        // what the refusals about missing spread protect.
        const double weight = cov / std::sqrt(vr * vt);
        EXPECT_NEAR(record.real.sig[k], weight, 1e-9) << k;
        EXPECT_EQ(record.imag.sig[k], 0);
        // Unlike in the cross correlation, the magnitude channel drops the sign here.
        EXPECT_EQ(record.abs.sig[k], std::fabs(record.real.sig[k]));
    }
}

// Two records are the fewest that can have a spread: the reference phases are -180 and 0 degrees,
// and the weight can then only be 1 or -1. The software cases carry an increment of 0 to show that
// it does not cause a refusal in that mode.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixPCW,
                         ::testing::Values(PCWCase{"SoftwareIncrement", true, 0, 8, 6, 180},
                                           PCWCase{"SoftwareTwoRecords", true, 0, 2, 3, 180},
                                           PCWCase{"Increment90", false, 90, 6, 5, -180},
                                           PCWCase{"Increment37", false, 37.5f, 11, 4, -180}),
                         RowName());

TEST(MatrixPCW, PerfectlyFollowingPhasesWeighOne) {
    // Records whose phase is the reference phase turned back by 180 degrees: after the turn
    // every point follows the reference pattern exactly.
    const double pi = 3.14159265358979;
    // Six records keep the reference phases within one turn, from -180 to 120 degrees. An eighth
    // record would have 240, which a measured phase can show only as -120, and the two patterns
    // would part.
    TFID_2D set(10, 3);
    for (std::uint32_t r = 0; r < 6; ++r) {
        set.add();
        const double phi = r * 60 * pi / 180 - pi;
        for (std::uint32_t k = 0; k < 3; ++k) {
            // The points have amplitudes 1, 2 and 3 but the same phases, so equal weights also
            // show that the amplitude does not enter.
            set.FID[r].real.sig[k] = (k + 1) * std::cos(phi + pi);
            set.FID[r].imag.sig[k] = (k + 1) * std::sin(phi + pi);
        }
    }
    TPCW weighting;
    weighting.phaseIncrementDeg = 60;
    ASSERT_EQ(weighting.Process(set), 0);
    for (std::uint32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(set.FID[0].real.sig[k], 1, 1e-9) << k;
}

// ------------------------------------------------------------------------------ Householder

class MatrixHausholder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MatrixHausholder, DecomposesAndRecomposes) {
    // The parameter is both the matrix size and the seed.
    const std::size_t n = GetParam();
    const Square a = randomSpd(n, static_cast<unsigned>(n));
    TFID_2D set = squareSet(a);
    THausholder decomposition;
    ASSERT_EQ(decomposition.Process(set), 0);
    // The decomposition leaves the tridiagonal T in the real channel and the orthogonal Q in the
    // imaginary one, so that A = Qᵀ·T·Q.
    const Square t = channel(set, &TFID::real);
    const Square q = channel(set, &TFID::imag);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // Selects everything outside the three middle diagonals, where exact zeros are
            // required and not merely small values. It is written with sums because the indices
            // are unsigned and i - j would wrap when j > i.
            if (i > j + 1 || j > i + 1) {
                EXPECT_EQ(t[i][j], 0) << i << "," << j;
            }
            EXPECT_EQ(t[i][j], t[j][i]);
            EXPECT_EQ(set.FID[i].abs.sig[j], 0);
        }
    EXPECT_LT(maxDifference(product(q, transposed(q)), identity(n)), 1e-13);
    // Rounding errors grow with the size of the elements, so the bound is relative to the largest
    // one. The check on Q above needs no scaling, as its elements are at most 1 in magnitude.
    EXPECT_LT(maxDifference(product(product(transposed(q), t), q), a), 1e-12 * maxAbs(a));

    // Takes the set exactly as the decomposition left it. Changing either channel in between would
    // change the matrix that comes back.
    TinverseHausholder recomposition;
    ASSERT_EQ(recomposition.Process(set), 0);
    // Single-precision sums in the recomposition.
    EXPECT_LT(maxDifference(channel(set, &TFID::real), a), 1e-5 * maxAbs(a));
    EXPECT_LT(maxDifference(channel(set, &TFID::imag), identity(n)), 1e-13);
    EXPECT_EQ(maxAbs(channel(set, &TFID::abs)), 0); // left as the decomposition made it
}

// Sizes 1 and 2 have no element outside the three diagonals, so there is nothing to eliminate.
// Size 3 is the first with an element that must become 0.
INSTANTIATE_TEST_SUITE_P(Sizes, MatrixHausholder, ::testing::Values(1, 2, 3, 8, 70));

TEST(MatrixHausholder, RecompositionSumsInSinglePrecision) {
    // T = [[1 + 2^-30]], Q = [[1]]: a double-precision sum would give the element back.
    TFID_2D set = squareSet({{1 + std::ldexp(1.0, -30)}});
    // The recomposition reads Q from the imaginary channel, so it has to be set by hand when no
    // decomposition ran before. The 7 in the magnitude channel is a marker that must survive.
    set.FID[0].imag.sig[0] = 1;
    set.FID[0].abs.sig[0] = 7;
    TinverseHausholder recomposition;
    ASSERT_EQ(recomposition.Process(set), 0);
    // Near 1 a float has steps of 2^-23, so 1 + 2^-30 rounds to exactly 1, while a double holds it
    // in full. An exact comparison is therefore enough to tell the two precisions apart.
    EXPECT_EQ(set.FID[0].real.sig[0], 1);
    EXPECT_EQ(set.FID[0].imag.sig[0], 1);
    EXPECT_EQ(set.FID[0].abs.sig[0], 7);
}

// ----------------------------------------------------------------------------- root matrix

// Records what the root matrix shows of its progress.
struct RecordingProgress : ProgressIndicator {
    void show(std::uint32_t maximum) override {
        calls.push_back("show " + std::to_string(maximum));
    }
    void position(std::uint32_t value) override {
        calls.push_back("position " + std::to_string(value));
    }
    void hide() override { calls.push_back("hide"); }
    // One string per call in the order received, so that a test can compare the whole sequence at
    // once.
    std::vector<std::string> calls;
};

// A symmetric matrix and the root expected for it, the one without negative eigenvalues: 3 for 9,
// not -3.
struct RootCase {
    std::string name;
    Square a;
    Square root;
};

class MatrixRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(MatrixRoot, SquaresBackToTheMatrix) {
    const RootCase& c = GetParam();
    const std::size_t n = c.a.size();
    TFID_2D set = squareSet(c.a);
    RecordingProgress progress;
    THausholder element;
    // The matrix root replaces the real channel in place and returns 0 on success.
    ASSERT_EQ(element.hausholder_2(set, progress), 0);
    const Square r = channel(set, &TFID::real);
    // The floor of 1 matters for NegativeOneByOne: its root is 0, a purely relative bound would be
    // 0 too, and even an exact result would not be less than that.
    EXPECT_LT(maxDifference(r, c.root), 1e-12 * std::max(1.0, maxAbs(c.root)));
    // Exact symmetry is required, not symmetry up to rounding.
    EXPECT_EQ(r, transposed(r));
    EXPECT_LT(maxDifference(channel(set, &TFID::imag), identity(n)), 1e-13);
    EXPECT_EQ(maxAbs(channel(set, &TFID::abs)), 0);
}

Square diagonal(const std::vector<double>& d) {
    Square m = identity(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        m[i][i] = d[i];
    return m;
}

// In Indefinite the eigenvalues -1 and -0.5 become 0, so this root squared does not give the
// matrix back, and the test compares with the known root instead. In Clustered the eigenvectors of
// a repeated eigenvalue are not unique, but the root is, because it depends only on the space they
// span.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixRoot,
    ::testing::Values(RootCase{"OneByOne", {{9}}, {{3}}},
                      RootCase{"NegativeOneByOne", {{-4}}, {{0}}},
                      RootCase{"Diagonal", diagonal({4, 0, 2.25}), diagonal({2, 0, 1.5})},
                      // A known eigendecomposition, with negative eigenvalues, which count as 0.
                      RootCase{"Indefinite",
                               fromEigen(randomOrthogonal(5, 9), {4, -1, 9, 0.25, -0.5}),
                               fromEigen(randomOrthogonal(5, 9), {2, 0, 3, 0.5, 0})},
                      RootCase{"Clustered", fromEigen(randomOrthogonal(6, 4), {1, 1, 1, 4, 4, 16}),
                               fromEigen(randomOrthogonal(6, 4), {1, 1, 1, 2, 2, 4})}),
    RowName());

TEST(MatrixRoot, RandomPositiveDefiniteSquaresBack) {
    // All eigenvalues are at least 1, so none is replaced by 0 and the squared root must return
    // the matrix. No known root is needed.
    const Square a = randomSpd(8, 2024);
    TFID_2D set = squareSet(a);
    RecordingProgress progress;
    THausholder element;
    ASSERT_EQ(element.hausholder_2(set, progress), 0);
    const Square r = channel(set, &TFID::real);
    EXPECT_LT(maxDifference(product(r, r), a), 1e-9 * maxAbs(a));
}

TEST(MatrixRoot, LargerThanABlockSquaresBack) {
    const Square a = randomSpd(150, 5);
    TFID_2D set = squareSet(a);
    RecordingProgress progress;
    THausholder element;
    ASSERT_EQ(element.hausholder_2(set, progress), 0);
    const Square r = channel(set, &TFID::real);
    EXPECT_LT(maxDifference(product(r, r), a), 1e-9 * maxAbs(a));
    // The last call has to end the display whatever came before it.
    EXPECT_EQ(progress.calls.back(), "hide");
}

// Fixes the whole sequence for n = 4: the first stage announces 4 and reports 0 to 2, the second
// announces 3 and reports 0. There is no hide between the two stages, and a single one ends both.
TEST(MatrixRoot, ReportsProgress) {
    TFID_2D set = squareSet(randomSpd(4, 1));
    RecordingProgress progress;
    THausholder element;
    ASSERT_EQ(element.hausholder_2(set, progress), 0);
    // The tridiagonalization step by step, then the diagonalization and the forming of R.
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"show 4", "position 0", "position 1", "position 2",
                                        "show 3", "position 0", "hide"}));
}

TEST(MatrixRoot, FailureHidesTheProgress) {
    // The shape is valid, so the call gets past the first checks and fails during the computation.
    // An early return without hide() would leave the indicator on display.
    TFID_2D set = squareSet({{1, kNaN}, {kNaN, 1}});
    RecordingProgress progress;
    THausholder element;
    EXPECT_EQ(element.hausholder_2(set, progress), 1);
    EXPECT_EQ(progress.calls.back(), "hide");
}

// ---------------------------------------------------------------------------- matrix square

TEST(MatrixSquare, MatchesTheDirectProduct) {
    // A random matrix is not symmetric, so A·A differs from A·Aᵀ and a transposed factor would be
    // noticed. A symmetric matrix could not show this.
    TFID_2D set = randomSet(5, 5, 17);
    const TFID_2D before = set;
    const Square a = channel(set, &TFID::real);
    THausholder element;
    ASSERT_EQ(element.sqr(set), 0);
    EXPECT_LT(maxDifference(channel(set, &TFID::real), product(a, a)), 1e-14);
    // Exact comparison: the square writes the real channel and must leave the other two alone.
    EXPECT_EQ(channel(set, &TFID::imag), channel(before, &TFID::imag));
    EXPECT_EQ(channel(set, &TFID::abs), channel(before, &TFID::abs));
}

TEST(MatrixSquare, DiagonalSquaresItsDiagonal) {
    TFID_2D set = squareSet(diagonal({2, -3, 0.5}));
    THausholder element;
    ASSERT_EQ(element.sqr(set), 0);
    // All products here are exact in binary, and -3 must become 9, so no tolerance is needed.
    EXPECT_EQ(channel(set, &TFID::real), diagonal({4, 9, 0.25}));
}

// --------------------------------------------------------------------------------- captions

struct CaptionCase {
    // What an element shows and reports about itself. The two covariance cases share a mode value
    // and differ in caption, so the caption has to follow covarianceMode.
    std::string name;
    std::function<std::unique_ptr<TProcessElement>()> element;
    TProcessMode mode;
    std::string caption;
};

class MatrixCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(MatrixCaption, TextAndMode) {
    const std::unique_ptr<TProcessElement> element = GetParam().element();
    EXPECT_EQ(element->caption(), GetParam().caption);
    EXPECT_EQ(element->Mode(), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MatrixCaption,
    ::testing::Values(
        CaptionCase{"CovarianceReal", covariance(TCovarianceMode::cvReal), TProcessMode::Covariance,
                    "Covariance (t1 real)"},
        CaptionCase{"CovarianceHyperComplex", covariance(TCovarianceMode::cvHyperComplex),
                    TProcessMode::Covariance, "Covariance (t1 hypercomplex)"},
        CaptionCase{"CrossCorrelation", make<TCrossCorrelation>(), TProcessMode::CrossCorrelation,
                    "Cross correlation"},
        CaptionCase{"PCW", make<TPCW>(), TProcessMode::phaseCovarianceWeighting,
                    "Phase Covariance Weighting (PCW)"},
        CaptionCase{"Hausholder", make<THausholder>(), TProcessMode::Hausholder,
                    "Hausholder decomposition (Re <- diag. elements, Im <- trans matrix)"},
        CaptionCase{"InverseHausholder", make<TinverseHausholder>(),
                    TProcessMode::inverseHausholder,
                    "Hausholder recomposition (for testing purpose)"}),
    RowName());

// The default weighting has neither software increments nor a fixed increment. That is the
// combination refused for want of spread, so a new element must be configured before it can be
// applied.
TEST(MatrixDefaults, AreThoseOfANewElement) {
    const TCovariance covariance;
    EXPECT_EQ(covariance.covarianceMode, TCovarianceMode::cvReal);
    EXPECT_FALSE(covariance.innerProductQ);
    const TPCW weighting;
    EXPECT_FALSE(weighting.softwarePhaseIncrement);
    EXPECT_EQ(weighting.phaseIncrementDeg, 0);
}

// ----------------------------------------------------------------------------- memory limit

// The operations whose size comes from the data refuse, before allocating anything, what would
// not fit the memory limit (here 1 MiB, so that nothing large is made). On one thread, since a
// covariance on several makes a panel of the matrix per thread.
class MatrixMemoryLimit : public ::testing::TestWithParam<RefusalCase> {
protected:
    // Both settings are shared by the whole process and outlast a test. 2^20 bytes is exactly 1
    // MiB.
    void SetUp() override {
        setMemoryLimitForTesting(std::uint64_t{1} << 20);
        setTransformThreads(1);
    }
    // Runs after a failed assertion as well, so a failure here cannot leave the small limit or the
    // single thread to later tests.
    void TearDown() override {
        setMemoryLimitForTesting(0);
        setTransformThreads(0);
    }
};

TEST_P(MatrixMemoryLimit, RefusesBeforeAllocating) {
    const RefusalCase& c = GetParam();
    // The set is made with the limit already in force. A 300 x 300 set takes about 2.1 MiB for its
    // three channels, more than the limit, so the limit applies to what the operations ask for and
    // not to building the data.
    TFID_2D set = c.set();
    const Snapshot before(set);
    const std::unique_ptr<TProcessElement> element = c.element();
    EXPECT_EQ(c.run ? c.run(*element, set) : element->Process(set), 1);
    EXPECT_TRUE(element->error);
    // The amounts in the messages pin down the estimate. For the real covariance, 2 MiB of panel,
    // 0.03 MiB of copy and 1020 · 24 KiB = 23.9 MiB of records make 25.9 MiB. For the root,
    // 3,600,000 + 16,808 bytes make 3.4 MiB.
    EXPECT_EQ(element->errorMessage, c.message);
    EXPECT_TRUE(Snapshot(set) == before);
}

// Covariance of 4 x 1024: a panel of 256 rows of the matrix (2 MiB), the 32 KiB copy of the
// records and 1020 new records of three 8 KiB channels; hypercomplex, a complex panel of 4 MiB.
// Root matrix of 300: five 300 x 300 matrices and 7·300 + 1 doubles. Matrix square of 300: two
// matrices.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixMemoryLimit,
    ::testing::Values(
        RefusalCase{"Covariance", randomOf(4, 1024), covariance(TCovarianceMode::cvReal), nullptr,
                    "Covariance: The result would need 25.9 MiB, more than the 1.0 MiB limit "
                    "(set for testing)."},
        RefusalCase{"CovarianceHyperComplex", randomOf(4, 1024),
                    covariance(TCovarianceMode::cvHyperComplex), nullptr,
                    "Covariance: The result would need 27.9 MiB, more than the 1.0 MiB limit "
                    "(set for testing)."},
        RefusalCase{"RootMatrix", randomOf(300, 300), make<THausholder>(), rootMatrix,
                    "Root Matrix: The computation would need 3.4 MiB, more than the 1.0 MiB "
                    "limit (set for testing)."},
        RefusalCase{"MatrixSquare", randomOf(300, 300), make<THausholder>(), matrixSquare,
                    "Matrix square: The computation would need 1.4 MiB, more than the 1.0 MiB "
                    "limit (set for testing)."}),
    RowName());

TEST(MatrixMemoryLimitRecipe, LongZeroFillRefusesBeforeAllocating) {
    setMemoryLimitForTesting(std::uint64_t{1} << 20);
    TFID_2D set = randomSet(2, 1024, 4);
    const Snapshot before(set);
    ProcessList list;
    // 1000 records of three channels of 1024 doubles.
    const auto fault = applyRecipe(std::vector<std::string>{"longzerofill=1000"}, set, list);
    // Reset by hand, as this test has no fixture, and before the assertion: a failing ASSERT_TRUE
    // returns at once and would leave the limit in force for the tests that follow.
    setMemoryLimitForTesting(0);
    ASSERT_TRUE(fault);
    // 1000 records · 3 channels · 1024 points · 8 bytes = 24,576,000 bytes, which is 23.4 MiB.
    EXPECT_EQ(fault->message, "2D zero fill: The new records would need 23.4 MiB, more than the "
                              "1.0 MiB limit (set for testing).");
    EXPECT_TRUE(Snapshot(set) == before);
}

TEST(MatrixMemoryLimitRecipe, WithinTheLimitProceeds) {
    setMemoryLimitForTesting(std::uint64_t{1} << 20);
    TFID_2D set = randomSet(2, 1024, 4);
    ProcessList list;
    // 10 records: 240 KiB.
    const auto fault = applyRecipe(std::vector<std::string>{"longzerofill=10"}, set, list);
    // Lifted before the checks, so that the limit is gone whatever they find.
    setMemoryLimitForTesting(0);
    EXPECT_FALSE(fault);
    // The recipe's number counts records to add, not the final length: 2 + 10 = 12.
    EXPECT_EQ(set.length_2D(), 12u);
}

// ------------------------------------------------------------------------------- threading

// Restores the transform threads setting, which the matrix copies and the BLAS calls follow.
class ThreadsSetting : public ::testing::Test {
protected:
    // Setting 0 in the teardown undoes the thread counts chosen in the test, even when an
    // assertion ended it early.
    void TearDown() override { setTransformThreads(0); }
};

using MatrixThreads = ThreadsSetting;

// Large enough that the records are made and written on several threads, each making its own
// panels of the matrix.
TEST_F(MatrixThreads, CovarianceIsTheSameOnAnyNumberOfThreads) {
    for (const TCovarianceMode mode : {TCovarianceMode::cvReal, TCovarianceMode::cvHyperComplex}) {
        // Six records serve both modes, as 6 real points or as 3 complex pairs. Both thread counts
        // start from copies of this one input, which also stays available for the direct sums.
        const TFID_2D input = randomSet(6, 1024, 11);
        std::vector<TFID_2D> results;
        for (const unsigned threads : {1u, 4u}) {
            setTransformThreads(threads);
            TFID_2D set = input;
            TCovariance covariance;
            covariance.covarianceMode = mode;
            ASSERT_EQ(covariance.Process(set), 0);
            // results[0] comes from one thread and results[1] from four. The checks below rely on
            // that order.
            results.push_back(std::move(set));
        }
        // The panels are made in other sizes on several threads, by other BLAS calls: the same
        // sums, up to rounding.
        for (THalfFID TFID::*part : {&TFID::real, &TFID::imag, &TFID::abs})
            EXPECT_LT(maxDifference(channel(results[0], part), channel(results[1], part)), 1e-15);
        // Exactly symmetric (Hermitian), across the panels of rows it is made in as well.
        const Square re = channel(results[1], &TFID::real);
        // Both channels are read from the four-thread result, where panels made by different
        // threads have to fit together.
        const Square im = channel(results[1], &TFID::imag);
        EXPECT_TRUE(re == transposed(re));
        // In real mode the imaginary channel is not written and the first six records still hold
        // their random input there, so antisymmetry can be asked for in hypercomplex mode alone.
        if (mode == TCovarianceMode::cvHyperComplex) {
            Square negated = transposed(im);
            for (auto& row : negated)
                for (double& v : row)
                    v = -v;
            // A difference of exactly 0 also forces the imaginary diagonal to be 0, the one value
            // equal to its own negative.
            EXPECT_EQ(maxDifference(im, negated), 0);
        }
        // A corner of the far tiles against the direct sums.
        const TFID_2D& set = results[1];
        // The number of points averaged over: every record in real mode, every two records in
        // hypercomplex mode.
        const std::size_t pairs = mode == TCovarianceMode::cvReal ? 6 : 3;
        // Spot checks at the first and last rows and at places in between, because summing all
        // 1024 x 1024 elements directly would be slow.
        for (const std::uint32_t k : {0u, 700u, 1023u})
            for (const std::uint32_t l : {5u, 640u, 1023u}) {
                std::complex<double> sum = 0, meanK = 0, meanL = 0;
                // In real mode the points have no imaginary part, so the conjugation below changes
                // nothing and the same sums serve both modes.
                const auto z = [&](std::size_t p, std::uint32_t point) {
                    if (mode == TCovarianceMode::cvReal)
                        return std::complex<double>(input.FID[p].real.sig[point], 0);
                    return std::complex<double>(input.FID[2 * p].real.sig[point],
                                                input.FID[2 * p + 1].real.sig[point]);
                };
                for (std::size_t p = 0; p < pairs; ++p) {
                    meanK += z(p, k) / static_cast<double>(pairs);
                    meanL += z(p, l) / static_cast<double>(pairs);
                }
                // Row k goes with the plain factor and column l with the conjugated one, the same
                // convention as in directCovariance. Swapping them would flip the sign of the
                // imaginary part.
                for (std::size_t p = 0; p < pairs; ++p)
                    sum += std::conj(z(p, l) - meanL) * (z(p, k) - meanK);
                sum /= static_cast<double>(pairs - 1);
                EXPECT_NEAR(set.FID[k].real.sig[l], sum.real(), 1e-12) << k << "," << l;
                if (mode == TCovarianceMode::cvHyperComplex) {
                    EXPECT_NEAR(set.FID[k].imag.sig[l], sum.imag(), 1e-12) << k << "," << l;
                }
            }
    }
}

// The transforms of a set go over several threads; every record must come out as the record
// form makes it on its own, and the zero-fill warning is the one of the last record as when the
// records were transformed in turn.
struct SetTransformCase {
    // One set of 40 records for the forward or inverse transform. The last record has a length of
    // its own, because the warning of the whole set depends on it.
    std::string name;
    bool forward;
    std::uint32_t length;     // of every record but the last
    std::uint32_t lastLength; // of the last
    std::string warning;      // "" for none
};

class SetTransformThreads : public ::testing::TestWithParam<SetTransformCase> {
protected:
    // The test switches to four threads, which would otherwise stay in force for later tests.
    void TearDown() override { setTransformThreads(0); }
};

TEST_P(SetTransformThreads, EveryRecordAsOnItsOwn) {
    const SetTransformCase& c = GetParam();
    TFID_2D input = randomSet(40, c.length, 21);
    input.FID.back().setAL(c.lastLength);
    // The return type is spelled out because the two branches make different types, and both must
    // convert to a pointer to the common base.
    const auto element = [&]() -> std::unique_ptr<TProcessElement> {
        if (c.forward)
            return std::make_unique<TFIDFFT>();
        return std::make_unique<TFIDInverseFFT>();
    };
    // The reference is made with a new element per record, so no warning or other state passes
    // from one to the next, and before the thread count is changed.
    std::vector<TFID> expected = input.FID;
    for (TFID& record : expected)
        element()->Process(record);

    setTransformThreads(4);
    TFID_2D set = input;
    const std::unique_ptr<TProcessElement> e = element();
    ASSERT_EQ(e->Process(set), 0);
    ASSERT_EQ(set.length_2D(), 40u);
    for (std::size_t r = 0; r < expected.size(); ++r) {
        // Exact equality: sharing the records out among threads must not change the arithmetic
        // within a record, so not even rounding may differ.
        EXPECT_EQ(set.FID[r].real.sig, expected[r].real.sig) << r;
        EXPECT_EQ(set.FID[r].imag.sig, expected[r].imag.sig) << r;
        EXPECT_EQ(set.FID[r].abs.sig, expected[r].abs.sig) << r;
        EXPECT_EQ(set.FID[r].domain, expected[r].domain) << r;
    }
    // The set's own length has to follow the transformed records: 3000 points become 4096, the
    // next power of two.
    EXPECT_EQ(set.al(), expected.front().AL());
    // The flag and the text must agree: no warning means an empty message.
    EXPECT_EQ(e->warning, !c.warning.empty());
    EXPECT_EQ(e->warningMessage, c.warning);
}

// The last two cases show that the warning follows the last record. One short record at the end is
// enough to raise it, while 39 zero-filled records before a full-length one leave no warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTransformThreads,
    ::testing::Values(
        SetTransformCase{"Forward", true, 4096, 4096, ""},
        SetTransformCase{"Inverse", false, 4096, 4096, ""},
        SetTransformCase{"ForwardZeroFilled", true, 3000, 3000,
                         "Warning: The data was automatically zero-filled to 4096 points."},
        SetTransformCase{"InverseZeroFilled", false, 3000, 3000,
                         "Warning: The data was automatically zero-filled to 4096 points."},
        SetTransformCase{"OnlyTheLastZeroFilled", true, 4096, 4000,
                         "Warning: The data was automatically zero-filled to 4096 points."},
        SetTransformCase{"AllButTheLastZeroFilled", true, 3000, 4096, ""}),
    RowName());

} // namespace
} // namespace znmr::test
