/*
 * Turns JSON values into indented text, working on a copy whose strings and keys are UTF-8.
 */
#include "cli/json_output.h"

#include "common/text_encoding.h"

namespace znmr::cli {

namespace {

// Recurses through arrays and objects; numbers, booleans and null come back unchanged. Keys that
// become equal after conversion collapse into one, and the last value wins.
template <class Json> Json inUtf8(const Json& j) {
    if (j.is_string())
        return asUtf8(j.template get_ref<const std::string&>());
    if (j.is_array()) {
        Json out = Json::array();
        for (const auto& element : j)
            out.push_back(inUtf8(element));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (const auto& [key, value] : j.items())
            out[asUtf8(key)] = inUtf8(value);
        return out;
    }
    return j;
}

} // namespace

std::string jsonText(const nlohmann::json& j) {
    return inUtf8(j).dump(2);
}

std::string jsonText(const nlohmann::ordered_json& j) {
    return inUtf8(j).dump(2);
}

} // namespace znmr::cli
