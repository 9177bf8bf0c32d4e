#pragma once

// A data set as Python holds it: the records and parameters of a TFID_2D, with the text of the
// parameter file it was read from.

#include <string>

#include "data/fid.h"

namespace znmr::python {

struct DataSet {
    TFID_2D set{0, 0};
    // The parameter file (.sm2p, acqus, procpar) as read, as UTF-8; empty for a set made here.
    std::string parameterText;
};

// Record k, counted from 0, or an IndexError naming the records there are.
void requireRecord(const DataSet& d, long long k);

} // namespace znmr::python
