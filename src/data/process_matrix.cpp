#include "data/process_matrix.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <sys/mman.h>
#include <unistd.h>

#include "data/blas_kernels.h"
#include "data/fft_core.h"
#include "data/memory_limit.h"
#include "data/parallel_chunks.h"

namespace znmr {

namespace {

using Index = Eigen::Index;
using Vector = Eigen::VectorXd;
// Row r is record r, so that records are copied in and out whole.
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RecordMap = Eigen::Map<const Eigen::RowVectorXd>;

// The constants phase covariance weighting has always been computed with (the half turn is not
// quite pi/2); saved processing replays to the same weights only with these.
constexpr double pcwPi = 3.14159265358979;
constexpr double pcwTwoPi = 6.28318530717958;
constexpr double pcwQuarterTurn = 1.57079632675;

// The side of the square tiles a matrix is copied into records by, and the records a thread
// makes at once.
constexpr std::size_t tile = 64;
constexpr std::size_t recordsPerChunk = 64;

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

// The last records removed until the set holds `count`.
void shrinkRecords(TFID_2D& set, std::uint32_t count) {
    while (set.length_2D() > count)
        set.deleteRecord(set.length_2D() - 1);
}

// Has the system give pages to [begin, end) of the ranges now, in one call per run of adjacent
// ranges, rather than one page fault at a time as they are first written: for the new records
// of a 4096-point covariance, some hundred thousand faults, which took more time than the
// matrix product. Advice only: where the system does not know it, the faults come as before.
void prefault(std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& ranges) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 0; i < ranges.size();) {
        const std::uintptr_t begin = ranges[i].first / page * page;
        std::uintptr_t end = ranges[i].second;
        for (++i; i < ranges.size() && ranges[i].first <= (end + page - 1) / page * page; ++i)
            end = std::max(end, ranges[i].second);
        end = (end + page - 1) / page * page;
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

// Records removed, or appended until the set holds `count`. The appended ones are left open
// for storePanel to fill: of no points yet, with room for the set's length in each channel and
// that memory already given by the system, so that the channels written next are written once
// rather than cleared first and then written; closeRecord gives them their length, which
// clears the other channels.
void openRecords(TFID_2D& set, std::uint32_t count, unsigned workers) {
    shrinkRecords(set, count);
    if (set.length_2D() == count)
        return;
    const std::uint32_t al = set.al();
    std::vector<TFID> added(count - set.length_2D());
    parallelChunks(added.size(), recordsPerChunk, workers, [&](std::size_t begin, std::size_t end) {
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
        for (std::size_t r = begin; r < end; ++r)
            for (THalfFID TFID::*channel : {&TFID::real, &TFID::imag, &TFID::abs}) {
                std::vector<double>& sig = (added[r].*channel).sig;
                sig.reserve(al);
                const auto at = reinterpret_cast<std::uintptr_t>(sig.data());
                ranges.emplace_back(at, at + al * sizeof(double));
            }
        prefault(ranges);
    });
    set.FID.reserve(count);
    std::move(added.begin(), added.end(), std::back_inserter(set.FID));
}

// A record that openRecords left open is written by appending, in order of point; the others
// in place.
bool isOpen(const TFID& record, std::size_t n) {
    return record.AL() != n;
}

// Gives an open record its length once it is written.
void closeRecord(TFID& record, std::size_t n) {
    if (isOpen(record, n))
        record.setAL(static_cast<std::uint32_t>(n));
}

// Threads for copying `doubles` values in or out of the records: one per 256 K of them.
unsigned copyThreads(std::uint64_t doubles) {
    return static_cast<unsigned>(std::clamp<std::uint64_t>(doubles >> 18, 1, transformThreads()));
}

// The real parts of the records as the rows of a records x al matrix, each point less its mean
// over the records unless an inner product is wanted.
void centredRows(const TFID_2D& set, bool innerProduct, double* x) {
    const std::size_t n = set.length_2D();
    const std::size_t al = set.al();
    for (std::size_t r = 0; r < n; ++r)
        std::copy_n(set.FID[r].real.sig.data(), al, x + r * al);
    if (innerProduct)
        return;
    std::vector<double> mean(al, 0.0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t k = 0; k < al; ++k)
            mean[k] += x[r * al + k];
    for (double& m : mean)
        m /= static_cast<double>(n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t k = 0; k < al; ++k)
            x[r * al + k] -= mean[k];
}

// Pairs of records as the t1 real and imaginary parts of the rows of a pairs x al complex
// matrix, each point less its mean over the pairs unless an inner product is wanted.
void centredComplexRows(const TFID_2D& set, bool innerProduct, std::complex<double>* z) {
    const std::size_t pairs = set.length_2D() / 2;
    const std::size_t al = set.al();
    for (std::size_t p = 0; p < pairs; ++p) {
        const double* a = set.FID[2 * p].real.sig.data();
        const double* b = set.FID[2 * p + 1].real.sig.data();
        for (std::size_t k = 0; k < al; ++k)
            z[p * al + k] = {a[k], b[k]};
    }
    if (innerProduct)
        return;
    std::vector<double> ma(al, 0.0), mb(al, 0.0);
    for (std::size_t p = 0; p < pairs; ++p)
        for (std::size_t k = 0; k < al; ++k) {
            ma[k] += z[p * al + k].real();
            mb[k] += z[p * al + k].imag();
        }
    for (std::size_t k = 0; k < al; ++k) {
        ma[k] /= static_cast<double>(pairs);
        mb[k] /= static_cast<double>(pairs);
    }
    for (std::size_t p = 0; p < pairs; ++p)
        for (std::size_t k = 0; k < al; ++k)
            z[p * al + k] -= std::complex<double>(ma[k], mb[k]);
}

// Writes the symmetric n x n matrix whose lower triangle c holds (row-major) into `channel` of
// records 0..n-1, both halves, in one pass. Record k is row k of the matrix: its points up to k
// are row k of c and the rest column k below the diagonal, read a square tile at a time so that
// the strided side stays in cache. Blocks of records go to `workers` threads; with a progress
// indicator they are written in order on this thread and each block's first row is reported.
void storeSymmetric(const double* c, std::size_t n, TFID_2D& set, THalfFID TFID::*channel,
                    unsigned workers, ProgressIndicator* progress = nullptr) {
    const auto rows = [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k)
            std::copy_n(c + k * n, k + 1, (set.FID[k].*channel).sig.data());
        for (std::size_t m0 = k0; m0 < n; m0 += tile) {
            const std::size_t m1 = std::min(n, m0 + tile);
            for (std::size_t k = k0; k < k1; ++k) {
                double* out = (set.FID[k].*channel).sig.data();
                for (std::size_t m = std::max(m0, k + 1); m < m1; ++m)
                    out[m] = c[m * n + k];
            }
        }
    };
    if (progress != nullptr) {
        for (std::size_t k0 = 0; k0 < n; k0 += tile) {
            progress->position(static_cast<std::uint32_t>(k0));
            rows(k0, std::min(n, k0 + tile));
        }
        return;
    }
    parallelChunks(n, tile, workers, rows);
}

// The covariance matrix is made a panel of rows at a time and each panel written into the
// records at once, so that the whole matrix is never held beside the records that receive it
// (128 MiB less at 4096 points) and is read back from cache rather than from memory.
constexpr std::size_t panelRows = 256;

// Writes rows [q0, q1) of the lower triangle of a symmetric or Hermitian al x al matrix into
// the records, both halves: row m is at g + (m - q0)·al and holds columns 0..m. The records of
// the panel take their points up to the diagonal from their rows, then every record before q1
// takes its points in [q0, q1) past the diagonal from the panel's columns, a square tile at a time
// so that the strided side stays in cache. The values go to the records a run at a time:
// store(record, m, values, count, stride, mirrored) stores count values from values[i·stride]
// at points m.., mirrored when they come from the record's row off the diagonal. The panels come
// in order, so each record receives its runs in increasing order of point. The records go a
// block of `tile` at a time.
template <class T, class Store>
void storePanel(const T* g, std::size_t al, std::size_t q0, std::size_t q1, TFID_2D& set,
                const Store& store) {
    for (std::size_t k0 = 0; k0 < q1; k0 += tile) {
        const std::size_t k1 = std::min(q1, k0 + tile);
        for (std::size_t k = std::max(k0, q0); k < k1; ++k) {
            const T* row = g + (k - q0) * al;
            store(set.FID[k], 0, row, k, 1, true);
            store(set.FID[k], k, row + k, 1, 1, false);
        }
        for (std::size_t m0 = q0; m0 < q1; m0 += tile) {
            const std::size_t m1 = std::min(q1, m0 + tile);
            for (std::size_t k = k0; k < k1; ++k) {
                const std::size_t from = std::max(m0, k + 1);
                if (from < m1)
                    store(set.FID[k], from, g + (from - q0) * al + k, m1 - from, al, false);
            }
        }
    }
}

// Values a run store converts at once, on the stack.
constexpr std::size_t runChunk = 256;

// Stores n values at point m of a channel: appended to an open record (whose channel then holds
// m points), in place into the others.
void storeRun(std::vector<double>& sig, bool open, std::size_t m, const double* v, std::size_t n) {
    if (open)
        sig.insert(sig.end(), v, v + n);
    else
        std::copy_n(v, n, sig.data() + m);
}

// The real covariance's runs: into the real channel alone.
struct RealRuns {
    std::size_t al;
    void operator()(TFID& record, std::size_t m, const double* values, std::size_t n,
                    std::size_t stride, bool) const {
        const bool open = isOpen(record, al);
        if (stride == 1) {
            storeRun(record.real.sig, open, m, values, n);
            return;
        }
        double buffer[runChunk];
        for (std::size_t i0 = 0; i0 < n; i0 += runChunk) {
            const std::size_t count = std::min(runChunk, n - i0);
            for (std::size_t i = 0; i < count; ++i)
                buffer[i] = values[(i0 + i) * stride];
            storeRun(record.real.sig, open, m + i0, buffer, count);
        }
    }
};

// The hypercomplex covariance's runs: real and imaginary parts, the imaginary part negated where
// the value is mirrored, and the magnitude.
struct HyperComplexRuns {
    std::size_t al;
    void operator()(TFID& record, std::size_t m, const std::complex<double>* values, std::size_t n,
                    std::size_t stride, bool mirrored) const {
        const bool open = isOpen(record, al);
        double re[runChunk];
        double im[runChunk];
        double ab[runChunk];
        for (std::size_t i0 = 0; i0 < n; i0 += runChunk) {
            const std::size_t count = std::min(runChunk, n - i0);
            for (std::size_t i = 0; i < count; ++i) {
                const std::complex<double> c = values[(i0 + i) * stride];
                re[i] = c.real();
                im[i] = mirrored ? -c.imag() : c.imag();
                ab[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
            }
            storeRun(record.real.sig, open, m + i0, re, count);
            storeRun(record.imag.sig, open, m + i0, im, count);
            storeRun(record.abs.sig, open, m + i0, ab, count);
        }
    }
};

// Gives every open record its length once all panels are written.
void closeRecords(TFID_2D& set, std::size_t n, unsigned workers) {
    parallelChunks(set.FID.size(), recordsPerChunk, workers,
                   [&](std::size_t begin, std::size_t end) {
                       for (std::size_t r = begin; r < end; ++r)
                           closeRecord(set.FID[r], n);
                   });
}

// Rows of a panel when the panels are spread over threads, each thread making its own with a
// one-threaded BLAS call: small, so that the threads share the work evenly and their panels
// (2 MiB each at 4096 points) stay few.
constexpr std::size_t concurrentPanelRows = 64;

// The memory a covariance asks for: its panels, the copy of the records and the records it adds.
std::uint64_t covarianceBytes(std::uint64_t records, std::uint64_t al, bool hyperComplex,
                              unsigned workers) {
    const std::uint64_t rows =
        workers > 1 ? std::uint64_t{workers} * concurrentPanelRows : std::uint64_t{panelRows};
    const std::uint64_t panels = std::min(rows, al) * al * (hyperComplex ? 16 : 8);
    const std::uint64_t input = records * al * 8;
    const std::uint64_t added = al > records ? (al - records) * al * 24 : 0;
    return panels + input + added;
}

// The threads a covariance of `al` points uses for making and writing its records.
unsigned covarianceThreads(std::uint64_t al) {
    return copyThreads(al * al);
}

// Makes the covariance matrix of al points into the set's `al` records (the set already holds
// that many or fewer), panel by panel: compute(q0, q1, g) puts rows [q0, q1) of its lower
// triangle at g (row stride al), store(...) stores runs of values (see storePanel).
//   On one thread the panels are made in order by threaded BLAS calls and the new records are
// left open, so that each channel is written once (see openRecords).
//   On several, OpenBLAS's threads would spin between the calls while this program's threads
// write the records, and on a busy machine each kind would hold the other up: instead the new
// records are made whole on the threads and the panels are spread over them, each made by a
// one-threaded call and written in place.
template <class T, class Compute, class Store>
void writeCovariance(TFID_2D& set, std::size_t al, const Compute& compute, const Store& store) {
    const unsigned workers = covarianceThreads(al);
    const std::size_t valuesPerElement = sizeof(T) / sizeof(double);
    if (workers <= 1) {
        openRecords(set, static_cast<std::uint32_t>(al), 1);
        MatrixBuffer g(valuesPerElement * std::min(panelRows, al) * al);
        T* panel = reinterpret_cast<T*>(g.data());
        for (std::size_t q0 = 0; q0 < al; q0 += panelRows) {
            const std::size_t q1 = std::min(al, q0 + panelRows);
            compute(q0, q1, panel);
            storePanel(panel, al, q0, q1, set, store);
        }
        closeRecords(set, al, 1);
        return;
    }
    openRecords(set, static_cast<std::uint32_t>(al), workers);
    closeRecords(set, al, workers);
    useOneBlasThread();
    const std::size_t panels = (al + concurrentPanelRows - 1) / concurrentPanelRows;
    parallelChunks(panels, 1, workers, [&](std::size_t p0, std::size_t p1) {
        const ConcurrentBlasCalls concurrent;
        MatrixBuffer g(valuesPerElement * concurrentPanelRows * al);
        T* panel = reinterpret_cast<T*>(g.data());
        for (std::size_t p = p0; p < p1; ++p) {
            const std::size_t q0 = p * concurrentPanelRows;
            const std::size_t q1 = std::min(al, q0 + concurrentPanelRows);
            compute(q0, q1, panel);
            storePanel(panel, al, q0, q1, set, store);
        }
    });
}

void realCovariance(TFID_2D& set, bool innerProduct) {
    const std::size_t n = set.length_2D();
    const std::size_t al = set.al();
    MatrixBuffer x(n * al);
    centredRows(set, innerProduct, x.data());
    const double alpha = 1.0 / (static_cast<double>(n) - 1.0);
    // Only the real channel is written: kept records keep their imaginary and magnitude
    // values, appended ones hold zeros.
    writeCovariance<double>(
        set, al,
        [&](std::size_t q0, std::size_t q1, double* g) {
            // S[q0..q1)[0..q0) = X[:, q0..q1)ᵀ·X[:, 0..q0), and the panel's own triangle.
            transposedProduct(x.data() + q0, al, x.data(), al, n, q1 - q0, q0, alpha, g, al);
            gramLower(x.data() + q0, al, n, q1 - q0, alpha, g + q0, al);
        },
        RealRuns{al});
}

void hyperComplexCovariance(TFID_2D& set, bool innerProduct) {
    const std::size_t pairs = set.length_2D() / 2;
    const std::size_t al = set.al();
    MatrixBuffer z(2 * pairs * al);
    std::complex<double>* zz = z.complexData();
    centredComplexRows(set, innerProduct, zz);
    // Record l, point m holds S[l][m] = Σ conj(z[m])·z[l] over the pairs: element (m, l) of
    // C = zᴴz, whose rows the panels hold. Up to the diagonal that is the conjugate of C[l][m].
    const double alpha = 1.0 / (static_cast<double>(pairs) - 1.0);
    writeCovariance<std::complex<double>>(
        set, al,
        [&](std::size_t q0, std::size_t q1, std::complex<double>* g) {
            conjugateTransposedProduct(zz + q0, al, zz, al, pairs, q1 - q0, q0, alpha, g, al);
            hermitianGramLower(zz + q0, al, pairs, q1 - q0, alpha, g + q0, al);
        },
        HyperComplexRuns{al});
}

// Householder tridiagonalization, in place: A becomes T and Q the product of the reflections,
// T = Q·A·Qᵀ. Columns are reduced from the last one down. Each reflection P is applied to the
// whole of rows 1..k-1 of Q: the reflections before it have already filled those rows beyond
// column k-1, and updating only the leading block there would leave Q neither orthogonal nor a
// decomposition (QᵀTQ != A from n = 3 on).
void tridiagonalize(RowMatrix& a, RowMatrix& q) {
    const Index n = a.rows();
    q.setIdentity(n, n);
    Vector u;
    Vector p;
    Eigen::RowVectorXd w;
    for (Index k = n; k >= 2; --k) {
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
    if (std::string refusal =
            memoryRefusal("Covariance", "The result",
                          covarianceBytes(n, al, hyperComplex, covarianceThreads(al)));
        !refusal.empty())
        return failElement(*this, std::move(refusal));
    if (const auto missing = blasUnavailable())
        return failElement(*this, "Covariance: " + *missing);

    if (hyperComplex)
        hyperComplexCovariance(set, innerProductQ);
    else
        realCovariance(set, innerProductQ);
    error = false;
    errorMessage.clear();
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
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
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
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
    shrinkRecords(set, 1);
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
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
    tridiagonalize(a, q);
    storeChannel(set, &TFID::real, a);
    storeChannel(set, &TFID::imag, q);
    clearChannel(set, &TFID::abs);
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
    return 0;
}

std::string THausholder::caption() const {
    return "Hausholder decomposition (Re <- diag. elements, Im <- trans matrix)";
}

// R = V·Λ^{1/2}·Vᵀ from the eigendecomposition A = V·Λ·Vᵀ (LAPACK's divide and conquer), formed
// as the symmetric product W·Wᵀ with W = V·Λ^{1/4}, so that R is exactly symmetric. Negative
// eigenvalues count as 0. The eigendecomposition is one library call: the steps of the
// tridiagonalization that the first progress range counts are reported together when it
// returns, and the second range counts the rows of R as they are written.
int THausholder::hausholder_2(TFID_2D& set, ProgressIndicator& progress) {
    const std::string problem =
        squareProblem(set, "Root Matrix", "Root Matrix requires nxn matrix.");
    if (!problem.empty())
        return failElement(*this, problem);
    const std::size_t n = set.length_2D();
    // The matrix, its square and LAPACK's workspace (1 + 6n + 2n² doubles).
    const std::uint64_t bytes = (std::uint64_t{5} * n * n + 7 * std::uint64_t{n} + 1) * 8;
    if (std::string refusal = memoryRefusal("Root Matrix", "The computation", bytes);
        !refusal.empty())
        return failElement(*this, std::move(refusal));
    if (const auto missing = blasUnavailable())
        return failElement(*this, "Root Matrix: " + *missing);
    progress.show(static_cast<std::uint32_t>(n));
    if (n >= 2)
        progress.position(0);
    MatrixBuffer v(n * n);
    for (std::size_t r = 0; r < n; ++r)
        std::copy_n(set.FID[r].real.sig.data(), n, v.data() + r * n);
    // LAPACK is not asked about a matrix with a NaN or an infinity in it.
    const auto finite = [](double x) { return std::isfinite(x); };
    std::vector<double> lambda(n);
    if (!std::all_of(v.data(), v.data() + n * n, finite) ||
        !symmetricEigen(v.data(), n, lambda.data()) ||
        !std::all_of(lambda.begin(), lambda.end(), finite)) {
        progress.hide();
        return failElement(*this, "Root Matrix: The eigenvalues could not be found.");
    }
    for (std::size_t i = 1; i + 1 < n; ++i)
        progress.position(static_cast<std::uint32_t>(i));

    progress.show(n > 0 ? static_cast<std::uint32_t>(n - 1) : 0);
    const unsigned workers = copyThreads(std::uint64_t{n} * n);
    MatrixBuffer product(n * n);
    // VVᵀ first, the check, while v still holds V; then V scaled in place to W.
    gramLower(v.data(), n, n, 1.0, product.data());
    storeSymmetric(product.data(), n, set, &TFID::imag, workers);
    for (std::size_t j = 0; j < n; ++j) {
        const double scale = lambda[j] > 0 ? std::sqrt(std::sqrt(lambda[j])) : 0.0;
        double* row = v.data() + j * n;
        for (std::size_t i = 0; i < n; ++i)
            row[i] *= scale;
    }
    gramLower(v.data(), n, n, 1.0, product.data());
    storeSymmetric(product.data(), n, set, &TFID::real, workers, &progress);
    clearChannel(set, &TFID::abs);
    progress.hide();
    return 0;
}

int THausholder::sqr(TFID_2D& set) {
    const std::string problem =
        squareProblem(set, "Matrix square", "Matrix square requires nxn matrix.");
    if (!problem.empty())
        return failElement(*this, problem);
    const std::size_t n = set.length_2D();
    if (std::string refusal =
            memoryRefusal("Matrix square", "The computation", std::uint64_t{2} * n * n * 8);
        !refusal.empty())
        return failElement(*this, std::move(refusal));
    if (const auto missing = blasUnavailable())
        return failElement(*this, "Matrix square: " + *missing);
    MatrixBuffer a(n * n);
    for (std::size_t r = 0; r < n; ++r)
        std::copy_n(set.FID[r].real.sig.data(), n, a.data() + r * n);
    MatrixBuffer square(n * n);
    squareProduct(a.data(), a.data(), n, square.data());
    for (std::size_t r = 0; r < n; ++r)
        std::copy_n(square.data() + r * n, n, set.FID[r].real.sig.data());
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
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
    return 0;
}

std::string TinverseHausholder::caption() const {
    return "Hausholder recomposition (for testing purpose)";
}

} // namespace znmr
