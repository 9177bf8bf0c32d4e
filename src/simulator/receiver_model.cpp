#include "simulator/receiver_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>

#include "common/ascii.h"

namespace znmr::sim {

namespace {

using Complex = std::complex<double>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The recurrence z ← z·r drifts by about one rounding per step; an exact exp every so many
// points keeps the error far below one count even for 2^20 points.
constexpr std::size_t kReanchorPoints = 1024;
// Waveforms kept for reuse: a phase cycle of four codes with matching pulse phases gives
// blocks that differ only by ±1, ±i, so one entry usually suffices; a few more cover runs that
// alternate between a handful of states.
constexpr std::size_t kCachedWaveforms = 4;
// A block reuses a cached waveform when its coefficients are that waveform's times α with a
// residual this small relative to their size: the reused samples are then off by far less
// than the rounding to counts.
constexpr double kReuseRelativeResidual = 1e-9;
// Isochromats synthesized side by side: independent recurrences hide the multiply latency.
constexpr std::size_t kLanes = 4;
// A refocusing band peaks when its dephasing time comes back to 0; those times are kept to the
// nanosecond, so that scans of one program share them, and a block keeps at most this many
// (a further one joins the nearest).
constexpr double kRefocusResolutionSeconds = 1e-9;
constexpr std::size_t kMostRefocusTimes = 8;

constexpr std::size_t kNoiseTableBits = 16;
constexpr std::size_t kNoiseTableSize = std::size_t{1} << kNoiseTableBits;

// exp(−i·code·π/2) exactly, so that codes 0 and 2 (and 1 and 3) cancel a DC offset to the bit.
constexpr std::array<Complex, 4> kAcquisitionPhase{Complex(1, 0), Complex(0, -1), Complex(-1, 0),
                                                   Complex(0, 1)};

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Standard-normal values, corrected to mean 0 and variance 1 exactly, so that the noise of a
// block has the standard deviation asked for and not the table's sampling error.
std::vector<double> normalTable(std::uint32_t seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<double> table(kNoiseTableSize);
    double sum = 0.0;
    for (auto& x : table) {
        x = normal(generator);
        sum += x;
    }
    const double mean = sum / static_cast<double>(table.size());
    double squares = 0.0;
    for (auto& x : table) {
        x -= mean;
        squares += x * x;
    }
    const double scale = 1.0 / std::sqrt(squares / static_cast<double>(table.size()));
    for (auto& x : table)
        x *= scale;
    return table;
}

std::int32_t toCount(double x) {
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    if (!(x == x))
        return 0;
    return static_cast<std::int32_t>(std::lrint(std::clamp(x, lowest, highest)));
}

void putBigEndian(char* out, std::int32_t value) {
    std::uint32_t u = static_cast<std::uint32_t>(value);
    if constexpr (std::endian::native == std::endian::little)
        u = __builtin_bswap32(u);
    std::memcpy(out, &u, sizeof u);
}

} // namespace

std::vector<double> filterTaps(const std::string& coefficients) {
    constexpr std::size_t digits = 3;
    if (coefficients.size() % digits != 0)
        return {};
    std::vector<double> taps;
    taps.reserve(coefficients.size() / digits);
    for (std::size_t p = 0; p < coefficients.size(); p += digits) {
        int word = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            const int v = hexDigit(coefficients[p + d]);
            if (v < 0)
                return {};
            word = word * 16 + v;
        }
        if (word >= 0x800) // 12-bit two's complement
            word -= 0x1000;
        taps.push_back(word / kFilterCoefficientScale);
    }
    return taps;
}

Complex filterResponse(const std::vector<double>& taps, double frequencyHz, double decayHz) {
    // exp((growth + i·step)·m) by its recurrence, re-anchored every so many taps.
    const Complex exponent(kTwoPi * decayHz / kReceiverInputRateHz,
                           -kTwoPi * frequencyHz / kReceiverInputRateHz);
    const Complex ratio = std::exp(exponent);
    constexpr std::size_t kAnchor = 64;
    Complex sum, z;
    for (std::size_t m = 0; m < taps.size(); ++m) {
        z = m % kAnchor == 0 ? std::exp(exponent * static_cast<double>(m)) : z * ratio;
        sum += taps[m] * z;
    }
    return sum;
}

struct ReceiverModel::Impl {
    // One term of the signal: an isochromat, or the DC offset as a term that neither turns nor
    // decays (the last one).
    // A term whose band refocuses at time τ into the window grows as exp(+π·band·t) up to τ
    // and decays as exp(−π·band·t) after it; one that is dephasing decays from the start.
    // The filter acts on a decaying (growing) exponential as its response at the complex
    // frequency offset ± i·band/2: a band's envelope comes out delayed with the rest, and a
    // refocusing one turns where its two filtered parts meet.
    struct Term {
        Complex response;           // filter response (times its gain), dephasing
        Complex responseRefocusing; // the same for the part before its band's refocusing
        Complex exponent;           // (−1/T2 + i·2π·offset) per second
        double bandPiHz;            // π · the band width of its isochromat
        Complex perPoint;           // exp((exponent − π·band)·DW): dephasing
        Complex refocusing;         // exp((exponent + π·band)·DW): before its band's refocusing
        double filterDelay;         // seconds the filter moves a refocusing band's top
    };
    // The coefficients of a block, one set per refocusing time (the first is 0: none).
    struct Coefficients {
        std::vector<double> refocusAt;
        std::vector<Complex> values; // refocusAt.size() × terms.size()
    };
    struct Waveform {
        Coefficients coefficients;
        std::vector<double> re, im;
    };

    std::uint32_t al = 0;
    double dwellSeconds = 0.0;
    std::vector<Term> terms;
    double gain = 1.0;
    double noisePerScan = 0.0;
    Complex dcPerScan;

    Coefficients coefficients; // the block being summed
    std::uint32_t scans = 0;

    std::vector<Waveform> cache;          // most recently used first
    std::vector<double> blockRe, blockIm; // kept between blocks: no page faults per block
    std::vector<double> noiseTable;
    std::uint64_t noiseState = 0;

    void clearCoefficients();
    std::size_t refocusSet(double refocusAt);
    void synthesize(Waveform& w) const;
    void synthesizeSet(Waveform& w, std::size_t set) const;
    // The noise-free block for the current coefficients, from the cache or made fresh.
    void noiseFree(std::vector<double>& re, std::vector<double>& im);
    void addNoise(double sigma);
};

void ReceiverModel::Impl::clearCoefficients() {
    coefficients.refocusAt.assign(1, 0.0);
    coefficients.values.assign(terms.size(), Complex());
}

std::size_t ReceiverModel::Impl::refocusSet(double refocusAt) {
    auto& at = coefficients.refocusAt;
    for (std::size_t g = 0; g < at.size(); ++g)
        if (at[g] == refocusAt)
            return g;
    if (at.size() < kMostRefocusTimes) {
        at.push_back(refocusAt);
        coefficients.values.resize(at.size() * terms.size());
        return at.size() - 1;
    }
    std::size_t nearest = 0;
    for (std::size_t g = 1; g < at.size(); ++g)
        if (std::fabs(at[g] - refocusAt) < std::fabs(at[nearest] - refocusAt))
            nearest = g;
    return nearest;
}

void ReceiverModel::Impl::synthesize(Waveform& w) const {
    w.re.assign(al, 0.0);
    w.im.assign(al, 0.0);
    for (std::size_t g = 0; g < w.coefficients.refocusAt.size(); ++g)
        synthesizeSet(w, g);
}

void ReceiverModel::Impl::synthesizeSet(Waveform& w, std::size_t set) const {
    const double refocusAt = w.coefficients.refocusAt[set];
    const Complex* coefficient = w.coefficients.values.data() + set * terms.size();
    std::vector<std::size_t> active;
    for (std::size_t k = 0; k < terms.size(); ++k)
        if (coefficient[k] != Complex())
            active.push_back(k);
    // The first point at or after the refocusing: the recurrence changes there. The terms of
    // a set share their filter's delay but for the far wings outside its pass band, which
    // hardly count, so the set turns at once.
    double delay = 0.0;
    if (refocusAt > 0.0) {
        double weight = 0.0;
        for (const std::size_t k : active) {
            delay += std::abs(coefficient[k]) * terms[k].filterDelay;
            weight += std::abs(coefficient[k]);
        }
        delay = weight > 0.0 ? delay / weight : 0.0;
    }
    const double turnsAt = refocusAt > 0.0 ? std::max(0.0, refocusAt + delay) : 0.0;
    const std::size_t turn = turnsAt > 0.0 ? static_cast<std::size_t>(std::min<double>(
                                                 al, std::ceil(turnsAt / dwellSeconds - 1e-9)))
                                           : 0;
    // The exact value of a term at point j: before its refocusing it grows with its band, after
    // it decays, each part with its filter response. c·exp(x) with a large x comes from a c
    // as small, its band's loss so far: their product is formed by logarithms.
    auto scaled = [](Complex c, Complex x) {
        if (c == Complex())
            return Complex();
        if (x.real() < 700.0)
            return c * std::exp(x);
        return std::polar(std::exp(std::log(std::abs(c)) + x.real()), std::arg(c) + x.imag());
    };
    auto exact = [&](const Term& t, Complex c, std::size_t j) {
        const double seconds = static_cast<double>(j) * dwellSeconds;
        if (j < turn)
            return scaled(c * t.responseRefocusing, (t.exponent + t.bandPiHz) * seconds);
        return scaled(c * t.response,
                      (t.exponent - t.bandPiHz) * seconds + 2.0 * t.bandPiHz * refocusAt);
    };

    for (std::size_t first = 0; first < active.size(); first += kLanes) {
        const std::size_t lanes = std::min(kLanes, active.size() - first);
        std::array<Complex, kLanes> start{};
        for (std::size_t l = 0; l < lanes; ++l)
            start[l] = coefficient[active[first + l]];
        for (std::size_t j0 = 0; j0 < al;) {
            std::size_t j1 = std::min<std::size_t>(al, j0 + kReanchorPoints);
            if (j0 < turn)
                j1 = std::min(j1, turn);
            std::array<double, kLanes> zr{}, zi{}, rr{}, ri{};
            for (std::size_t l = 0; l < lanes; ++l) {
                const Term& t = terms[active[first + l]];
                const Complex z = exact(t, start[l], j0);
                const Complex r = j0 < turn ? t.refocusing : t.perPoint;
                zr[l] = z.real();
                zi[l] = z.imag();
                rr[l] = r.real();
                ri[l] = r.imag();
            }
            for (std::size_t j = j0; j < j1; ++j) {
                double sr = 0.0, si = 0.0;
                for (std::size_t l = 0; l < kLanes; ++l) {
                    sr += zr[l];
                    si += zi[l];
                    const double nr = zr[l] * rr[l] - zi[l] * ri[l];
                    zi[l] = zr[l] * ri[l] + zi[l] * rr[l];
                    zr[l] = nr;
                }
                w.re[j] += sr;
                w.im[j] += si;
            }
            j0 = j1;
        }
    }
}

void ReceiverModel::Impl::noiseFree(std::vector<double>& re, std::vector<double>& im) {
    double size = 0.0;
    for (const Complex& c : coefficients.values)
        size += std::norm(c);
    if (size == 0.0) {
        re.assign(al, 0.0);
        im.assign(al, 0.0);
        return;
    }
    for (std::size_t e = 0; e < cache.size(); ++e) {
        if (cache[e].coefficients.refocusAt != coefficients.refocusAt)
            continue;
        const auto& cached = cache[e].coefficients.values;
        const auto& values = coefficients.values;
        double denominator = 0.0;
        Complex numerator;
        for (std::size_t k = 0; k < cached.size(); ++k) {
            denominator +=
                cached[k].real() * cached[k].real() + cached[k].imag() * cached[k].imag();
            numerator += std::conj(cached[k]) * values[k];
        }
        const Complex alpha(numerator.real() / denominator, numerator.imag() / denominator);
        double residual = 0.0;
        for (std::size_t k = 0; k < cached.size(); ++k)
            residual += std::norm(values[k] - alpha * cached[k]);
        if (residual > kReuseRelativeResidual * kReuseRelativeResidual * size)
            continue;
        std::rotate(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(e),
                    cache.begin() + static_cast<std::ptrdiff_t>(e) + 1);
        const Waveform& w = cache.front();
        re.resize(al);
        im.resize(al);
        const double ar = alpha.real(), ai = alpha.imag();
        for (std::size_t j = 0; j < al; ++j) {
            re[j] = w.re[j] * ar - w.im[j] * ai;
            im[j] = w.re[j] * ai + w.im[j] * ar;
        }
        return;
    }
    Waveform fresh;
    fresh.coefficients = coefficients;
    synthesize(fresh);
    re = fresh.re;
    im = fresh.im;
    if (cache.size() == kCachedWaveforms)
        cache.pop_back();
    cache.insert(cache.begin(), std::move(fresh));
}

void ReceiverModel::Impl::addNoise(double sigma) {
    // One 64-bit draw gives the two table indices of a sample.
    const double* table = noiseTable.data();
    constexpr std::uint64_t mask = kNoiseTableSize - 1;
    for (std::size_t j = 0; j < al; ++j) {
        const std::uint64_t bits = splitmix64(noiseState);
        blockRe[j] += sigma * table[bits & mask];
        blockIm[j] += sigma * table[(bits >> kNoiseTableBits) & mask];
    }
}

ReceiverModel::ReceiverModel(const SampleDescription& sample, const ReceiverSettings& settings,
                             std::vector<double> offsetsHz, std::vector<double> t2Seconds,
                             std::uint32_t seed, std::vector<double> bandWidthsHz)
    : impl_(std::make_shared<Impl>()) {
    if (offsetsHz.size() != t2Seconds.size())
        throw std::invalid_argument("ReceiverModel: offsets and T2 differ in count");
    if (bandWidthsHz.empty())
        bandWidthsHz.assign(offsetsHz.size(), 0.0);
    if (bandWidthsHz.size() != offsetsHz.size())
        throw std::invalid_argument("ReceiverModel: offsets and band widths differ in count");
    Impl& m = *impl_;
    m.al = settings.al;
    m.dwellSeconds = settings.dwellSeconds();

    const std::vector<double> taps =
        settings.filter != 0 ? filterTaps(settings.coefficients) : std::vector<double>{};
    const bool filtered = !taps.empty();
    const auto response = [&](double hz, double decayHz) {
        return filtered ? kFilterGain * filterResponse(taps, hz, decayHz) : Complex(1, 0);
    };
    double noiseGain = 1.0;
    if (filtered) {
        double squares = 0.0;
        for (const double t : taps)
            squares += t * t;
        noiseGain = kFilterGain * std::sqrt(squares);
    }
    m.noisePerScan = sample.noise * noiseGain;
    m.dcPerScan = Complex(sample.dcOffsetReal, sample.dcOffsetImag);
    m.gain = sample.gain;

    for (std::size_t k = 0; k < offsetsHz.size(); ++k) {
        const Complex exponent(-1.0 / t2Seconds[k], kTwoPi * offsetsHz[k]);
        const double band = std::numbers::pi * bandWidthsHz[k];
        const double halfBand = bandWidthsHz[k] / 2.0;
        const Complex dephasing = response(offsetsHz[k], halfBand);
        const Complex refocusing = response(offsetsHz[k], -halfBand);
        // Where H+·exp(−π·band·(t − 2τ)) meets H−·exp(π·band·t) in size: τ plus the delay.
        const double delay =
            band > 0.0 && std::abs(dephasing) > 0.0 && std::abs(refocusing) > 0.0
                ? std::log(std::abs(dephasing) / std::abs(refocusing)) / (2.0 * band)
                : 0.0;
        m.terms.push_back({dephasing, refocusing, exponent, band,
                           std::exp((exponent - band) * m.dwellSeconds),
                           std::exp((exponent + band) * m.dwellSeconds), delay});
    }
    const Complex dc = response(0.0, 0.0);
    m.terms.push_back({dc, dc, Complex(), 0.0, Complex(1, 0), Complex(1, 0), 0.0});
    m.clearCoefficients();

    m.noiseTable = normalTable(seed);
    m.noiseState = seed;
}

void ReceiverModel::addScan(const std::vector<std::complex<double>>& transverse, int acqPhase) {
    if (transverse.size() + 1 != impl_->terms.size())
        throw std::invalid_argument("ReceiverModel::addScan: wrong number of isochromats");
    std::vector<Coherence> coherences;
    coherences.reserve(transverse.size());
    for (std::size_t k = 0; k < transverse.size(); ++k)
        coherences.push_back({k, transverse[k], 0.0});
    addCoherences(coherences, acqPhase);
}

void ReceiverModel::addCoherences(const std::vector<Coherence>& coherences, int acqPhase) {
    Impl& m = *impl_;
    const std::size_t n = m.terms.size();
    // In counts, like the DC offset, so that the reuse test weighs both alike.
    const Complex phase = kAcquisitionPhase[static_cast<std::size_t>(acqPhase & 3)];
    const Complex counts = phase * m.gain;
    // The pathways of one scan mostly share a few dephasing times: the last set is reused.
    double lastDephasing = 0.0;
    std::size_t lastSet = 0;
    for (const Coherence& c : coherences) {
        if (c.isochromat + 1 >= n)
            throw std::invalid_argument("ReceiverModel::addScan: no such isochromat");
        std::size_t set = 0;
        if (c.dephasingSeconds < 0.0 && m.terms[c.isochromat].bandPiHz > 0.0) {
            if (c.dephasingSeconds != lastDephasing) {
                lastDephasing = c.dephasingSeconds;
                const double at = std::round(-lastDephasing / kRefocusResolutionSeconds) *
                                  kRefocusResolutionSeconds;
                lastSet = at > 0.0 ? m.refocusSet(at) : 0;
            }
            set = lastSet;
        }
        m.coefficients.values[set * n + c.isochromat] += c.transverse * counts;
    }
    m.coefficients.values[n - 1] += m.dcPerScan * phase;
    ++m.scans;
}

std::uint32_t ReceiverModel::scansInBlock() const {
    return impl_->scans;
}

std::string ReceiverModel::takeBlock() {
    Impl& m = *impl_;
    constexpr std::size_t bytesPerSample = 8;
    std::string block(std::size_t{m.al} * bytesPerSample, '\0');
    if (m.scans == 0)
        return block;

    m.noiseFree(m.blockRe, m.blockIm);
    const double sigma = m.noisePerScan * std::sqrt(static_cast<double>(m.scans));
    if (sigma > 0.0)
        m.addNoise(sigma);
    char* out = block.data();
    for (std::size_t j = 0; j < m.al; ++j, out += bytesPerSample) {
        putBigEndian(out, toCount(m.blockRe[j]));
        putBigEndian(out + 4, toCount(m.blockIm[j]));
    }

    m.clearCoefficients();
    m.scans = 0;
    return block;
}

} // namespace znmr::sim
