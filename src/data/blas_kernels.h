#pragma once

// The dense linear algebra of the whole-set matrix operations, on OpenBLAS (through CBLAS) and
// LAPACK (through LAPACKE). Matrices are plain row-major arrays of doubles, so that records are
// copied in and out whole; only the lower triangle of a symmetric result is computed.
//
// The BLAS threads follow the transform threads setting (fft_core.h, transformThreads(); 0 is
// one per hardware thread), but a call gets only as many as its work deserves: OpenBLAS's threads
// spin-wait on each other, and on the many small level-2 steps of an eigendecomposition a full
// complement of them costs far more than it gains (with fifteen threads numpy's eigh of a
// 1024 x 1024 matrix was thirty times slower than on one here).

#include <complex>
#include <cstddef>
#include <cstdint>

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

// The number of threads a BLAS call of about `flops` floating-point operations gets: at least
// 16 million per thread, and no more than the transform threads setting.
unsigned blasThreadsFor(double flops);

// c := alpha·xᵀ·x in the lower triangle (c[i·n + j], j <= i) of the n x n c, for the k x n x.
// The upper triangle is not written.
void gramLower(const double* x, std::size_t k, std::size_t n, double alpha, double* c);

// c := alpha·zᴴ·z in the lower triangle of the n x n c, for the k x n z. The upper triangle is
// not written.
void hermitianGramLower(const std::complex<double>* z, std::size_t k, std::size_t n, double alpha,
                        std::complex<double>* c);

// c := a·b for n x n matrices.
void squareProduct(const double* a, const double* b, std::size_t n, double* c);

// The eigendecomposition of the symmetric n x n a, of which only the lower triangle is read: the
// eigenvalues ascending into w, and the eigenvectors over a, eigenvector j as row j. False when
// it did not converge.
bool symmetricEigen(double* a, std::size_t n, double* w);

} // namespace znmr
