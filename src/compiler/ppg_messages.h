#pragma once

#include <string>
#include <vector>

namespace znmr {

// The text of a numbered compiler error, after its "[ERROR (...) AT LINE ...] : " prefix.
// args fill the inserted values in order.
std::string errorText(int code, const std::vector<std::string>& args);

// The prefix of an error message: in the program itself, or in an imported file.
std::string errorPrefix(int code, int line);
std::string errorPrefix(int code, int line, const std::string& importPath);

} // namespace znmr
