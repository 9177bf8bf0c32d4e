#pragma once

// The sets the window's plot tests draw: made point by point from a formula, and reached the way
// the plot interaction reaches the set it shows.

#include <complex>
#include <cstdint>
#include <functional>

#include "app/model/plot_interaction.h"
#include "data/fid.h"

namespace znmr::test {

inline app::PlotInteraction::Access accessTo(TFID_2D& set) {
    return [&set](const std::function<void(TFID_2D&)>& fn) { fn(set); };
}

// Replaces the records with `records` records of `al` points, point k of record r being
// point(r, k), at DW `dw` us; the plot's range is the whole record.
template <class Point>
void fillRecords(TFID_2D& set, std::uint32_t records, std::uint32_t al, Point point,
                 float dw = 10) {
    set.clear();
    set.setAl(al);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        TFID& f = set.FID.back();
        for (std::uint32_t k = 0; k < al; ++k) {
            const std::complex<double> z = point(r, k);
            f.real.sig[k] = z.real();
            f.imag.sig[k] = z.imag();
        }
        f.updateAbs();
    }
    set.setDw(dw);
    set.Fxini = 0;
    set.Fxfin = al - 1;
}

} // namespace znmr::test
