#include "link/digital_filter.h"

#include <cmath>

#include "common/number_format.h"

namespace znmr::link {

namespace {

// 2 pi with the seven digits the receiver's filter has always been designed with; a more exact
// value would move some quantised words by one.
constexpr double twoPi = 6.283184;
// pi as the response plot steps it.
constexpr double plotPi = 3.141592;

} // namespace

bool TDigitalFilter::setCutOff(float cutoff) {
    // A zero cutoff would make every tap but the centre 0/0.
    if (!(cutoff > 0.0f && cutoff <= maxCutOff)) // NaN fails both
        return false;
    FCutoff = cutoff;
    return true;
}

bool TDigitalFilter::setBitLength(std::uint16_t bits) {
    if (bits < minBitLength || bits > maxBitLength)
        return false;
    FBitLength = bits;
    return true;
}

float TDigitalFilter::coeff(int k) const {
    const int n = FTaps;
    const int a = k - (n - 1) / 2; // (n - 1) div 2: truncates towards zero like div
    const double c = FCutoff;
    float sinc;
    if (a == 0) {
        sinc = static_cast<float>(2 * c);
    } else {
        const float b = static_cast<float>(twoPi * c * a);
        sinc = static_cast<float>(std::sin(static_cast<double>(b)) * 2 * c / b);
    }
    const float window =
        n == 1 ? 1.0f : static_cast<float>(0.54 + 0.46 * std::cos(a * twoPi / (n - 1)));
    return static_cast<float>(static_cast<double>(sinc) * window);
}

double TDigitalFilter::scale() const {
    return std::ldexp(1.0, FBitLength - 1) - 1;
}

std::int64_t TDigitalFilter::quantised(int k) const {
    // |coeff| <= 2 * cutoff <= 1 and S < 2^62: the product always fits. llrint rounds halves to
    // even in the default rounding mode.
    return std::llrint(scale() * coeff(k));
}

double TDigitalFilter::truncatedCoeff(int k) const {
    return static_cast<double>(quantised(k)) / scale();
}

int TDigitalFilter::hexDigits() const {
    return FBitLength / 4 + (FBitLength % 4 != 0 ? 1 : 0);
}

std::string TDigitalFilter::HexCoeff(int k) const {
    const std::string all = hex(static_cast<std::uint64_t>(quantised(k)), 16);
    return all.substr(all.size() - static_cast<std::size_t>(hexDigits()));
}

std::string TDigitalFilter::HexCoeffArray() const {
    std::string s;
    s.reserve(static_cast<std::size_t>(FTaps) * static_cast<std::size_t>(hexDigits()));
    for (int k = 0; k < FTaps; ++k)
        s += HexCoeff(k);
    return s;
}

std::string TDigitalFilter::CoeffArray() const {
    std::string s;
    for (int k = 0; k < FTaps; ++k) {
        if (k > 0)
            s += ',';
        s += formatGeneralC(coeff(k));
    }
    return s;
}

template <class Tap> double TDigitalFilter::response(double wt, Tap tap) const {
    const int m = (FTaps - 1) / 2;
    double h = tap(m);
    for (int b = 1; b <= m; ++b)
        h += 2 * tap(m - b) * std::cos(wt * b);
    return h;
}

float TDigitalFilter::frequencyResponse(double wt) const {
    const double h = response(wt, [this](int k) { return static_cast<double>(coeff(k)); });
    return static_cast<float>(20 * std::log10(std::fabs(h)));
}

float TDigitalFilter::truncatedFrequencyResponse(double wt) const {
    const double h = response(wt, [this](int k) { return truncatedCoeff(k); });
    if (h == 0)
        return -60.0f;
    return static_cast<float>(20 * std::log10(std::fabs(h)));
}

ResponseScale::ResponseScale(int height)
    // Rounded as the window rounds: halves to even.
    : h(static_cast<int>(std::lrint(height / 2.0))), g(h / 100.0), y0(h - h / 4) {}

std::vector<ResponsePoint> responsePlotPoints(const TDigitalFilter& filter, int width) {
    std::vector<ResponsePoint> points;
    const int span = width - 2 * plotInsetX;
    if (filter.Taps() == 0 || span < 1)
        return points;
    const double step = plotPi / span;
    points.reserve(static_cast<std::size_t>(span) + 1);
    for (int i = 0; i <= span; ++i) {
        const double wt = step * i;
        points.push_back({plotInsetX + i, wt, filter.frequencyResponse(wt),
                          filter.truncatedFrequencyResponse(wt)});
    }
    return points;
}

ImpulsePlot impulsePlot(const TDigitalFilter& filter, int width, int height) {
    ImpulsePlot plot;
    const int n = filter.Taps();
    if (n == 0)
        return plot;
    const int centre = (n - 1) / 2;
    const double centreValue = filter.truncatedCoeff(centre);
    plot.zeroY = height / 2.0 + height / 4.0;
    // A centre tap quantised to 0 leaves nothing to scale by; the line stays on zero.
    const double perUnit = centreValue != 0 ? (height / 2.0) / centreValue : 0.0;
    const double span = width - 2.0 * plotInsetX;
    for (int k = 0; k < n; ++k) {
        plot.x.push_back(plotInsetX + (n == 1 ? 0.0 : span * k / (n - 1)));
        plot.y.push_back(plot.zeroY - filter.truncatedCoeff(k) * perUnit);
    }
    plot.centreY = plot.zeroY - centreValue * perUnit;
    plot.halfY = plot.zeroY - centreValue / 2 * perUnit;
    plot.centreText = formatGeneral5(centreValue);
    plot.halfText = formatGeneral5(centreValue / 2);
    plot.centreIndexText = std::to_string(centre + 1);
    plot.tapsText = std::to_string(n);
    return plot;
}

} // namespace znmr::link
