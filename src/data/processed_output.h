#pragma once

#include <string>

#include "data/fid.h"

namespace znmr {

// "Save processed data": the data file (and the exports the set's saving options ask for) and a
// parameter file of the three lines "point=", "dw=" and "sf1=", followed by those SaveToFile adds
// (which records are spectra, the axis, the filter delay and the indirect dimension when known);
// all replaced together: a failed save leaves every file of the previous one as it was. Throws
// FileError.
void saveProcessedData(const TFID_2D& set, const std::string& fn);

} // namespace znmr
