#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace znmr::cli {

// The JSON text of j with two-space indents, every string (keys too) made UTF-8 first: names,
// captions and messages may come from a program written in the original platform's code page,
// which the JSON writer would refuse.
std::string jsonText(const nlohmann::json& j);
std::string jsonText(const nlohmann::ordered_json& j); // keys in the order they were added

} // namespace znmr::cli
