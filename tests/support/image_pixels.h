#pragma once

// What a test of a drawn PNG reads back: how many pixels have a colour, and where.

#include <QImage>

namespace znmr::test {

inline int pixelsOfColor(const QImage& img, QRgb color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == color ? 1 : 0;
    return n;
}

// Whether a pixel of this colour lies in column x between the rows from and to.
inline bool inColumn(const QImage& img, int x, int from, int to, QRgb color) {
    for (int y = from; y <= to; ++y)
        if (img.pixel(x, y) == color)
            return true;
    return false;
}

} // namespace znmr::test
