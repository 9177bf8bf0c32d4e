#pragma once

// The two plots of the "Digital Filter" tab: the frequency response of the receiver's FIR filter
// as designed and as the receiver gets it (quantised words), and its impulse response (the
// quantised taps). The point lists come from the link layer; this draws them with the frame,
// the grid and the labels.

#include "link/digital_filter.h"
#include "plot/canvas.h"

namespace znmr::plot {

// The colours the operator reads the plots by.
inline constexpr TColor filterBackgroundColor = 0x000000;
inline constexpr TColor filterGridColor = 0x555555;
inline constexpr TColor filterLabelColor = 0x00FF00;
inline constexpr TColor filterDesignedColor = 0xEE5555;
inline constexpr TColor filterActualColor = 0x00FFFF;

// Frame, dB grid (+40 to -100 every 10 dB), frequency and level labels and the legend, and,
// while the filter has taps, the designed and the quantised response from 0 to 2 MHz.
void drawFrequencyResponse(const link::TDigitalFilter& filter, Canvas& canvas);

// The quantised taps with the zero line and the level lines of the centre tap and half of it;
// only the background while the filter is off.
void drawImpulseResponse(const link::TDigitalFilter& filter, Canvas& canvas);

} // namespace znmr::plot
