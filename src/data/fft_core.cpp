#include "data/fft_core.h"

#include "common/thread_count.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <fftw3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// 256-bit copies where the processor has them, chosen at run time so that the build still runs
// on any x86-64. Measured on 65536 points they take the copying of a transform from about 0.19
// to 0.14 ms.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZNMR_WIDE_COPIES 1
#include <immintrin.h>
#endif

namespace znmr {

namespace {

// FFTW's SIMD kernels need the alignment fftw_malloc gives; a plan made on one such buffer runs
// on any other (new-array execution only requires the same alignment).
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

ComplexBuffer allocateComplex(std::size_t n) {
    ComplexBuffer buffer(fftw_alloc_complex(n));
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

struct PlanDestroy {
    void operator()(fftw_plan p) const { fftw_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDestroy>;

// One in-place plan per length and planning effort, made on first use and kept. FFTW's planner
// is not thread-safe, so planning is serialised; looking up a finished plan takes another lock,
// so that transforms of lengths already planned never wait for a long measured planning, and
// executing a finished plan on other arrays is thread-safe.
//
// Every plan is of the positive exponent (FFTW_BACKWARD). The negative one comes from the same
// plan with real and imaginary parts exchanged on the way in and out: the exchange is i times
// the complex conjugate, and conjugating input and output reverses the sign of the exponent.
// One plan per length halves the planning a new length costs.
class PlanCache {
public:
    fftw_plan get(std::size_t n, TransformPlanning planning) {
        const Key key{n, planning};
        if (const fftw_plan plan = find(key))
            return plan;
        const std::lock_guard plannerLock(plannerMutex);
        if (const fftw_plan plan = find(key)) // another thread has just made it
            return plan;
        // Measuring runs the candidates on the arrays it is given, so never on a caller's data.
        const ComplexBuffer scratch = allocateComplex(n);
        fftw_iodim64 dim{static_cast<std::ptrdiff_t>(n), 1, 1};
        Plan plan(fftw_plan_guru64_dft(
            1, &dim, 0, nullptr, scratch.get(), scratch.get(), FFTW_BACKWARD,
            planning == TransformPlanning::measure ? FFTW_MEASURE : FFTW_ESTIMATE));
        if (!plan)
            throw std::runtime_error("FFTW could not plan a transform of " + std::to_string(n) +
                                     " points");
        const std::lock_guard lock(plansMutex);
        return plans.emplace(key, std::move(plan)).first->second.get();
    }

private:
    struct Key {
        std::size_t n;
        TransformPlanning planning;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::size_t>()(k.n * 2 + (k.planning == TransformPlanning::measure));
        }
    };

    fftw_plan find(const Key& key) {
        const std::lock_guard lock(plansMutex);
        const auto it = plans.find(key);
        return it == plans.end() ? nullptr : it->second.get();
    }

    std::mutex plannerMutex;
    std::mutex plansMutex;
    std::unordered_map<Key, Plan, KeyHash> plans; // a plan stays where it is when the map grows
};

PlanCache& planCache() {
    static PlanCache cache;
    return cache;
}

std::atomic<TransformPlanning> requestedPlanning{TransformPlanning::estimate};

// The plan for n points, remembering the one this thread used last: the transforms of a set ask
// for the same plan over and over, and the columns of a few records take less time to transform
// than threads contending for the cache's lock would spend. Plans live until the program ends.
fftw_plan planFor(std::size_t n) {
    const TransformPlanning planning = requestedPlanning.load(std::memory_order_relaxed);
    thread_local fftw_plan last = nullptr;
    thread_local std::size_t lastN = 0;
    thread_local TransformPlanning lastPlanning = TransformPlanning::estimate;
    if (!last || lastN != n || lastPlanning != planning) {
        last = planCache().get(n, planning);
        lastN = n;
        lastPlanning = planning;
    }
    return last;
}

// The interleaved working copy of a transform, one per thread and grown to the longest length
// that thread has transformed. FFTW cannot run a reused plan on the records' own split arrays:
// new-array execution of a split plan needs the imaginary array at the same distance from the
// real one as when it was planned, and two separately allocated channels are not. (A plan made
// for each record's own arrays was no way out either: split plans of 65536 points ran three
// times slower than interleaved ones, the copies included.)
fftw_complex* scratch(std::size_t n) {
    thread_local ComplexBuffer buffer;
    thread_local std::size_t capacity = 0;
    if (capacity < n) {
        buffer.reset(); // the old one first: it is not needed, and memory may be tight
        capacity = 0;
        buffer = allocateComplex(n);
        capacity = n;
    }
    return buffer.get();
}

#if ZNMR_WIDE_COPIES
bool haveAvx() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0; // checks that the system saves the registers
    }();
    return have;
}

// The wide forms of the loops below; each does whole groups of four points and returns how many
// points it did.
__attribute__((target("avx"))) std::size_t interleaveAvx(const double* re, const double* im,
                                                         double* o, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d r = _mm256_loadu_pd(re + i);
        const __m256d m = _mm256_loadu_pd(im + i);
        const __m256d lo = _mm256_unpacklo_pd(r, m); // r0 m0 r2 m2
        const __m256d hi = _mm256_unpackhi_pd(r, m); // r1 m1 r3 m3
        _mm256_storeu_pd(o + 2 * i, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(o + 2 * i + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    return i;
}

__attribute__((target("avx"))) std::size_t deinterleaveAvx(const double* p, double* re, double* im,
                                                           double* magnitude, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d u = _mm256_loadu_pd(p + 2 * i);         // r0 m0 r1 m1
        const __m256d v = _mm256_loadu_pd(p + 2 * i + 4);     // r2 m2 r3 m3
        const __m256d a = _mm256_permute2f128_pd(u, v, 0x20); // r0 m0 r2 m2
        const __m256d b = _mm256_permute2f128_pd(u, v, 0x31); // r1 m1 r3 m3
        const __m256d r = _mm256_unpacklo_pd(a, b);
        const __m256d m = _mm256_unpackhi_pd(a, b);
        _mm256_storeu_pd(re + i, r);
        _mm256_storeu_pd(im + i, m);
        if (magnitude)
            _mm256_storeu_pd(magnitude + i, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(r, r),
                                                                         _mm256_mul_pd(m, m))));
    }
    return i;
}
#endif

// out[i] := (re[i], im[i]) for i < count.
void interleave(const double* re, const double* im, fftw_complex* out, std::size_t count) {
    auto* o = reinterpret_cast<double*>(out);
    std::size_t i = 0;
#if ZNMR_WIDE_COPIES
    if (haveAvx())
        i = interleaveAvx(re, im, o, count);
#endif
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        const __m128d r = _mm_loadu_pd(re + i);
        const __m128d m = _mm_loadu_pd(im + i);
        _mm_storeu_pd(o + 2 * i, _mm_unpacklo_pd(r, m));
        _mm_storeu_pd(o + 2 * i + 2, _mm_unpackhi_pd(r, m));
    }
#endif
    for (; i < count; ++i) {
        o[2 * i] = re[i];
        o[2 * i + 1] = im[i];
    }
}

// (re[i], im[i]) := in[i] and, when magnitude is not null, magnitude[i] := |in[i]|. The vector
// loops are written out because the compiler will not vectorise std::sqrt by itself: it has to
// keep errno for negative arguments, which a sum of squares never is.
void deinterleave(const fftw_complex* in, double* re, double* im, double* magnitude,
                  std::size_t count) {
    const auto* p = reinterpret_cast<const double*>(in);
    std::size_t i = 0;
#if ZNMR_WIDE_COPIES
    if (haveAvx())
        i = deinterleaveAvx(p, re, im, magnitude, count);
#endif
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        const __m128d a = _mm_loadu_pd(p + 2 * i);
        const __m128d b = _mm_loadu_pd(p + 2 * i + 2);
        const __m128d r = _mm_unpacklo_pd(a, b);
        const __m128d m = _mm_unpackhi_pd(a, b);
        _mm_storeu_pd(re + i, r);
        _mm_storeu_pd(im + i, m);
        if (magnitude)
            _mm_storeu_pd(magnitude + i,
                          _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(r, r), _mm_mul_pd(m, m))));
    }
#endif
    for (; i < count; ++i) {
        const double r = p[2 * i];
        const double m = p[2 * i + 1];
        re[i] = r;
        im[i] = m;
        if (magnitude)
            magnitude[i] = std::sqrt(r * r + m * m);
    }
}

std::atomic<unsigned> requestedThreads{0};

// The transform of both public functions. `inShift` and `outShift` rotate the points on the way
// in and out (point i is taken from, or put to, (i + shift) mod n); the half exchange is a shift
// of n/2 and costs nothing extra this way.
void transform(double* re, double* im, double* magnitude, std::size_t n, bool forward,
               std::size_t inShift, std::size_t outShift) {
    if (n == 0)
        return;
    if (!forward)
        std::swap(re, im); // see PlanCache
    const fftw_plan plan = planFor(n);
    fftw_complex* buffer = scratch(n);

    interleave(re + inShift, im + inShift, buffer, n - inShift);
    interleave(re, im, buffer + (n - inShift), inShift);
    fftw_execute_dft(plan, buffer, buffer);
    deinterleave(buffer + outShift, re, im, magnitude, n - outShift);
    deinterleave(buffer, re + (n - outShift), im + (n - outShift),
                 magnitude ? magnitude + (n - outShift) : nullptr, outShift);
}

} // namespace

std::uint32_t transformLength(std::uint32_t al) {
    constexpr std::uint32_t largest = std::uint32_t{1} << 31;
    if (al > largest)
        throw std::length_error("no transform length for " + std::to_string(al) + " points");
    return al <= 1 ? 1 : std::bit_ceil(al);
}

void fftInPlace(double* re, double* im, std::size_t n, bool forward) {
    transform(re, im, nullptr, n, forward, 0, 0);
}

void spectrumFFTInPlace(double* re, double* im, double* magnitude, std::size_t n, bool forward) {
    const std::size_t half = n / 2;
    transform(re, im, magnitude, n, forward, forward ? 0 : half, forward ? half : 0);
}

void setTransformThreads(unsigned n) {
    requestedThreads.store(n, std::memory_order_relaxed);
}

void setTransformPlanning(TransformPlanning planning) {
    requestedPlanning.store(planning, std::memory_order_relaxed);
}

TransformPlanning transformPlanning() {
    return requestedPlanning.load(std::memory_order_relaxed);
}

unsigned transformThreads() {
    const unsigned n = requestedThreads.load(std::memory_order_relaxed);
    if (n != 0)
        return n;
    return affinityCpuCount();
}

} // namespace znmr
