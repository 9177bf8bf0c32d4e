// Fitted baselines of spectra: the element, its recipe text and caption. Which points are
// baseline, and the polynomial and smoother fitted through them, are in baseline_recognition.cpp.
//
// Polynomial: a Chebyshev least-squares polynomial through the signal-free points of both
// channels, found automatically or given as ppm ranges.
//
// airPLS: the smooth line of Z.-M. Zhang, S. Chen, Y.-Z. Liang, "Baseline correction using
// adaptive iteratively reweighted penalized least squares", Analyst 135 (2010) 1138-1146, the
// Whittaker smoother (W + lambda D'D) z = W y with D the second difference, with its weights
// taken from the recognition of the signal instead of the sign of the residual: 1 on the points
// found free of signal of either sign, 0 on the lines. Across a line the smoother runs straight
// from one side to the other, so negative lines, broad lines and small lines beside tall ones
// are all left standing, where the published weights lift the line into everything below it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "data/baseline_recognition.h"
#include "data/integrals.h"
#include "data/parallel_chunks.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"
#include "data/spectrum_ops.h"

namespace znmr {

namespace {

constexpr double recognitionStiffening = 100;

std::string numberText(double x) {
    return formatGeneralC(x);
}

// "A-B" with A and B numbers, either possibly negative.
std::optional<TPpmRange> readRange(const std::string& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '-' || text[i - 1] == 'e' || text[i - 1] == 'E')
            continue;
        const auto a = parseNumber(std::string_view(text).substr(0, i));
        const auto b = parseNumber(std::string_view(text).substr(i + 1));
        if (a && b && *a != *b)
            return TPpmRange{*a, *b};
    }
    return std::nullopt;
}

} // namespace

void TBaselineFit::setPolynomial(int order, std::vector<TPpmRange> ranges) {
    FMethod = TBaselineMethod::polynomial;
    FOrder = order;
    FRanges = std::move(ranges);
    FText.clear();
}

void TBaselineFit::setAirpls(double lambda) {
    FMethod = TBaselineMethod::airpls;
    FLambda = lambda;
    FText.clear();
}

std::unique_ptr<BaselineShape> TBaselineFit::shapeFor(std::size_t n, double stiffening) const {
    if (FMethod == TBaselineMethod::polynomial)
        return polynomialShape(n, FOrder);
    const double scale = static_cast<double>(n) / lambdaReferencePoints;
    return smootherShape(n, stiffening * FLambda * scale * scale * scale * scale);
}

int TBaselineFit::fitRecords(std::vector<TFID*> records, std::optional<std::vector<bool>> given) {
    for (const TFID* fid : records)
        if (fid->domain != TDomain::dmFrequency)
            return failElement(*this, "baseline: the record is not a spectrum; apply fft first");
    if (FMethod == TBaselineMethod::airpls && (!(FLambda > 0) || !std::isfinite(FLambda)))
        return failElement(*this, "baseline: the airPLS lambda must be above 0");
    if (FMethod == TBaselineMethod::polynomial && (FOrder < 0 || FOrder > maxOrder))
        return failElement(*this, "baseline: the polynomial order must be 0 to " +
                                      std::to_string(maxOrder));
    if (records.empty() || records.front()->AL() == 0)
        return 0;
    const std::size_t n = records.front()->AL();
    for (const TFID* fid : records)
        if (fid->AL() != n)
            return failElement(*this, lengthMismatch("baseline", static_cast<std::uint32_t>(n)));
    const bool bothChannels = FMethod == TBaselineMethod::polynomial;
    const std::uint64_t points = static_cast<std::uint64_t>(n) * records.size();
    const unsigned workers = workersFor(points, records.size());

    const std::unique_ptr<BaselineShape> shape = shapeFor(n);
    if (!given) {
        // The lines are looked for in the real channel, the one shown and integrated: the
        // dispersion wings of the imaginary one reach so far that a tall line would leave no
        // baseline anywhere.
        std::vector<const std::vector<double>*> channels;
        channels.reserve(records.size());
        for (const TFID* fid : records)
            channels.push_back(&fid->real.sig);
        // While the lines are looked for, the smoother is held stiffer, so that it bridges each
        // line straight instead of bending beside it to meet the slope of the wings, which would
        // leave a residual there that takes the next pass further out.
        // A polynomial has no stiffness: its own basis serves.
        const std::unique_ptr<BaselineShape> stiff =
            FMethod == TBaselineMethod::polynomial ? nullptr : shapeFor(n, recognitionStiffening);
        given = recogniseSignalFree(channels, stiff ? *stiff : *shape, workers);
    }
    if (!shape->factorise(*given)) {
        const auto count = std::count(given->begin(), given->end(), true);
        return failElement(
            *this, "baseline: too few signal-free points (" + std::to_string(count) + ") for " +
                       (bothChannels ? "a polynomial of order " + std::to_string(FOrder)
                                     : std::string("the airPLS baseline")));
    }
    const std::size_t chunk = std::max<std::size_t>(1, pointsPerThread / n);
    parallelChunks(records.size(), chunk, workers, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            TFID& fid = *records[r];
            const std::vector<double> re = shape->fit(fid.real.sig);
            for (std::size_t i = 0; i < n; ++i)
                fid.real.sig[i] -= re[i];
            if (bothChannels) {
                const std::vector<double> im = shape->fit(fid.imag.sig);
                for (std::size_t i = 0; i < n; ++i)
                    fid.imag.sig[i] -= im[i];
            }
            fid.updateAbs();
        }
    });
    return 0;
}

int TBaselineFit::Process(TFID& fid) {
    error = false;
    errorMessage.clear();
    if (FMethod == TBaselineMethod::polynomial && !FRanges.empty())
        return failElement(*this, "baseline: ppm ranges need the data set's ppm axis");
    return fitRecords({&fid}, std::nullopt);
}

int TBaselineFit::Process(TFID_2D& set) {
    error = false;
    errorMessage.clear();
    for (const TFID& fid : set.FID)
        if (fid.domain != TDomain::dmFrequency)
            return failElement(*this, "baseline: the record is not a spectrum; apply fft first");
    std::optional<std::vector<bool>> given;
    if (FMethod == TBaselineMethod::polynomial && !FRanges.empty()) {
        if (!hasPpmAxis(set))
            return failElement(*this, "baseline: ppm ranges need a ppm axis (the data set has "
                                      "no spectrometer frequency or dwell time)");
        const std::size_t n = set.al();
        std::vector<bool> use(n, false);
        for (const TPpmRange& r : FRanges) {
            const PointRange points = pointRangeOfPpm(set, r.from, r.to);
            const double lo = std::max(0.0, std::ceil(points.from));
            const double hi = std::min(static_cast<double>(n) - 1, std::floor(points.to));
            for (double p = lo; p <= hi; ++p)
                use[static_cast<std::size_t>(p)] = true;
        }
        if (!recordsHaveLength(set, set.al()))
            return failElement(*this, lengthMismatch("baseline", set.al()));
        given = std::move(use);
    }
    std::vector<TFID*> records;
    records.reserve(set.FID.size());
    for (TFID& fid : set.FID)
        records.push_back(&fid);
    return fitRecords(std::move(records), std::move(given));
}

std::vector<bool> signalFreePoints(const TFID& spectrum) {
    TBaselineFit airpls;
    airpls.setAirpls();
    const std::unique_ptr<BaselineShape> shape =
        airpls.shapeFor(spectrum.AL(), recognitionStiffening);
    return recogniseSignalFree({&spectrum.real.sig}, *shape, 1);
}

std::string TBaselineFit::caption() const {
    if (FMethod == TBaselineMethod::airpls)
        return "airPLS baseline, lambda " + formatGeneral(FLambda);
    std::string text = "Polynomial baseline of order " + std::to_string(FOrder);
    if (FRanges.empty())
        return text + " on the signal-free points";
    text += " on ";
    for (std::size_t i = 0; i < FRanges.size(); ++i)
        text += (i ? ", " : "") + formatGeneral(FRanges[i].from) + " to " +
                formatGeneral(FRanges[i].to);
    return text + " ppm";
}

std::string TBaselineFit::recipeArgument() const {
    if (!FText.empty())
        return FText;
    if (FMethod == TBaselineMethod::airpls)
        return FLambda == defaultLambda ? "airpls" : "airpls:" + numberText(FLambda);
    std::string text = "poly:" + std::to_string(FOrder);
    for (std::size_t i = 0; i < FRanges.size(); ++i)
        text += (i ? "," : ":") + numberText(FRanges[i].from) + "-" + numberText(FRanges[i].to);
    return text;
}

std::unique_ptr<TBaselineFit> TBaselineFit::fromRecipe(const std::string& arg) {
    auto e = std::make_unique<TBaselineFit>();
    const std::vector<std::string> parts = splitAt(arg, ':');
    if (parts[0] == "airpls") {
        if (parts.size() > 2)
            return nullptr;
        double lambda = defaultLambda;
        if (parts.size() == 2) {
            const auto v = parseNumber(parts[1]);
            if (!v || !(*v > 0))
                return nullptr;
            lambda = *v;
        }
        e->setAirpls(lambda);
    } else if (parts[0] == "poly") {
        if (parts.size() < 2 || parts.size() > 3)
            return nullptr;
        const auto order = parseInteger(parts[1]);
        if (!order || *order < 0 || *order > maxOrder)
            return nullptr;
        std::vector<TPpmRange> ranges;
        if (parts.size() == 3) {
            for (const std::string& r : splitAt(parts[2], ',')) {
                const auto range = readRange(r);
                if (!range)
                    return nullptr;
                ranges.push_back(*range);
            }
        }
        e->setPolynomial(static_cast<int>(*order), std::move(ranges));
    } else {
        return nullptr;
    }
    e->FText = arg;
    return e;
}

} // namespace znmr
