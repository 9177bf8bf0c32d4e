#pragma once

// The baselines' common part: the shape fitted through the signal-free points (a polynomial or
// the Whittaker smoother of airPLS), factorised once for a set of free points and then applied
// to any number of channels, and the recognition of the points that hold signal in any record
// of a set. baseline_recognition.cpp says how.

#include <cstddef>
#include <memory>
#include <vector>

namespace znmr {

// A baseline through the points marked free of n-point channels.
class BaselineShape {
public:
    virtual ~BaselineShape() = default;
    // Prepares the fits through these points; false when they are too few for the shape.
    virtual bool factorise(const std::vector<bool>& free) = 0;
    // The baseline of y through the points last factorised; may run on several threads at once.
    virtual std::vector<double> fit(const std::vector<double>& y) const = 0;
};

// Chebyshev polynomial of `order` on [-1, 1] across the record, least squares.
std::unique_ptr<BaselineShape> polynomialShape(std::size_t n, int order);
// (W + lambda D'D) z = W y, W 1 on the free points and 0 elsewhere, D the second difference.
std::unique_ptr<BaselineShape> smootherShape(std::size_t n, double lambda);

// The points free of signal in every one of `channels` (each of the same length), with `shape`
// fitted through the points taken as free while the recognition goes on. The channels are worked
// on by up to `workers` threads; the result does not depend on their number.
std::vector<bool> recogniseSignalFree(const std::vector<const std::vector<double>*>& channels,
                                      BaselineShape& shape, unsigned workers);

} // namespace znmr
