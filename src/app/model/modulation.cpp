/*
 * Expands one template line into a pulse program line per table row. The template is parsed once
 * into literals and an optional tail, then each row is split into values that are set between
 * those pieces. A template that fails to parse yields a message and no lines, while a short row
 * stops the run with the earlier lines kept.
 */
#include "app/model/modulation.h"

#include "app/model/memo_text.h"
#include "common/text_file.h"

namespace znmr::app {

std::string placeholderMessage(int n) {
    return "\"%\" must be followed by \"" + std::to_string(n) + "\".";
}

std::optional<std::string> ModulationTemplate::line(const std::vector<std::string>& values) const {
    if (values.size() < literals.size())
        return std::nullopt;
    std::string out;
    // The tail needs no value of its own, so "a%1b%2" has the literals "a" and "b", no tail, and
    // turns the values 5 and 7 into "a5b7".
    for (std::size_t k = 0; k < literals.size(); ++k)
        out += literals[k] + values[k];
    if (tail)
        out += *tail;
    return out;
}

TemplateParse parseModulationTemplate(std::string_view text) {
    TemplateParse result;
    std::string current;
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            current += text[i];
            continue;
        }
        ++n;
        const bool digitFollows = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
        // A single digit is compared with the running number, so "%2" in first place fails, and so
        // does a tenth placeholder: "%10" compares 1 with 10.
        if (!digitFollows || text[i + 1] - '0' != n) {
            result.message = placeholderMessage(n);
            return result;
        }
        result.parsed.literals.push_back(std::move(current));
        // A moved-from string has unspecified content, so it is emptied before the next literal is
        // collected.
        current.clear();
        ++i;
    }
    if (!current.empty())
        result.parsed.tail = std::move(current);
    if (n == 0)
        result.message = std::string(modulation_text::noPlaceholder);
    return result;
}

ModulationResult mapModulation(std::string_view templateText,
                               const std::vector<std::string>& rows) {
    ModulationResult result;
    TemplateParse parse = parseModulationTemplate(templateText);
    if (parse.message) {
        result.message = std::move(parse.message);
        return result;
    }
    for (const std::string& row : rows) {
        std::optional<std::string> line = parse.parsed.line(splitMemoValues(row));
        if (!line) {
            result.message = std::string(modulation_text::invalidRow);
            return result;
        }
        result.lines.push_back(std::move(*line));
    }
    return result;
}

std::optional<std::string> modulationSaveRefusal(const std::vector<std::string>& lines) {
    if (lines.empty())
        return std::string(modulation_text::nothingToSave);
    return std::nullopt;
}

void saveModulationLines(const std::vector<std::string>& lines, const std::string& path) {
    writeLines(path, lines);
}

} // namespace znmr::app
