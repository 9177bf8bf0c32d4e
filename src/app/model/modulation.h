#pragma once

// The "Modulation" page without its widgets: one pulse program line with the placeholders %1,
// %2, ... is repeated for every row of a parameter table, each placeholder replaced by the
// row's value of that number. Nothing here is compiled. Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace znmr::app {

namespace modulation_text {
inline constexpr std::string_view noPlaceholder = "%1,%2,... not found.";
inline constexpr std::string_view invalidRow = "Invalid expression.";
inline constexpr std::string_view nothingToSave = "Empty!";
} // namespace modulation_text

// "\"%\" must be followed by \"<n>\"." for the n-th placeholder that is not "%<n>".
std::string placeholderMessage(int n);

// A template cut at its placeholders: literal k stands before placeholder k+1, and the tail
// after the last placeholder is kept only when it is not empty.
struct ModulationTemplate {
    std::vector<std::string> literals;
    std::optional<std::string> tail;

    int placeholders() const { return static_cast<int>(literals.size()); }
    // Nothing when the row has fewer values than the template has placeholders; values beyond
    // them are ignored.
    std::optional<std::string> line(const std::vector<std::string>& values) const;
};

struct TemplateParse {
    ModulationTemplate parsed;
    std::optional<std::string> message; // set when the template cannot be used
};

// Placeholders must read %1, %2, ... from left to right, each once, so at most nine.
TemplateParse parseModulationTemplate(std::string_view text);

struct ModulationResult {
    // The generated lines, also those made before a faulty row.
    std::vector<std::string> lines;
    std::optional<std::string> message;
};

// The Map command: the template applied to every row in order, until a row has too few values
// (an empty row among them); the lines made so far are kept with the message.
ModulationResult mapModulation(std::string_view templateText, const std::vector<std::string>& rows);

// The Save command refuses an empty result before any file dialog: "Empty!".
std::optional<std::string> modulationSaveRefusal(const std::vector<std::string>& lines);
// Writes the lines, each ended by CR LF. Throws FileError.
void saveModulationLines(const std::vector<std::string>& lines, const std::string& path);

} // namespace znmr::app
