#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace znmr::link {

// The receiver's FIR low-pass filter: a Hamming-windowed sinc whose coefficients go to the
// receiver as fixed-point hexadecimal ("SET CO "). The arithmetic keeps the receiver's words
// exactly: every step marked single in the design is rounded to float here, because the
// receiver gets the rounded words and the plots must show what it gets.
class TDigitalFilter {
public:
    static constexpr std::uint16_t defaultTaps = 135;
    static constexpr float defaultCutOff = 0.5f;
    static constexpr std::uint16_t defaultBitLength = 10;
    // Below 2 bits the scale 2^(BitLength-1) - 1 is 0 and nothing can be quantised; above 63 a
    // full-scale coefficient no longer fits the 64-bit word the hexadecimal text is cut from.
    static constexpr std::uint16_t minBitLength = 2;
    static constexpr std::uint16_t maxBitLength = 63;
    // A fraction of the receiver's input sample rate; 0.5 is the Nyquist limit.
    static constexpr float maxCutOff = 0.5f;

    TDigitalFilter() = default;
    explicit TDigitalFilter(std::uint16_t taps) : FTaps(taps) {}

    std::uint16_t Taps() const { return FTaps; }
    float CutOff() const { return FCutoff; }
    std::uint16_t BitLength() const { return FBitLength; }

    // 0 taps means the filter is off.
    void setTaps(std::uint16_t taps) { FTaps = taps; }
    // Refuses (returns false, keeps the old value) a cutoff that is not a number above 0 and
    // at most 0.5.
    bool setCutOff(float cutoff);
    // Refuses (returns false, keeps the old value) a length outside minBitLength..maxBitLength.
    bool setBitLength(std::uint16_t bits);

    // Tap k (0 .. Taps-1; other k continue the same formula).
    float coeff(int k) const;
    // coeff(k) quantised to BitLength bits: round(S * coeff) / S, S = 2^(BitLength-1) - 1,
    // halves to even.
    double truncatedCoeff(int k) const;
    // The quantised word of tap k as the receiver takes it: the last BitLength/4 (rounded up)
    // hexadecimal digits of its 64-bit two's complement, upper case ("FE9" for -23 at 10 bits).
    std::string HexCoeff(int k) const;
    // HexCoeff of every tap, no separator: the value of "SET CO ".
    std::string HexCoeffArray() const;
    // coeff of every tap in the general number format with '.', joined by ",". The list is
    // itself comma-separated, so a regional ',' separator would make it unreadable.
    std::string CoeffArray() const;

    // The zero-phase response at wt (radians per sample) in dB, from the centre tap and the
    // taps before it; -inf where the response is exactly 0.
    float frequencyResponse(double wt) const;
    // The same for the quantised coefficients; exactly 0 gives -60 dB, the floor of the plot.
    float truncatedFrequencyResponse(double wt) const;

    // The scale S of the quantisation.
    double scale() const;
    // The number of hexadecimal digits of one word.
    int hexDigits() const;

private:
    std::int64_t quantised(int k) const;
    template <class Tap> double response(double wt, Tap tap) const;

    std::uint16_t FTaps = defaultTaps;
    float FCutoff = defaultCutOff;
    std::uint16_t FBitLength = defaultBitLength;
};

// The point lists of the two plots of the "Digital Filter" tab. The window draws them; they are
// computed here so that the numbers are tested without a window.

// The frame of both plots: inset 25 pixels left and right, 20 top and bottom.
constexpr int plotInsetX = 25;
constexpr int plotInsetY = 20;

// The vertical scale of the response plot for a plot `height` pixels high: h = height/2
// rounded (halves to even), g = h/100 pixels per dB, 0 dB at y0 = h - h div 4.
struct ResponseScale {
    explicit ResponseScale(int height);
    // The pixel row of a level in dB.
    double y(double dB) const { return y0 - g * dB; }
    int h;
    double g;
    int y0;
};

struct ResponsePoint {
    int x;           // pixel column, from plotInsetX
    double wt;       // radians per sample, 0 .. pi across the frame
    float designed;  // frequencyResponse, dB
    float truncated; // truncatedFrequencyResponse, dB
};

// One point per pixel column of the frame of a plot `width` pixels wide (width - 49 points,
// none when the frame is narrower than 1 pixel), for wt in steps of pi / (width - 50); none
// when the filter has no taps.
std::vector<ResponsePoint> responsePlotPoints(const TDigitalFilter& filter, int width);

// The impulse-response plot: the quantised taps across the frame, the centre tap reaching half
// the height above the zero line at 3/4 of the height.
struct ImpulsePlot {
    std::vector<double> x;
    std::vector<double> y;
    double zeroY = 0;
    double centreY = 0;     // the level line of the centre coefficient
    double halfY = 0;       // and of half of it
    std::string centreText; // the centre coefficient, general format with 5 digits
    std::string halfText;
    std::string centreIndexText; // one-based, as "1" and the tap count beside it
    std::string tapsText;
};
// Empty (no points) when the filter has no taps.
ImpulsePlot impulsePlot(const TDigitalFilter& filter, int width, int height);

} // namespace znmr::link
