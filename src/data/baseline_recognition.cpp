// Which points of a spectrum are baseline, and the shapes fitted through them.
//
// The recognition follows the scheme of Cobas, Bernstein, Martín-Pastor and Tahoces ("A new
// general-purpose fully automatic baseline-correction procedure for 1D and 2D NMR data",
// J. Magn. Reson. 183 (2006) 145-151): the signal is told from the baseline by derivatives taken
// at several widths (the Haar wavelet: the mean of the s points after a point less that of the s
// points before it) against their own noise, and the baseline is then fitted through the rest.
// A narrow line shows at the small widths, a line of 5% of the spectral width only at the wide
// ones, where the noise is averaged down; a slow baseline roll shows at none, since the fit is
// taken off before the next look. Both signs count alike, so inverted lines are kept, unlike in
// airPLS proper (Zhang, Chen, Liang, Analyst 135 (2010) 1138), whose weights come from the sign
// of the residual and which therefore lifts its baseline into every negative line.
//
// Besides the slopes, the level of the residual smoothed over up to 33 points is compared with its
// noise, which holds the top of a broad line and the wings of a tall one, where the slope is
// too small to be seen. Each statistic's noise is its median absolute deviation over the points
// taken as baseline, so correlation between neighbouring points (zero fill, apodization) is
// allowed for without being modelled. Each run of signal found is widened, since the wings of a
// line stand above the noise further out than any statistic of its own width shows.
//
// Recognition and fit alternate: the first look is at the slopes of the data as they are, the
// later ones at slopes and levels of the residual of the last fit through the points then taken
// as free, until the set of free points no longer changes. On a set of records the signal of all
// of them is put together at every pass, so that every record is fitted through the same points
// and a line present in one record only is kept in all.
#include "data/baseline_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <Eigen/Dense>

#include "data/parallel_chunks.h"

namespace znmr {

namespace {

// ----------------------------------------------------------------------------- polynomial

class PolynomialShape final : public BaselineShape {
public:
    PolynomialShape(std::size_t n, int order)
        : basis_(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(order + 1)) {
        const Eigen::Index terms = basis_.cols();
        for (std::size_t i = 0; i < n; ++i) {
            const auto r = static_cast<Eigen::Index>(i);
            const double x =
                n > 1 ? 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1 : 0.0;
            basis_(r, 0) = 1;
            if (terms > 1)
                basis_(r, 1) = x;
            for (Eigen::Index k = 2; k < terms; ++k)
                basis_(r, k) = 2 * x * basis_(r, k - 1) - basis_(r, k - 2);
        }
    }

    bool factorise(const std::vector<bool>& free) override {
        rows_.clear();
        for (std::size_t i = 0; i < free.size(); ++i)
            if (free[i])
                rows_.push_back(static_cast<Eigen::Index>(i));
        if (static_cast<Eigen::Index>(rows_.size()) < basis_.cols())
            return false;
        Eigen::MatrixXd a(static_cast<Eigen::Index>(rows_.size()), basis_.cols());
        for (std::size_t r = 0; r < rows_.size(); ++r)
            a.row(static_cast<Eigen::Index>(r)) = basis_.row(rows_[r]);
        qr_.compute(a);
        return qr_.rank() == basis_.cols();
    }

    std::vector<double> fit(const std::vector<double>& y) const override {
        Eigen::VectorXd b(static_cast<Eigen::Index>(rows_.size()));
        for (std::size_t r = 0; r < rows_.size(); ++r)
            b(static_cast<Eigen::Index>(r)) = y[static_cast<std::size_t>(rows_[r])];
        const Eigen::VectorXd c = qr_.solve(b);
        const Eigen::VectorXd z = basis_ * c;
        return {z.data(), z.data() + z.size()};
    }

private:
    Eigen::MatrixXd basis_; // every point's Chebyshev terms
    std::vector<Eigen::Index> rows_;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr_;
};

// ------------------------------------------------------------------------------- smoother

// (W + lambda D'D) is pentadiagonal; its LDL' is kept as the diagonal d and the two
// subdiagonals of L, so that each channel costs two sweeps.
class SmootherShape final : public BaselineShape {
public:
    SmootherShape(std::size_t n, double lambda)
        : lambda_(lambda), w_(n), d_(n), l1_(n, 0.0), l2_(n, 0.0) {}

    bool factorise(const std::vector<bool>& free) override {
        const std::size_t n = w_.size();
        if (std::count(free.begin(), free.end(), true) < 2)
            return false;
        const auto rowValid = [n](std::ptrdiff_t r) {
            return r >= 0 && r <= static_cast<std::ptrdiff_t>(n) - 3;
        };
        for (std::size_t i = 0; i < n; ++i) {
            w_[i] = free[i] ? 1.0 : 0.0;
            const auto si = static_cast<std::ptrdiff_t>(i);
            double di = w_[i] + lambda_ * ((rowValid(si - 2) ? 1 : 0) + (rowValid(si - 1) ? 4 : 0) +
                                           (rowValid(si) ? 1 : 0));
            if (i >= 2) {
                // A[i][i-2] = lambda when row i-2 of D exists.
                l2_[i] = (rowValid(si - 2) ? lambda_ : 0) / d_[i - 2];
                di -= l2_[i] * l2_[i] * d_[i - 2];
            }
            if (i >= 1) {
                // A[i][i-1] = -2 lambda for each of rows i-2 and i-1 of D that exists.
                const double a1 =
                    -2 * lambda_ * ((rowValid(si - 2) ? 1 : 0) + (rowValid(si - 1) ? 1 : 0));
                const double correction = i >= 2 ? l2_[i] * d_[i - 2] * l1_[i - 1] : 0;
                l1_[i] = (a1 - correction) / d_[i - 1];
                di -= l1_[i] * l1_[i] * d_[i - 1];
            }
            d_[i] = di;
        }
        return std::all_of(d_.begin(), d_.end(), [](double v) { return v > 0; });
    }

    std::vector<double> fit(const std::vector<double>& y) const override {
        const std::size_t n = w_.size();
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            double v = w_[i] * y[i];
            if (i >= 1)
                v -= l1_[i] * x[i - 1];
            if (i >= 2)
                v -= l2_[i] * x[i - 2];
            x[i] = v;
        }
        for (std::size_t i = 0; i < n; ++i)
            x[i] /= d_[i];
        for (std::size_t k = n; k-- > 0;) {
            if (k + 1 < n)
                x[k] -= l1_[k + 1] * x[k + 1];
            if (k + 2 < n)
                x[k] -= l2_[k + 2] * x[k + 2];
        }
        return x;
    }

private:
    double lambda_;
    std::vector<double> w_, d_, l1_, l2_;
};

// ---------------------------------------------------------------------------- recognition

// In a single record a statistic beyond this many of its noise deviations from its median is
// signal (if beyond the floor below too). Over R records the limit is raised to
// sqrt(d^2 + 2 ln R), which keeps the chance of noise passing it somewhere in the records about
// that of one record (the Gaussian tail falls as exp(-d^2 / 2)): otherwise every record would add
// its own few noise points, and a set of hundreds would leave no baseline.
constexpr double signalDeviations = 4;
// The widest slope looked at is this fraction of the record; the level is looked at over at most
// 2 maxLevelHalfWidth + 1 points, which shows the top of a broad line well under the noise of a
// point while the level of a tall narrow line spreads no further than that.
constexpr std::size_t widestSlopeFraction = 128;
constexpr std::size_t maxLevelHalfWidth = 16;
// Each run of signal is widened on both sides by its own length, at least minimumWidening
// points and at most a sixteenth of the record: the wings of a line stand above the noise
// further out than any of the statistics shows them, and runs of neighbouring lines merge into
// one whose length says nothing of how far their wings reach.
constexpr std::size_t widestWideningFraction = 16;
constexpr std::size_t minimumWidening = 4;
constexpr int maxPasses = 8;
// The recognition ends when a pass changes no more than this fraction of the points.
constexpr std::size_t settledFraction = 500;
// The noise of a statistic is taken from about this many points.
constexpr std::size_t noiseSamples = 2048;
// The least deviation taken as signal, relative to the statistic's largest: the spectrum of a
// line 10^5 times its noise shows baseline features far above the noise (the ripple of the
// digital filter, the dispersion of a line a degree off phase, the roll of a first point
// slightly off), which no smooth baseline follows exactly and which would otherwise be taken
// for lines until none of the record was left.
// The level's floor is the higher: the wings of the tall lines are followed by the slopes,
// while the level is there for the tops of the broad ones.
constexpr double slopeFloor = 1e-3;
constexpr double levelFloor = 1e-2;

double medianOf(std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Marks in `signal` the points where `stat` leaves its noise, both judged on the free points.
void markOutliers(const std::vector<double>& stat, const std::vector<bool>& free, double deviations,
                  double relativeFloor, double leastNoise, std::vector<double>& scratch,
                  std::vector<char>& signal) {
    scratch.clear();
    double largest = 0;
    for (std::size_t i = 0; i < stat.size(); ++i)
        largest = std::max(largest, std::abs(stat[i]));
    // The median and its deviation from every stride-th free point, at most noiseSamples of them.
    const std::size_t stride = std::max<std::size_t>(1, stat.size() / noiseSamples);
    for (std::size_t i = 0; i < stat.size(); i += stride)
        if (free[i])
            scratch.push_back(stat[i]);
    if (scratch.empty())
        return;
    const double centre = medianOf(scratch);
    for (double& v : scratch)
        v = std::abs(v - centre);
    const double limit = std::max(deviations * std::max(1.4826 * medianOf(scratch), leastNoise),
                                  relativeFloor * largest);
    for (std::size_t i = 0; i < stat.size(); ++i)
        if (std::abs(stat[i] - centre) > limit)
            signal[i] = 1;
}

// The level and slope statistics of residual r at every width, into `signal`.
void markSignal(const std::vector<double>& r, const std::vector<bool>& free, double deviations,
                bool levels, std::vector<char>& signal) {
    const std::size_t n = r.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + r[i];
    const auto sum = [&](std::size_t from, std::size_t to) { return prefix[to] - prefix[from]; };
    std::vector<double> stat(n), scratch;
    scratch.reserve(n);
    // The noise of a point, from the steps between free neighbours: the least the noise of each
    // statistic can be if the noise is white. The statistics' own spread over the free points
    // also counts the correlation of neighbours, but a flexible fit takes the slow part of the
    // noise with it, which would let every pass find more signal beside the last.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (free[i] && free[i + 1])
            scratch.push_back(std::abs(r[i + 1] - r[i]));
    const double sigma = scratch.empty() ? 0 : 1.4826 * medianOf(scratch) / std::sqrt(2.0);
    const std::size_t widest = std::max<std::size_t>(1, n / widestSlopeFraction);
    for (std::size_t s = 1; s <= widest && 2 * s + 1 <= n; s *= 2) {
        // The window centred on each point, held inside the record at the ends.
        const auto centre = [&](std::size_t i) { return std::clamp(i, s, n - 1 - s); };
        const auto width = static_cast<double>(s);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = centre(i);
            stat[i] = (sum(c + 1, c + s + 1) - sum(c - s, c)) / width;
        }
        markOutliers(stat, free, deviations, slopeFloor, sigma * std::sqrt(2 / width), scratch,
                     signal);
        if (!levels || s > maxLevelHalfWidth)
            continue;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = centre(i);
            stat[i] = sum(c - s, c + s + 1) / (2 * width + 1);
        }
        markOutliers(stat, free, deviations, levelFloor, sigma / std::sqrt(2 * width + 1), scratch,
                     signal);
    }
}

// The free points: those outside the widened runs of signal.
std::vector<bool> freeOutside(const std::vector<char>& signal) {
    const std::size_t n = signal.size();
    std::vector<bool> free(n, true);
    std::size_t i = 0;
    while (i < n) {
        if (!signal[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && signal[j])
            ++j;
        const std::size_t widen = std::clamp(j - i, minimumWidening,
                                             std::max(minimumWidening, n / widestWideningFraction));
        const std::size_t lo = i >= widen ? i - widen : 0;
        const std::size_t hi = std::min(n, j + widen);
        for (std::size_t k = lo; k < hi; ++k)
            free[k] = false;
        i = j;
    }
    return free;
}

} // namespace

std::unique_ptr<BaselineShape> polynomialShape(std::size_t n, int order) {
    return std::make_unique<PolynomialShape>(n, order);
}

std::unique_ptr<BaselineShape> smootherShape(std::size_t n, double lambda) {
    return std::make_unique<SmootherShape>(n, lambda);
}

std::vector<bool> recogniseSignalFree(const std::vector<const std::vector<double>*>& channels,
                                      BaselineShape& shape, unsigned workers) {
    if (channels.empty())
        return {};
    const std::size_t n = channels.front()->size();
    std::vector<bool> free(n, true);
    if (n < 3)
        return free;
    const std::size_t chunk = std::max<std::size_t>(1, pointsPerThread / n);
    const double deviations = std::sqrt(signalDeviations * signalDeviations +
                                        2 * std::log(static_cast<double>(channels.size())));
    for (int pass = 0; pass < maxPasses; ++pass) {
        // The first look is at the slopes of the data as they are, which show the lines through
        // any offset and slow roll; the levels are looked at once a baseline is taken off.
        const bool fitted = pass > 0;
        if (fitted && !shape.factorise(free))
            break;
        std::vector<char> signal(n, 0);
        std::mutex signalMutex;
        parallelChunks(channels.size(), chunk, workers, [&](std::size_t begin, std::size_t end) {
            std::vector<char> mine(n, 0);
            for (std::size_t c = begin; c < end; ++c) {
                const std::vector<double>& y = *channels[c];
                if (!fitted) {
                    markSignal(y, free, deviations, false, mine);
                    continue;
                }
                const std::vector<double> z = shape.fit(y);
                std::vector<double> r(n);
                for (std::size_t i = 0; i < n; ++i)
                    r[i] = y[i] - z[i];
                markSignal(r, free, deviations, true, mine);
            }
            // Put together in any order: a point is signal if it is in any record.
            const std::lock_guard lock(signalMutex);
            for (std::size_t i = 0; i < n; ++i)
                signal[i] |= mine[i];
        });
        std::vector<bool> next = freeOutside(signal);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < n; ++i)
            changed += next[i] != free[i] ? 1 : 0;
        free = std::move(next);
        if (changed <= n / settledFraction)
            break;
    }
    return free;
}

} // namespace znmr
