#include "data/blas_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <cblas.h>
#include <lapacke.h>
#include <sys/mman.h>

#include "data/fft_core.h"

namespace znmr {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr double flopsPerThread = 16e6;

thread_local bool concurrentCalls = false;

// OpenBLAS and LAPACKE are loaded the first time a matrix operation needs them, not with the
// program: OpenBLAS starts a thread per core as it loads, and under a memory limit those
// threads cannot all be made, upon which it spins or exits, so that every command and the
// window would fail although most never use it.
struct Blas {
    decltype(&openblas_set_num_threads) setThreads = nullptr;
    decltype(&cblas_dsyrk) dsyrk = nullptr;
    decltype(&cblas_zherk) zherk = nullptr;
    decltype(&cblas_dgemm) dgemm = nullptr;
    decltype(&cblas_zgemm) zgemm = nullptr;
    decltype(&LAPACKE_dsyevd_work) dsyevd = nullptr;
    std::string failure; // why it could not be loaded; empty when it was
};

constexpr const char* openBlasLibrary = "libopenblas.so.0";
constexpr const char* lapackeLibrary = "liblapacke.so.3";

template <class F>
void bind(void* library, const char* libraryName, const char* name, F& to, std::string& failure) {
    if (!failure.empty())
        return;
    to = reinterpret_cast<F>(dlsym(library, name));
    if (to == nullptr)
        failure = std::string(libraryName) + " has no " + name;
}

// OpenBLAS reads its settings from the environment once, as it loads, and starts its threads
// then: as many as OPENBLAS_NUM_THREADS says, or one per CPU it counts. It is told the transform
// threads setting, so that the process's threads follow one number; a call that deserves more
// (after the setting was raised) has openblas_set_num_threads start them.
//   After a call its threads wait for the next one by spinning, 2^28 processor cycles (about a
// tenth of a second) by default, before they sleep: with a few BLAS calls among much other work,
// as in a processing chain, that was most of the CPU time of a command. OPENBLAS_THREAD_TIMEOUT
// (2^n cycles, n from 4 to 30) sets that wait. Waking a sleeping thread costs tens of
// microseconds, which an eigendecomposition's thousands of short calls feel: measured at 1024 x
// 1024 on 15 threads, 350 ms with n = 4 against 110 ms with 18, 20 or 28. At 18 (about 0.1 ms)
// the threads bridge the gaps between the calls of one operation and sleep soon after it. A
// value the user set is left alone.
//   setenv is not safe while another thread reads the environment; the loading runs once, on the
// thread of the first matrix operation, while the threads of this program do not read it.
void prepareBlasEnvironment() {
    const std::string threads = std::to_string(transformThreads());
    setenv("OPENBLAS_NUM_THREADS", threads.c_str(), 1);
    setenv("OPENBLAS_THREAD_TIMEOUT", "18", 0);
}

Blas loadBlas() {
    Blas b;
    prepareBlasEnvironment();
    // The libraries stay loaded for the life of the process.
    void* openblas = dlopen(openBlasLibrary, RTLD_NOW | RTLD_LOCAL);
    void* lapacke = openblas != nullptr ? dlopen(lapackeLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (openblas == nullptr || lapacke == nullptr) {
        const char* why = dlerror();
        b.failure = std::string("cannot load ") +
                    (openblas == nullptr ? openBlasLibrary : lapackeLibrary) +
                    (why != nullptr ? std::string(": ") + why : std::string());
        return b;
    }
    bind(openblas, openBlasLibrary, "openblas_set_num_threads", b.setThreads, b.failure);
    bind(openblas, openBlasLibrary, "cblas_dsyrk", b.dsyrk, b.failure);
    bind(openblas, openBlasLibrary, "cblas_zherk", b.zherk, b.failure);
    bind(openblas, openBlasLibrary, "cblas_dgemm", b.dgemm, b.failure);
    bind(openblas, openBlasLibrary, "cblas_zgemm", b.zgemm, b.failure);
    bind(lapacke, lapackeLibrary, "LAPACKE_dsyevd_work", b.dsyevd, b.failure);
    return b;
}

const Blas& blas() {
    static std::once_flag once;
    static Blas loaded;
    std::call_once(once, [] { loaded = loadBlas(); });
    if (!loaded.failure.empty())
        throw std::runtime_error("The matrix library could not be loaded (" + loaded.failure +
                                 ").");
    return loaded;
}

// OpenBLAS keeps one thread count for the process; each call sets the one it deserves, except
// within ConcurrentBlasCalls, where it was set to one beforehand.
void useThreads(unsigned n) {
    if (!concurrentCalls)
        blas().setThreads(static_cast<int>(n));
}

int blasInt(std::size_t n) {
    return static_cast<int>(n);
}

} // namespace

MatrixBuffer::MatrixBuffer(std::size_t doubles) {
    const std::size_t bytes = std::max<std::size_t>(1, doubles) * sizeof(double);
    if (bytes >= hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        data_ = static_cast<double*>(std::aligned_alloc(hugePage, rounded));
        if (data_ != nullptr)
            madvise(data_, rounded, MADV_HUGEPAGE); // advice only: a refusal changes nothing
    } else {
        data_ = static_cast<double*>(std::malloc(bytes));
    }
    if (data_ == nullptr)
        throw std::bad_alloc();
}

MatrixBuffer::~MatrixBuffer() {
    std::free(data_);
}

ConcurrentBlasCalls::ConcurrentBlasCalls() {
    concurrentCalls = true;
}

ConcurrentBlasCalls::~ConcurrentBlasCalls() {
    concurrentCalls = false;
}

std::optional<std::string> blasUnavailable() {
    try {
        blas();
        return std::nullopt;
    } catch (const std::runtime_error& e) {
        return std::string(e.what());
    }
}

void useOneBlasThread() {
    blas().setThreads(1);
}

unsigned blasThreadsFor(double flops) {
    const double byWork = std::max(1.0, flops / flopsPerThread);
    return static_cast<unsigned>(std::min<double>(transformThreads(), byWork));
}

void gramLower(const double* x, std::size_t ldx, std::size_t k, std::size_t n, double alpha,
               double* c, std::size_t ldc) {
    useThreads(blasThreadsFor(static_cast<double>(n) * static_cast<double>(n) * k));
    blas().dsyrk(CblasRowMajor, CblasLower, CblasTrans, blasInt(n), blasInt(k), alpha, x,
                 blasInt(ldx), 0.0, c, blasInt(ldc));
}

void gramLower(const double* x, std::size_t k, std::size_t n, double alpha, double* c) {
    gramLower(x, n, k, n, alpha, c, n);
}

void hermitianGramLower(const std::complex<double>* z, std::size_t ldz, std::size_t k,
                        std::size_t n, double alpha, std::complex<double>* c, std::size_t ldc) {
    useThreads(blasThreadsFor(4.0 * static_cast<double>(n) * static_cast<double>(n) * k));
    blas().zherk(CblasRowMajor, CblasLower, CblasConjTrans, blasInt(n), blasInt(k), alpha, z,
                 blasInt(ldz), 0.0, c, blasInt(ldc));
}

void transposedProduct(const double* a, std::size_t lda, const double* b, std::size_t ldb,
                       std::size_t k, std::size_t m, std::size_t nc, double alpha, double* c,
                       std::size_t ldc) {
    if (m == 0 || nc == 0)
        return;
    useThreads(blasThreadsFor(2.0 * static_cast<double>(m) * static_cast<double>(nc) * k));
    blas().dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, blasInt(m), blasInt(nc), blasInt(k),
                 alpha, a, blasInt(lda), b, blasInt(ldb), 0.0, c, blasInt(ldc));
}

void conjugateTransposedProduct(const std::complex<double>* a, std::size_t lda,
                                const std::complex<double>* b, std::size_t ldb, std::size_t k,
                                std::size_t m, std::size_t nc, double alpha,
                                std::complex<double>* c, std::size_t ldc) {
    if (m == 0 || nc == 0)
        return;
    useThreads(blasThreadsFor(8.0 * static_cast<double>(m) * static_cast<double>(nc) * k));
    const std::complex<double> scale = alpha;
    const std::complex<double> zero = 0.0;
    blas().zgemm(CblasRowMajor, CblasConjTrans, CblasNoTrans, blasInt(m), blasInt(nc), blasInt(k),
                 &scale, a, blasInt(lda), b, blasInt(ldb), &zero, c, blasInt(ldc));
}

void squareProduct(const double* a, const double* b, std::size_t n, double* c) {
    const double dn = static_cast<double>(n);
    useThreads(blasThreadsFor(2 * dn * dn * dn));
    blas().dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, blasInt(n), blasInt(n), blasInt(n), 1.0,
                 a, blasInt(n), b, blasInt(n), 0.0, c, blasInt(n));
}

bool symmetricEigen(double* a, std::size_t n, double* w) {
    if (n == 0)
        return true;
    // Half of the work is in level-2 steps that gain little from threads, and OpenBLAS's threads
    // spin-wait on each other between them, which goes badly once they outnumber the free cores.
    // Measured at 1024 x 1024 on 15 hardware threads: on a quiet machine 200 ms on one thread,
    // 190 on four, 150 to 160 on six to eight, and 190 ms to 1.6 s on fifteen; with the machine
    // busy, 225 ms on one, 1 to 4 s on eight and 8 to 13 s on fifteen. So one thread per 128 rows
    // and at most half the transform threads.
    const unsigned half = std::max(1u, transformThreads() / 2);
    useThreads(std::clamp<unsigned>(static_cast<unsigned>(n / 128), 1, half));
    // The row-major lower triangle is the column-major upper one; the column-major eigenvectors
    // are then the rows of a.
    // The workspace (2n² + 6n + 1 doubles) is asked for first and given from a buffer of huge
    // pages: LAPACKE's own would take some four thousand page faults at 1024 x 1024.
    double workSize = 0;
    lapack_int iworkSize = 0;
    if (blas().dsyevd(LAPACK_COL_MAJOR, 'V', 'U', blasInt(n), a, blasInt(n), w, &workSize, -1,
                      &iworkSize, -1) != 0)
        return false;
    const auto lwork = static_cast<std::size_t>(workSize);
    MatrixBuffer work(lwork);
    std::vector<lapack_int> iwork(static_cast<std::size_t>(std::max<lapack_int>(1, iworkSize)));
    return blas().dsyevd(LAPACK_COL_MAJOR, 'V', 'U', blasInt(n), a, blasInt(n), w, work.data(),
                         static_cast<lapack_int>(lwork), iwork.data(),
                         static_cast<lapack_int>(iwork.size())) == 0;
}

} // namespace znmr
