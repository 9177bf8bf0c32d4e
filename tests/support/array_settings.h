#pragma once

// Array settings as an experiment file or the array tab gives them: a linear array with the
// values its start, step and length make, or a random one with its values as listed.

#include <string>
#include <utility>
#include <vector>

#include "acquisition/experiment_file.h"

namespace znmr::test {

inline acquisition::ArraySetting linear(const std::string& name, double initial, double increment,
                                        int length,
                                        int tableIndex = acquisition::ArraySetting().tableIndex) {
    acquisition::ArraySetting a;
    a.variable = name;
    a.kind = TKindOfArray::Linear;
    a.initialValue = initial;
    a.increment = increment;
    for (int j = 0; j < length; ++j)
        a.values.push_back(j * increment + initial);
    a.tableIndex = tableIndex;
    return a;
}

inline acquisition::ArraySetting random(const std::string& name, std::vector<double> values,
                                        int tableIndex = acquisition::ArraySetting().tableIndex) {
    acquisition::ArraySetting a;
    a.variable = name;
    a.kind = TKindOfArray::Random;
    a.values = std::move(values);
    a.tableIndex = tableIndex;
    return a;
}

} // namespace znmr::test
