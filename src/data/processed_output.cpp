#include "data/processed_output.h"

#include <algorithm>
#include <filesystem>

#include "common/number_format.h"
#include "common/text_file.h"

namespace znmr {

void saveProcessedData(const TFID_2D& set, const std::string& fn) {
    std::vector<std::string> lines{"point=" + std::to_string(set.al()),
                                   "dw=" + formatGeneral(set.dw()),
                                   "sf1=" + formatGeneral(set.sf1())};
    // The data file does not say whether its records are spectra; a fourth line does, for the
    // commands that need spectra. A set of time signals keeps the three lines.
    if (set.length_2D() > 0 && std::all_of(set.FID.begin(), set.FID.end(), [](const TFID& r) {
            return r.domain == TDomain::dmFrequency;
        }))
        lines.push_back("domain=frequency");
    set.SaveToFile(fn, lines);
}

} // namespace znmr
