// Peaks, integrals and relaxation fits of a data set's spectra, as values: lists of dicts.

#include "bindings.h"
#include "data_set.h"

#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <utility>

#include "common/number_format.h"
#include "data/integrals.h"
#include "data/peak_list.h"
#include "data/relaxation_fit.h"
#include "data/spectral_axis.h"

namespace znmr::python {

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// The index is checked first because FID[k] is read without a bounds check right after it. A bad
// index raises IndexError, a time signal ValueError, so callers can cast k to an unsigned type
// once this returns.
void requireSpectrum(const DataSet& d, long long k) {
    requireRecord(d, k);
    if (d.set.FID[static_cast<std::size_t>(k)].domain != TDomain::dmFrequency)
        throw py::value_error("record " + std::to_string(k) +
                              " is not a spectrum; apply fft first");
}

// Gives None rather than leaving the key out, so the dicts have the same keys with or without a
// ppm axis.
py::object ppmOrNone(const TFID_2D& set, double point) {
    return hasPpmAxis(set) ? py::cast(pointPpm(set, point)) : py::none();
}

// Ranges in ppm when the set has a ppm axis, in points otherwise, each within the spectrum.
std::vector<PointRange> spectrumRanges(const TFID_2D& set, const Ranges& given) {
    // This one test decides both how the numbers are read and which unit the error messages name.
    const bool ppm = hasPpmAxis(set);
    const char* unit = ppm ? " ppm" : " points";
    std::vector<PointRange> ranges;
    for (const auto& [a, b] : given) {
        // NaN and infinities are stopped before they reach the conversion to points, and equal
        // ends such as 4.2:4.2 are refused because they span nothing.
        if (!std::isfinite(a) || !std::isfinite(b) || a == b)
            throw py::value_error("range " + formatGeneral(a) + ":" + formatGeneral(b) +
                                  " wants two different finite numbers");
        const PointRange r = ppm ? pointRangeOfPpm(set, a, b) : pointRange(a, b);
        if (!withinSpectrum(set, r)) {
            // The last point's index, for instance 1023 for 1024 points. The cast comes before the
            // subtraction, so the arithmetic is done in floating point and cannot wrap around.
            const double last = static_cast<double>(set.al()) - 1;
            throw py::value_error("range " + formatGeneral(a) + ":" + formatGeneral(b) + unit +
                                  " lies outside the spectrum or reaches past its ends, " +
                                  formatGeneral(ppm ? pointPpm(set, 0) : 0, 6) + " to " +
                                  formatGeneral(ppm ? pointPpm(set, last) : last, 6) + unit);
        }
        ranges.push_back(r);
    }
    return ranges;
}

// Starts a result entry with the range in both units; integrals and fitRelaxationOf then add their
// own keys to the same dict.
py::dict rangeDict(const TFID_2D& set, const PointRange& r) {
    return py::dict(py::arg("from_point") = r.from, py::arg("to_point") = r.to,
                    py::arg("from_ppm") = ppmOrNone(set, r.from),
                    py::arg("to_ppm") = ppmOrNone(set, r.to));
}

py::dict peaks(const DataSet& d, long long k, std::optional<double> threshold) {
    requireSpectrum(d, k);
    // An absent threshold passes on to pickPeaks as an empty optional; only a given one must be
    // finite.
    if (threshold && !std::isfinite(*threshold))
        throw py::value_error("threshold wants a finite number");
    // Declared outside the block so that the result outlives it: the picking runs without the
    // interpreter lock, and the Python objects are built from the list once the lock is held
    // again.
    PeakList list;
    {
        py::gil_scoped_release unlocked;
        list = pickPeaks(d.set, static_cast<std::uint32_t>(k), PeakOptions{threshold});
    }
    py::list found;
    // A width of 0 or less counts as not known, and both width keys become None together. The ppm
    // value is None when the peak carries none.
    for (const Peak& p : list.peaks)
        found.append(py::dict(
            py::arg("point") = p.point, py::arg("ppm") = p.ppm ? py::cast(*p.ppm) : py::none(),
            py::arg("hz") = p.hz, py::arg("height") = p.height,
            py::arg("width_hz") = p.widthPoints > 0 ? py::cast(p.widthHz) : py::none(),
            py::arg("width_points") = p.widthPoints > 0 ? py::cast(p.widthPoints) : py::none()));
    return py::dict(py::arg("noise_median") = list.noise.median,
                    py::arg("noise_sigma") = list.noise.sigma,
                    py::arg("threshold") = list.threshold, py::arg("peaks") = found);
}

py::list integrals(const DataSet& d, long long k, const std::optional<Ranges>& given,
                   std::optional<double> threshold, std::optional<double> total) {
    requireSpectrum(d, k);
    const auto record = static_cast<std::uint32_t>(k);
    std::vector<Integral> found;
    {
        // Given ranges are converted and checked while the lock is still held, so a bad one raises
        // before any integrating starts.
        std::vector<PointRange> ranges =
            given ? spectrumRanges(d.set, *given) : std::vector<PointRange>{};
        py::gil_scoped_release unlocked;
        // None and an empty list differ here: None picks peaks and derives the ranges from them,
        // while an empty list stays empty. The threshold plays a part only in this automatic case.
        if (!given)
            ranges = autoRanges(d.set, record, pickPeaks(d.set, record, PeakOptions{threshold}));
        for (const PointRange& r : ranges)
            found.push_back({r, integrate(d.set, record, r)});
    }
    // Scaling works on all the integrals at once and in place, so it has to wait until the last
    // one is found and come before the values are copied to Python.
    if (total && !normaliseIntegrals(found, *total))
        throw py::value_error("cannot scale the integrals to total " + formatGeneral(*total) +
                              ": they add up to 0");
    py::list out;
    for (const Integral& i : found) {
        py::dict one = rangeDict(d.set, i.range);
        one["value"] = i.value;
        out.append(one);
    }
    return out;
}

// Ties the word Python passes to the kind recordIntensities takes; the same word goes back in the
// result under "intensity".
struct IntensityEntry {
    const char* name;
    IntensityKind kind;
};
// A new kind needs an entry here and its name in the error message of fitRelaxationOf, which
// spells the choices out.
constexpr IntensityEntry intensityKinds[] = {{"integral", IntensityKind::integral},
                                             {"height", IntensityKind::height}};

// The fit znmr fit makes: per range the intensities of the records against their delays.
py::dict fitRelaxationOf(const DataSet& d, const std::string& modelName, const Ranges& given,
                         std::optional<std::vector<double>> delays, const std::string& intensity,
                         std::optional<std::pair<long long, long long>> span) {
    // The arguments are all checked before the fitting starts, so a wrong one costs no computing
    // and gives no partial result.
    const auto model = relaxationModelNamed(modelName);
    if (!model)
        throw py::value_error("model wants inversion, inversion3, saturation or decay, not \"" +
                              modelName + "\"");
    // Points into the constant table, so it stays valid to the end, where the name is read from it
    // again.
    const IntensityEntry* kind = nullptr;
    for (const IntensityEntry& e : intensityKinds)
        if (intensity == e.name)
            kind = &e;
    if (kind == nullptr)
        throw py::value_error("intensity wants integral or height, not \"" + intensity + "\"");
    const long long records = d.set.length_2D();
    // Both ends of the span are included. Without one, a set of 8 records is fitted from 0 to 7.
    const long long first = span ? span->first : 0;
    const long long last = span ? span->second : records - 1;
    // This also turns away sets too small for the default span: one record gives first 0 and last
    // 0, an empty set gives last -1.
    if (first < 0 || last >= records || last <= first)
        throw py::value_error("records wants (first, last), counted from 0 with first < last "
                              "within the set's " +
                              std::to_string(records) + " records");
    for (long long k = first; k <= last; ++k)
        requireSpectrum(d, k);
    // Records (2, 6) make 6 - 2 + 1 = 5.
    const auto count = static_cast<std::size_t>(last - first + 1);
    // Delays from the caller belong to the fitted records only, while the set's own cover all its
    // records and must be cut to the span.
    if (!delays) {
        const std::vector<double>& own = d.set.arrayedDelaysSeconds;
        if (own.size() != static_cast<std::size_t>(records))
            throw py::value_error("the set carries no delays for its records; give them with "
                                  "delays=");
        // The end iterator is exclusive, hence the + 1: records (2, 6) copy own[2] to own[6], five
        // delays. The size check above keeps both iterators within the vector.
        delays.emplace(own.begin() + first, own.begin() + last + 1);
    }
    if (delays->size() != count)
        throw py::value_error("delays gives " + std::to_string(delays->size()) +
                              " delays for the " + std::to_string(count) + " records fitted");
    // The records must outnumber the parameters: a model with 3 is refused for 3 records and
    // accepted for 4.
    if (count <= static_cast<std::size_t>(relaxationParameterCount(*model)))
        throw py::value_error("model " + modelName + " fits " +
                              std::to_string(relaxationParameterCount(*model)) +
                              " parameters and needs more records than that");
    const std::vector<PointRange> ranges = spectrumRanges(d.set, given);

    // Keeps the intensities beside the fit made from them, so they can be reported even when the
    // fit fails.
    struct RangeFit {
        PointRange range;
        std::vector<double> intensities;
        RelaxationFit fit;
    };
    std::vector<RangeFit> fits;
    {
        // By now the inputs are plain C++ values, so the loop touches no Python object and other
        // Python threads can run meanwhile.
        py::gil_scoped_release unlocked;
        for (const PointRange& r : ranges) {
            RangeFit f{r,
                       recordIntensities(d.set, r, kind->kind, static_cast<std::uint32_t>(first),
                                         static_cast<std::uint32_t>(count)),
                       {}};
            f.fit = fitRelaxation(*model, *delays, f.intensities);
            fits.push_back(std::move(f));
        }
    }
    py::list list;
    for (const RangeFit& f : fits) {
        const bool ok = f.fit.ok();
        // Turns a number into None when the fit failed or has no such value, so that a leftover
        // default is not taken for a result.
        const auto known = [&](bool has, double x) { return ok && has ? py::cast(x) : py::none(); };
        py::dict one = rangeDict(d.set, f.range);
        one["T"] = known(true, f.fit.T);
        one["T_error"] = known(true, f.fit.TError);
        one["M0"] = known(true, f.fit.M0);
        one["M0_error"] = known(true, f.fit.M0Error);
        // The argument is evaluated before known decides, so value_or(0) avoids reading an empty
        // optional. The 0 itself does not get out, as has is false then.
        one["A"] = known(f.fit.A.has_value(), f.fit.A.value_or(0));
        one["A_error"] = known(f.fit.AError.has_value(), f.fit.AError.value_or(0));
        one["rms"] = known(true, f.fit.rms);
        one["intensities"] = f.intensities;
        one["failure"] = ok ? py::none() : py::cast(f.fit.failure);
        list.append(one);
    }
    return py::dict(py::arg("model") = relaxationModelName(*model),
                    py::arg("time") = relaxationTimeName(*model), py::arg("intensity") = kind->name,
                    py::arg("delays") = *delays, py::arg("fits") = list);
}

} // namespace

// Borrows the DataSet class already registered on the module and adds methods to it, so addDataSet
// must have run before; otherwise the attribute lookup raises.
void addAnalysis(py::module_& m) {
    auto c = py::reinterpret_borrow<py::class_<DataSet>>(m.attr("DataSet"));
    c.def("peaks", &peaks, py::arg("record") = 0, py::kw_only(), py::arg("threshold") = py::none(),
          R"(The peaks of the real part of a spectrum record, as znmr peaks finds them:
{"noise_median", "noise_sigma", "threshold", "peaks": [{"point", "ppm", "hz", "height",
"width_hz", "width_points"}]}; ppm and widths are None where not known.)");
    c.def("integrals", &integrals, py::arg("record") = 0, py::kw_only(),
          py::arg("ranges") = py::none(), py::arg("threshold") = py::none(),
          py::arg("total") = py::none(),
          R"(The integrals of a spectrum record over ranges [(from, to), ...] in ppm (points
for a set without a ppm axis), or over the automatic ranges of its multiplets; total scales them
to add up to it. A list of {"from_point", "to_point", "from_ppm", "to_ppm", "value"}.)");
    c.def("fit_relaxation", &fitRelaxationOf, py::arg("model"), py::arg("ranges"), py::kw_only(),
          py::arg("delays") = py::none(), py::arg("intensity") = "integral",
          py::arg("records") = py::none(),
          R"(A relaxation time per range, as znmr fit: model "inversion", "inversion3",
"saturation" or "decay"; delays in seconds (default: the set's own); records (first, last)
counted from 0. Returns {"model", "time", "intensity", "delays", "fits": [{..., "T",
"T_error", "M0", "M0_error", "A", "A_error", "rms", "intensities", "failure"}]}; a fit that
failed has its numbers None and says why in "failure".)");
    m.def(
        "relaxation_curve",
        [](const std::string& modelName, double T, double M0, std::optional<double> A,
           const std::vector<double>& t) {
            const auto model = relaxationModelNamed(modelName);
            if (!model)
                throw py::value_error(
                    "model wants inversion, inversion3, saturation or decay, not \"" + modelName +
                    "\"");
            // Only the values given are set; the other fields keep their defaults. The caller can
            // pass T, M0 and A straight from an entry of fit_relaxation, A being None where the
            // model has none.
            RelaxationFit fit;
            fit.T = T;
            fit.M0 = M0;
            fit.A = A;
            std::vector<double> y;
            // Gives one value per entry of t, in the same order; an empty t gives an empty list.
            for (const double x : t)
                y.push_back(relaxationCurve(*model, fit, x));
            return y;
        },
        py::arg("model"), py::arg("T"), py::arg("M0"), py::arg("A") = py::none(), py::arg("t"),
        "The fitted curve at the delays t (seconds), for plotting a fit.");
}

} // namespace znmr::python
