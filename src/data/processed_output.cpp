#include "data/processed_output.h"

#include <filesystem>

#include "common/number_format.h"
#include "common/text_file.h"

namespace znmr {

void saveProcessedData(const TFID_2D& set, const std::string& fn) {
    // SaveToFile adds the lines that say whether the records are spectra and give their axis.
    set.SaveToFile(fn, std::vector<std::string>{"point=" + std::to_string(set.al()),
                                                "dw=" + formatGeneral(set.dw()),
                                                "sf1=" + formatGeneral(set.sf1())});
}

} // namespace znmr
