#pragma once

// The indirect dimension of a 2-D data set (TFID_2D::indirect): the time between its records
// and the axis of its frequency, as the acquisition parameters give them; and the kind of each
// record as the .sm2p keeps it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/arrayed_delays.h"
#include "data/fid.h"

namespace znmr {

// The increment in microseconds of this program's own arrayed time variables (as
// acquiredTimeArrays reads them from an acquired parameter file): the step of the arrayed time
// whose values rise by equal steps. Nothing when none does, or when two such steps disagree.
std::optional<float> arrayedTimeIncrementUs(const std::vector<ArrayedDelays>& timeArrays);

// From the acqu2s beside a Bruker acqus: the F1 dwell time 1 / (SW * SFO1) (SW in ppm, as the
// acquisition defines SW_h; the SW_h of acqu2s is not kept up to date by every version), or
// IN_F when SW is missing; the F1 carrier SFO1 and reference (SF of pdata/1/proc2s, else BF1).
// Only for the quadrature-free F1 mode (FnMODE 1, or FnMODE 0 with MC2 0 or no proc2s), in
// which each record is one increment (States, TPPI and echo-antiecho records come in pairs or
// at half the dwell time); and not for a pseudo-2-D whose records step through a vdlist, vclist or
// vplist beside acqus (those are no time increments). Otherwise the set's indirect axis stays
// unknown. Throws ConversionError for a value that is not a number.
void readBrukerIndirectAxis(TFID_2D& set, const std::string& acqusPath);

// From a Varian procpar: the dwell time 1 / sw1 when ni > 1 (a 2-D acquisition); the F1
// nucleus is not read, so the axis is the direct one's (one nucleus).
void readVnmrIndirectAxis(TFID_2D& set, const std::vector<std::string>& procparLines);

// The .sm2p line that says which records are spectra: "domain=frequency" when all are,
// "domain=frequency:2-3,5" (runs of record numbers from 1) when some are, "" when none is. A
// reader that knows only the first passes over the second and takes every record for a time
// signal, which refuses more than it should but never takes a time signal for a spectrum.
std::string domainLine(const TFID_2D& set);
// The runs after "domain=frequency:", rising and apart; nothing when the text is not such a
// list.
std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>>
parseSpectrumRuns(std::string_view text);

} // namespace znmr
