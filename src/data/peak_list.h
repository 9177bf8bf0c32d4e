#pragma once

// Peaks of the real part of one spectrum record.
//
// A peak is a local maximum of the real part that lies above a threshold and stands out of its
// surroundings by a prominence of a few noise levels, so that the noise riding on a tall line
// does not split it into several. Its position and height come from the parabola through the
// reciprocals of the three points about the maximum: 1/y of a Lorentzian is exactly a parabola,
// so a sampled Lorentzian gives its true centre and height however coarse the sampling. Its
// width is the distance between the two half-height crossings, each interpolated linearly
// between the points on either side of it.

#include <optional>
#include <vector>

#include "data/fid.h"

namespace znmr {

// The noise level of a spectrum. The median of the real part stands for its baseline. The
// noise is the median absolute deviation (times 1.4826, the standard deviation for Gaussian
// noise) taken segment by segment about each segment's least-squares straight line, and the
// median of those over the segments: the lines fill a minority of the segments, and the
// straight line takes out the slow slopes of baseline roll and of the tails of tall lines, which
// a deviation over the whole record would count as noise, burying small lines under a
// threshold set by the tails of large ones. The points themselves are taken rather than their
// first differences because zero filling smooths the noise from point to point, and the
// differences would then report far less noise than there is. Points that are not numbers are
// left out.
//
// 32 segments, of 16 points at least so that each deviation rests on enough of them; a record
// of fewer points is one segment.
inline constexpr std::size_t noiseSegments = 32;
inline constexpr std::size_t minimumNoiseSegmentPoints = 16;

struct NoiseLevel {
    double median = 0;
    double sigma = 0;
};
NoiseLevel noiseLevel(const std::vector<double>& values);

struct PeakOptions {
    // An absolute height of the real part; when not given, the median plus the larger of
    // defaultThresholdFactor noise levels and defaultRelativeThreshold of the tallest point's
    // rise above the median.
    std::optional<double> threshold;
};

// Eight noise levels: a Gaussian noise point exceeds that about once in 10^15 draws.
inline constexpr double defaultThresholdFactor = 8;
// A spectrum of high signal-to-noise shows baseline features far above its noise (the ripple of
// a cut-off FID, broad humps, the feet of tall lines): on a real 1H spectrum eight noise levels
// let hundreds of them through, and their widths merged the automatic integral ranges into one.
// A line under a hundredth of the tallest needs an explicit threshold.
inline constexpr double defaultRelativeThreshold = 0.01;
// How far a maximum must rise above the higher of the lowest points between it and the next
// higher point on either side (or the record's end), in noise levels.
inline constexpr double minimumProminenceFactor = 3;

struct Peak {
    double point = 0;          // interpolated position, 0 at the left (highest frequency) end
    double height = 0;         // interpolated height of the real part
    double widthPoints = 0;    // full width at half height; 0 when the crossings are not found
    double hz = 0;             // offset from the carrier
    std::optional<double> ppm; // when the set has a ppm axis
    double widthHz = 0;
};

struct PeakList {
    NoiseLevel noise;
    double threshold = 0;    // the threshold used
    std::vector<Peak> peaks; // by position, point ascending (ppm descending)
};

// The peaks of record k of `set`; k must be a record of the set.
PeakList pickPeaks(const TFID_2D& set, std::uint32_t k, const PeakOptions& options = {});

// The same on bare values, positions and widths in points only.
PeakList pickPeaks(const std::vector<double>& values, const PeakOptions& options = {});

} // namespace znmr
