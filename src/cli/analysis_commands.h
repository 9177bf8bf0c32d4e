#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "data/integrals.h"

namespace CLI {
class App;
}

namespace znmr::cli {

struct PeaksOptions {
    std::string input;               // the .sm2p (its .sm2d beside it)
    long long record = 1;            // 1-based
    std::optional<double> threshold; // an absolute height; default 8 noise levels over the median
    bool json = false;
};

// znmr peaks: the peaks of the real part of one spectrum record, one line each (ppm, offset
// from the carrier in Hz, height, width at half height in Hz) under a header, or a JSON array.
// A ppm or a width that is not known is "-" in the text and null in the JSON.
// Returns 0, or 2 (one line on err) for an unreadable file, a record out of range or one that
// is not a spectrum.
int runPeaks(const PeaksOptions& options, std::ostream& out, std::ostream& err);

struct IntegrateOptions {
    std::string input;
    long long record = 1;
    // FROM:TO[,FROM:TO...], in ppm when the set has a ppm axis, in points otherwise. Without
    // them the ranges come from the peaks.
    std::optional<std::string> ranges;
    bool automatic = false;          // --auto: what no --ranges means anyway
    std::optional<double> threshold; // of the peaks the automatic ranges come from
    std::optional<double> total;     // scale the integrals to add up to this
    bool json = false;
};

// znmr integrate: the integrals of the real part of one spectrum record over ranges. Returns 0,
// or 2 (one line on err) as runPeaks, and for unreadable ranges, a range outside the spectrum
// and integrals that cannot be scaled to --total.
int runIntegrate(const IntegrateOptions& options, std::ostream& out, std::ostream& err);

// FROM:TO[,FROM:TO...] as the numbers given ('.' the decimal point); nothing when any part is
// not a pair of two different numbers.
std::optional<std::vector<std::pair<double, double>>> parseRanges(const std::string& text);
// What is wrong with a --ranges text parseRanges refused.
std::string rangesFault(const std::string& text);
// Appends the points of ranges given in ppm (in points for a set without a ppm axis): 0, or 2
// with the one line on err for a range outside the spectrum.
int spectrumRanges(const TFID_2D& set, const std::vector<std::pair<double, double>>& given,
                   std::vector<PointRange>& ranges, std::ostream& err);

void addAnalysisCommands(CLI::App& app, int& status);

} // namespace znmr::cli
