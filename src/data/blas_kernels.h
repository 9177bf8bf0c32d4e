#pragma once

// The dense linear algebra of the whole-set matrix operations, on OpenBLAS (through CBLAS) and
// LAPACK (through LAPACKE). Matrices are plain row-major arrays of doubles, so that records are
// copied in and out whole; only the lower triangle of a symmetric result is computed.
//
// The BLAS threads follow the transform threads setting (fft_core.h, transformThreads(); 0 is
// one per CPU the process may run on), and sleep soon after a call has finished, but a call gets
// only as many as its work deserves: OpenBLAS's threads spin-wait on each other, and on the many
// small level-2 steps of an eigendecomposition a full complement of them costs far more than it
// gains (with fifteen threads numpy's eigh of a 1024 x 1024 matrix was thirty times slower than on
// one here).

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace znmr {

// An uninitialised array of doubles for a matrix. Large ones are aligned to 2 MiB and offered
// to the kernel for transparent huge pages: a 4096 x 4096 matrix would otherwise take 32768 page
// faults on first touch.
class MatrixBuffer {
public:
    explicit MatrixBuffer(std::size_t doubles);
    ~MatrixBuffer();
    MatrixBuffer(const MatrixBuffer&) = delete;
    MatrixBuffer& operator=(const MatrixBuffer&) = delete;

    double* data() { return data_; }
    const double* data() const { return data_; }
    std::complex<double>* complexData() { return reinterpret_cast<std::complex<double>*>(data_); }

private:
    double* data_ = nullptr;
};

// The libraries are loaded at the first call that needs them. This loads them and says why they
// could not be, or nothing when they are there; an operation asks before it starts, so that a
// missing library is its error message. The kernels below expect them to be there.
std::optional<std::string> blasUnavailable();

// The number of threads a BLAS call of about `flops` floating-point operations gets: at least
// 16 million per thread, and no more than the transform threads setting.
unsigned blasThreadsFor(double flops);

// For work that is split over threads of its own, each calling the kernels below: while one of
// these lives on a thread, the kernels it calls run on one BLAS thread and leave OpenBLAS's
// thread count alone (it is one process-wide number), so that several threads can call them at
// once; useOneBlasThread() sets it before they start.
class ConcurrentBlasCalls {
public:
    ConcurrentBlasCalls();
    ~ConcurrentBlasCalls();
    ConcurrentBlasCalls(const ConcurrentBlasCalls&) = delete;
    ConcurrentBlasCalls& operator=(const ConcurrentBlasCalls&) = delete;
};
// Sets OpenBLAS to one thread before ConcurrentBlasCalls are made on other threads.
void useOneBlasThread();

// c := alpha·xᵀ·x in the lower triangle (c[i·ldc + j], j <= i) of the n x n c, for the k x n x
// (row i at x + i·ldx). The upper triangle is not written.
void gramLower(const double* x, std::size_t ldx, std::size_t k, std::size_t n, double alpha,
               double* c, std::size_t ldc);
// The same with x and c packed (row strides n).
void gramLower(const double* x, std::size_t k, std::size_t n, double alpha, double* c);

// c := alpha·zᴴ·z in the lower triangle of the n x n c, for the k x n z; the diagonal is real.
// The upper triangle is not written.
void hermitianGramLower(const std::complex<double>* z, std::size_t ldz, std::size_t k,
                        std::size_t n, double alpha, std::complex<double>* c, std::size_t ldc);

// c := alpha·aᵀ·b (m x nc) for the k x m a and the k x nc b; with strides as above.
void transposedProduct(const double* a, std::size_t lda, const double* b, std::size_t ldb,
                       std::size_t k, std::size_t m, std::size_t nc, double alpha, double* c,
                       std::size_t ldc);

// c := alpha·aᴴ·b (m x nc) for the k x m a and the k x nc b.
void conjugateTransposedProduct(const std::complex<double>* a, std::size_t lda,
                                const std::complex<double>* b, std::size_t ldb, std::size_t k,
                                std::size_t m, std::size_t nc, double alpha,
                                std::complex<double>* c, std::size_t ldc);

// c := a·b for n x n matrices.
void squareProduct(const double* a, const double* b, std::size_t n, double* c);

// The eigendecomposition of the symmetric n x n a, of which only the lower triangle is read: the
// eigenvalues ascending into w, and the eigenvectors over a, eigenvector j as row j. False when
// it did not converge.
bool symmetricEigen(double* a, std::size_t n, double* w);

} // namespace znmr
