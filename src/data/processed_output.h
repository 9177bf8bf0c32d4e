#pragma once

#include <string>

#include "data/fid.h"

namespace znmr {

// "Save processed data": the data file (and the exports the set's saving options ask for) and
// then a three-line parameter file, "point=", "dw=" and "sf1=". The parameter file comes last,
// so that a failed save never pairs new parameters with old data. Throws FileError.
void saveProcessedData(const TFID_2D& set, const std::string& fn);

} // namespace znmr
