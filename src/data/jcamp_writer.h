#pragma once

// JCAMP-DX 5.01 files of NMR data (the NMR dictionary's labels): a set's records as an NTUPLES
// block of real and imaginary pages, an FID as "NMR FID", a spectrum as "NMR SPECTRUM". The
// points are written either as plain decimals that give back every 32-bit float exactly (AFFN)
// or as integers times a factor in the compressed forms (ASDF: SQZ, DIF and DUP), which other
// programs read as well but which round each point to the factor.

#include <cstdint>
#include <string>
#include <vector>

#include "data/fid.h"

namespace znmr {

enum class JcampForm { affn, sqz, difdup };

// A label of this program's own ("##$NAME= value $$ comment"): the acquisition parameters the
// JCAMP-DX dictionary has no label for.
struct JcampParameter {
    std::string name;
    std::string value;
    std::string comment; // empty: none
};

struct JcampOptions {
    std::string title;
    JcampForm form = JcampForm::affn;
    std::string nucleus; // "1H", "13C"; empty when not known
    std::vector<JcampParameter> parameters;
};

// The file of the set's records `records` (indices, in the order given; at least one), each a
// pair of pages. Several records are one NTUPLES table with a page per record and part: the page
// variable is the set's arrayed delays when it has one for each record, the record number
// otherwise. Throws ConversionError for records of both kinds (time signals and spectra) and for
// a point that is not a finite number, naming the record and the point.
std::string jcampText(const TFID_2D& set, const std::vector<std::uint32_t>& records,
                      const JcampOptions& options);

// The factor the compressed forms write the integers of one part (real or imaginary, over all the
// records) against, for points whose largest magnitude is
// `largest`: 1 when every point is a whole number below 2^31; otherwise the power of two that
// brings the largest magnitude into [2^30, 2^31). Each point is then written as the nearest
// integer times the factor, so it comes back within half the factor (half a unit of the last
// digit written), and exactly when its magnitude is at least 2^23 factors, since a float's
// spacing there is a multiple of the factor.
double jcampCompressionFactor(double largest, bool allWhole);

// The compressed form of one table's lines: each line begins with the point index's x value
// `x(i)` (already divided by the x factor, as text) and holds at most 80 characters. With DIF,
// each line's last value is repeated as the first of the next (the Y check), and a last line
// holds the check of the final point.
std::vector<std::string> asdfLines(const std::vector<long long>& ys, JcampForm form,
                                   const std::vector<std::string>& xs);

} // namespace znmr
