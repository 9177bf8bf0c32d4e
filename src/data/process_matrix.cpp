#include "data/process_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

namespace znmr {

namespace {

using Index = Eigen::Index;
using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;
// Row r is record r, so that records are copied in and out whole.
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RecordMap = Eigen::Map<const Eigen::RowVectorXd>;

// The constants phase covariance weighting has always been computed with (the half turn is not
// quite pi/2); saved processing replays to the same weights only with these.
constexpr double pcwPi = 3.14159265358979;
constexpr double pcwTwoPi = 6.28318530717958;
constexpr double pcwQuarterTurn = 1.57079632675;

Index size(std::uint32_t n) {
    return static_cast<Index>(n);
}

RowMatrix channelMatrix(const TFID_2D& set, THalfFID TFID::*channel) {
    const Index n = size(set.length_2D());
    const Index al = size(set.al());
    RowMatrix m(n, al);
    for (Index r = 0; r < n; ++r)
        m.row(r) = RecordMap((set.FID[static_cast<std::size_t>(r)].*channel).sig.data(), al);
    return m;
}

void storeChannel(TFID_2D& set, THalfFID TFID::*channel, const RowMatrix& m) {
    for (Index r = 0; r < m.rows(); ++r) {
        std::vector<double>& sig = (set.FID[static_cast<std::size_t>(r)].*channel).sig;
        std::copy(m.row(r).data(), m.row(r).data() + m.cols(), sig.begin());
    }
}

void clearChannel(TFID_2D& set, THalfFID TFID::*channel) {
    for (TFID& record : set.FID)
        std::fill((record.*channel).sig.begin(), (record.*channel).sig.end(), 0.0);
}

// Copies the lower triangle over the upper one, tile by tile so that the strided side stays
// in cache for large matrices.
template <class M> void mirrorLowerTriangle(M& s) {
    constexpr Index tile = 32;
    const Index n = s.rows();
    for (Index jb = 0; jb < n; jb += tile)
        for (Index ib = jb; ib < n; ib += tile)
            for (Index i = ib; i < std::min(ib + tile, n); ++i)
                for (Index j = jb; j < std::min(jb + tile, i); ++j)
                    s(j, i) = s(i, j);
}

// Records appended (zeros) or the last ones removed until the set holds `count`.
void resizeRecords(TFID_2D& set, std::uint32_t count) {
    while (set.length_2D() < count)
        set.add();
    while (set.length_2D() > count)
        set.deleteRecord(set.length_2D() - 1);
}

// The real parts of records first, first + step, ... (`count` of them) as the columns of a
// matrix, each point less its mean over those records unless an inner product is wanted.
Matrix centredColumns(const TFID_2D& set, std::uint32_t first, std::uint32_t step,
                      std::uint32_t count, bool innerProduct) {
    const Index al = size(set.al());
    Matrix x(al, size(count));
    for (std::uint32_t c = 0; c < count; ++c)
        x.col(c) =
            RecordMap(set.FID[first + std::size_t{c} * step].real.sig.data(), al).transpose();
    if (!innerProduct) {
        Vector mean = Vector::Zero(al);
        for (Index c = 0; c < x.cols(); ++c)
            mean += x.col(c);
        mean /= static_cast<double>(count);
        x.colwise() -= mean;
    }
    return x;
}

// S = Σ x xᵀ over the columns, as one symmetric rank update (half the work of the full
// product), then made whole.
Matrix symmetricSumOfProducts(const Matrix& x, const Matrix* y = nullptr) {
    Matrix s = Matrix::Zero(x.rows(), x.rows());
    s.selfadjointView<Eigen::Lower>().rankUpdate(x);
    if (y != nullptr)
        s.selfadjointView<Eigen::Lower>().rankUpdate(*y);
    mirrorLowerTriangle(s);
    return s;
}

void realCovariance(TFID_2D& set, bool innerProduct) {
    const std::uint32_t n = set.length_2D();
    const std::uint32_t al = set.al();
    const Matrix s = symmetricSumOfProducts(centredColumns(set, 0, 1, n, innerProduct));
    // Only the real channel is written: kept records keep their imaginary and magnitude
    // values, appended ones hold zeros.
    resizeRecords(set, al);
    const double denominator = n - 1.0;
    for (Index k = 0; k < size(al); ++k) {
        double* re = set.FID[static_cast<std::size_t>(k)].real.sig.data();
        for (Index l = 0; l < size(al); ++l)
            re[l] = s(l, k) / denominator;
    }
}

void hyperComplexCovariance(TFID_2D& set, bool innerProduct) {
    const std::uint32_t pairs = set.length_2D() / 2;
    const std::uint32_t al = set.al();
    const Matrix a = centredColumns(set, 0, 2, pairs, innerProduct);
    const Matrix b = centredColumns(set, 1, 2, pairs, innerProduct);
    // Re S[l][m] = Σ A[l]A[m] + B[l]B[m]; Im S[l][m] = C[m][l] - C[l][m] with C = A Bᵀ.
    const Matrix re = symmetricSumOfProducts(a, &b);
    const Matrix c = a * b.transpose();
    const Matrix im = c - c.transpose();
    resizeRecords(set, al);
    const double denominator = pairs - 1.0;
    for (Index l = 0; l < size(al); ++l) {
        TFID& record = set.FID[static_cast<std::size_t>(l)];
        for (Index m = 0; m < size(al); ++m) {
            record.real.sig[static_cast<std::size_t>(m)] = re(m, l) / denominator;
            record.imag.sig[static_cast<std::size_t>(m)] = im(m, l) / denominator;
        }
        record.updateAbs();
    }
}

// Householder tridiagonalization, in place: A becomes T and Q the product of the reflections,
// T = Q·A·Qᵀ. Columns are reduced from the last one down. Each reflection P is applied to the
// whole of rows 1..k-1 of Q: the reflections before it have already filled those rows beyond
// column k-1, and updating only the leading block there would leave Q neither orthogonal nor a
// decomposition (QᵀTQ != A from n = 3 on).
void tridiagonalize(RowMatrix& a, RowMatrix& q, ProgressIndicator* progress) {
    const Index n = a.rows();
    q.setIdentity(n, n);
    Vector u;
    Vector p;
    Eigen::RowVectorXd w;
    for (Index k = n; k >= 2; --k) {
        if (progress != nullptr)
            progress->position(static_cast<std::uint32_t>(n - k));
        // 0-based: the leading block is 0..m-1 and column k is m.
        const Index m = k - 1;
        const double sigma = std::sqrt(a.col(m).head(m).squaredNorm());
        u = a.col(m).head(m);
        double alpha;
        if (a(m - 1, m) >= 0) {
            u(m - 1) = a(m - 1, m) + sigma;
            alpha = -sigma;
        } else {
            u(m - 1) = a(m - 1, m) - sigma;
            alpha = sigma;
        }
        const double h = u.squaredNorm() / 2;
        if (h == 0)
            continue;
        p.noalias() = a.topLeftCorner(m, m) * u;
        p /= h;
        const double kk = u.dot(p) / h;
        // A[j][l] -= p[j]u[l] + u[j]p[l] - K u[j]u[l], a row at a time.
        for (Index j = 0; j < m; ++j)
            a.row(j).head(m) -= u.transpose() * (p(j) - kk * u(j)) + p.transpose() * u(j);
        for (Index j = 0; j + 1 < m; ++j) {
            a(j, m) = 0;
            a(m, j) = 0;
        }
        a(m - 1, m) = alpha;
        a(m, m - 1) = alpha;
        w.noalias() = u.transpose() * q.topRows(m);
        q.topRows(m).noalias() -= (u / h) * w;
    }
}

// out := x·yᵀ for a product known to be symmetric: the lower triangle by blocks of rows (the
// first row of each block is reported), then mirrored so that the result is exactly symmetric.
void symmetricProduct(const Matrix& x, const Matrix& y, RowMatrix& out,
                      ProgressIndicator* progress) {
    constexpr Index block = 64;
    const Index n = x.rows();
    out.resize(n, n);
    for (Index i0 = 0; i0 < n; i0 += block) {
        if (progress != nullptr)
            progress->position(static_cast<std::uint32_t>(i0));
        const Index rows = std::min(block, n - i0);
        out.block(i0, 0, rows, i0 + rows).noalias() =
            x.middleRows(i0, rows) * y.topRows(i0 + rows).transpose();
    }
    mirrorLowerTriangle(out);
}

// x·y with every sum accumulated in single precision, in the order of the summation index; a
// row of sums at a time so that y is read by rows.
RowMatrix singlePrecisionProduct(const RowMatrix& x, const RowMatrix& y) {
    const Index n = x.rows();
    const Index inner = x.cols();
    const Index cols = y.cols();
    RowMatrix out(n, cols);
    std::vector<float> sums(static_cast<std::size_t>(cols));
    for (Index i = 0; i < n; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (Index m = 0; m < inner; ++m) {
            const double factor = x(i, m);
            const double* row = y.row(m).data();
            for (Index j = 0; j < cols; ++j)
                sums[static_cast<std::size_t>(j)] =
                    static_cast<float>(sums[static_cast<std::size_t>(j)] + factor * row[j]);
        }
        for (Index j = 0; j < cols; ++j)
            out(i, j) = sums[static_cast<std::size_t>(j)];
    }
    return out;
}

// The square checks of the Householder family; an empty string when the set passes.
std::string squareProblem(const TFID_2D& set, const std::string& prefix,
                          const std::string& notSquare) {
    if (set.al() != set.length_2D())
        return notSquare;
    if (!recordsHaveLength(set, set.al()))
        return lengthMismatch(prefix, set.al());
    return {};
}

// True when the values have a spread that a correlation can be divided by: not all equal
// (rounding would otherwise leave a tiny deviation and a meaningless weight) and a positive
// computed deviation.
bool spreads(const std::vector<double>& values, double deviation) {
    if (values.size() < 2 || !(deviation > 0))
        return false;
    return std::any_of(values.begin() + 1, values.end(),
                       [&](double v) { return v != values.front(); });
}

} // namespace

// ------------------------------------------------------------------------------- covariance

int TCovariance::Process(TFID_2D& set) {
    error = false;
    errorMessage.clear();
    const std::uint32_t n = set.length_2D();
    const std::uint32_t al = set.al();
    const bool hyperComplex = covarianceMode == TCovarianceMode::cvHyperComplex;
    if (n <= 1)
        return failElement(*this, "Covariance cannot be applied to 1D data.");
    if (al <= 1)
        return failElement(*this, "Covariance: al should be at least 2.");
    if (hyperComplex && n % 2 != 0)
        return failElement(*this,
                           "Covariance: In the hypercomplex mode, array length should be even.");
    // The sums are divided by the number of t1 increments less one.
    if (hyperComplex && n == 2)
        return failElement(
            *this, "Covariance: In the hypercomplex mode, array length should be at least 4.");
    if (!recordsHaveLength(set, al))
        return failElement(*this, lengthMismatch("Covariance", al));

    if (hyperComplex)
        hyperComplexCovariance(set, innerProductQ);
    else
        realCovariance(set, innerProductQ);
    error = false;
    errorMessage.clear();
    return 0;
}

std::string TCovariance::caption() const {
    return std::string("Covariance ") +
           (covarianceMode == TCovarianceMode::cvHyperComplex ? "(t1 hypercomplex)" : "(t1 real)");
}

// ------------------------------------------------------------------------ cross correlation

int TCrossCorrelation::Process(TFID_2D& set) {
    const std::uint32_t n = set.length_2D();
    if (set.al() != n)
        return failElement(*this, "Cross correlation requires the data to be nxn matrix.");
    if (!recordsHaveLength(set, n))
        return failElement(*this, lengthMismatch("Cross correlation", n));
    // sqrt(R[i][i])·sqrt(R[j][j]) rather than sqrt(R[i][i]·R[j][j]): the same up to rounding,
    // but the product of two small positive diagonal elements could underflow to 0.
    std::vector<double> root(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double d = set.FID[i].real.sig[i];
        if (!(d > 0))
            return failElement(*this,
                               "Cross correlation: All diagonal elements should be positive.");
        root[i] = std::sqrt(d);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        TFID& record = set.FID[i];
        for (std::uint32_t j = 0; j < n; ++j) {
            const double z = record.real.sig[j] / (root[i] * root[j]);
            record.real.sig[j] = z;
            record.imag.sig[j] = 0;
            record.abs.sig[j] = z;
        }
    }
    error = false;
    errorMessage.clear();
    return 0;
}

std::string TCrossCorrelation::caption() const {
    return "Cross correlation";
}

// ---------------------------------------------------------------- phase covariance weighting

int TPCW::Process(TFID_2D& set) {
    error = false;
    const std::uint32_t n = set.length_2D();
    const std::uint32_t al = set.al();
    const std::string prefix = "Phase covariance weighting";
    if (!recordsHaveLength(set, al))
        return failElement(*this, lengthMismatch(prefix, al));

    // The phase each record should have, and the rotation that takes it there.
    std::vector<double> rotation(n);
    std::vector<double> rho(n);
    double sumRho = 0;
    double sumRho2 = 0;
    for (std::uint32_t r = 0; r < n; ++r) {
        double phi;
        if (softwarePhaseIncrement) {
            phi = r * pcwTwoPi / n - pcwPi;
            rotation[r] = -phi * 180 / pcwPi;
        } else {
            phi = r * static_cast<double>(phaseIncrementDeg) * pcwPi / 180 - pcwPi;
            rotation[r] = -180;
        }
        rho[r] = std::fabs(phi) - pcwQuarterTurn;
        sumRho += rho[r];
        sumRho2 += rho[r] * rho[r];
    }
    const double meanRho = n > 0 ? sumRho / n : 0;
    const double sRho = n > 0 ? std::sqrt(sumRho2 / n - meanRho * meanRho) : 0;
    if (!spreads(rho, sRho))
        return failElement(*this, prefix + ": The reference phases have no spread over the array.");

    // The measured phases are summed point by point over the rotated records; the set itself
    // is left alone until every point has been found to have a spread.
    std::vector<double> sumTheta(al, 0.0);
    std::vector<double> sumTheta2(al, 0.0);
    std::vector<double> sumThetaRho(al, 0.0);
    std::vector<double> firstTheta(al, 0.0);
    std::vector<bool> varies(al, false);
    TFID work(al);
    for (std::uint32_t r = 0; r < n; ++r) {
        work.real.sig = set.FID[r].real.sig;
        work.imag.sig = set.FID[r].imag.sig;
        work.rotate(rotation[r]);
        for (std::uint32_t k = 0; k < al; ++k) {
            const double theta = std::fabs(work.phase(k)) - pcwQuarterTurn;
            sumTheta[k] += theta;
            sumTheta2[k] += theta * theta;
            sumThetaRho[k] += theta * rho[r];
            if (r == 0)
                firstTheta[k] = theta;
            else if (theta != firstTheta[k])
                varies[k] = true;
        }
    }
    std::vector<double> weight(al);
    for (std::uint32_t k = 0; k < al; ++k) {
        const double meanTheta = sumTheta[k] / n;
        const double sTheta = std::sqrt(sumTheta2[k] / n - meanTheta * meanTheta);
        if (!varies[k] || !(sTheta > 0))
            return failElement(*this, prefix + ": The phases at point " + std::to_string(k) +
                                          " have no spread over the array.");
        weight[k] = (sumThetaRho[k] / n - meanRho * meanTheta) / (sRho * sTheta);
    }

    TFID& first = set.FID[0];
    first.rotate(rotation[0]); // for its phase0; the samples are replaced below
    for (std::uint32_t k = 0; k < al; ++k) {
        first.real.sig[k] = weight[k];
        first.imag.sig[k] = 0;
        first.abs.sig[k] = std::fabs(weight[k]);
    }
    resizeRecords(set, 1);
    return 0;
}

std::string TPCW::caption() const {
    return "Phase Covariance Weighting (PCW)";
}

// ------------------------------------------------------------------------------ Householder

int THausholder::Process(TFID_2D& set) {
    const std::string problem = squareProblem(set, "Hausholder decomposition",
                                              "Hausholder decomposition requires nxn matrix.");
    if (!problem.empty())
        return failElement(*this, problem);
    RowMatrix a = channelMatrix(set, &TFID::real);
    RowMatrix q;
    tridiagonalize(a, q, nullptr);
    storeChannel(set, &TFID::real, a);
    storeChannel(set, &TFID::imag, q);
    clearChannel(set, &TFID::abs);
    return 0;
}

std::string THausholder::caption() const {
    return "Hausholder decomposition (Re <- diag. elements, Im <- trans matrix)";
}

// The square root comes from the full eigendecomposition of the tridiagonal matrix. A single
// sweep of plane rotations along the superdiagonal does not diagonalize it: each rotation
// fills the elements next to the one it zeroes, and with those ignored R·R misses A by some
// ten per cent already for a random 8x8 matrix (it is exact only for n = 2). The QR iteration
// of SelfAdjointEigenSolver gives T = W·Λ·Wᵀ, so A = (QᵀW)·Λ·(QᵀW)ᵀ.
int THausholder::hausholder_2(TFID_2D& set, ProgressIndicator& progress) {
    const std::string problem =
        squareProblem(set, "Root Matrix", "Root Matrix requires nxn matrix.");
    if (!problem.empty())
        return failElement(*this, problem);
    const std::uint32_t n = set.length_2D();
    RowMatrix a = channelMatrix(set, &TFID::real);
    RowMatrix q;
    progress.show(n);
    tridiagonalize(a, q, &progress);

    progress.show(n > 0 ? n - 1 : 0);
    RowMatrix root;
    RowMatrix check;
    if (n > 0) {
        const Vector diagonal = a.diagonal();
        Vector subdiagonal(size(n) - 1);
        for (Index i = 0; i + 1 < size(n); ++i)
            subdiagonal(i) = a(i + 1, i);
        Eigen::SelfAdjointEigenSolver<Matrix> solver;
        solver.computeFromTridiagonal(diagonal, subdiagonal, Eigen::ComputeEigenvectors);
        if (solver.info() != Eigen::Success) {
            progress.hide();
            return failElement(*this, "Root Matrix: The eigenvalues could not be found.");
        }
        // Eigenvectors of A as columns.
        const Matrix v = q.transpose() * solver.eigenvectors();
        Vector d(size(n));
        for (Index i = 0; i < size(n); ++i) {
            const double lambda = solver.eigenvalues()(i);
            d(i) = lambda > 0 ? std::sqrt(lambda) : 0;
        }
        symmetricProduct(v * d.asDiagonal(), v, root, &progress);
        symmetricProduct(v, v, check, nullptr);
    }
    storeChannel(set, &TFID::real, root);
    storeChannel(set, &TFID::imag, check);
    clearChannel(set, &TFID::abs);
    progress.hide();
    return 0;
}

int THausholder::sqr(TFID_2D& set) {
    const std::string problem =
        squareProblem(set, "Matrix square", "Matrix square requires nxn matrix.");
    if (!problem.empty())
        return failElement(*this, problem);
    const RowMatrix a = channelMatrix(set, &TFID::real);
    const RowMatrix square = a * a;
    storeChannel(set, &TFID::real, square);
    return 0;
}

int TinverseHausholder::Process(TFID_2D& set) {
    const std::string problem = squareProblem(set, "Hausholder recomposition",
                                              "Hausholder recomposition requires nxn matrix.");
    if (!problem.empty())
        return failElement(*this, problem);
    const RowMatrix t = channelMatrix(set, &TFID::real);
    const RowMatrix q = channelMatrix(set, &TFID::imag);
    // QᵀT, then (QᵀT)Q, with the sums in single precision as the recomposition always had
    // them: it shows the decomposition to that accuracy. QᵀQ is summed in double precision.
    const RowMatrix qt = singlePrecisionProduct(q.transpose(), t);
    const RowMatrix rebuilt = singlePrecisionProduct(qt, q);
    const RowMatrix identity = q.transpose() * q;
    storeChannel(set, &TFID::real, rebuilt);
    storeChannel(set, &TFID::imag, identity);
    return 0;
}

std::string TinverseHausholder::caption() const {
    return "Hausholder recomposition (for testing purpose)";
}

} // namespace znmr
