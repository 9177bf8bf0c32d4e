/*
 * Loads simulator INI files and turns the text of one section's keys into checked fields. The
 * typed readers share one path: value finds the text, a parser or check judges it, and the field
 * is assigned only after that, so a refused value leaves its field unchanged. Failures leave as
 * std::runtime_error through fail, directly or by way of refuse.
 */
#include "simulator/ini_section.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"

namespace znmr::sim {

IniFile loadIniFile(const std::string& path, const std::string& what) {
    try {
        return IniFile::load(path);
    } catch (const FileError& e) {
        // The error_code overload keeps exists from throwing inside this handler; a lookup that
        // itself fails counts as not there.
        std::error_code ec;
        // When something is there, the reader's refusal says what is wrong with it.
        if (std::filesystem::exists(path, ec))
            throw std::runtime_error(e.what());
        throw std::runtime_error(path + ": cannot read " + what);
    }
}

// Scans the entries in file order, ignoring case. nullopt means the key is absent; an empty text
// is still a value, a difference gateName depends on.
std::optional<std::string> IniSectionReader::value(const std::string& key) const {
    for (const auto& entry : section_.entries)
        if (equalIgnoringCase(entry.key, key))
            return entry.value;
    return std::nullopt;
}

void IniSectionReader::fail(const std::string& key, const std::string& problem) const {
    throw std::runtime_error(fileName_ + ": [" + section_.name + "] " + key + ": " + problem);
}

void IniSectionReader::refuse(const std::string& key, const std::string& written,
                              const std::string& problem) const {
    fail(key, writtenValue_ == WrittenValue::shown ? written + " is " + problem : problem);
}

void IniSectionReader::number(const std::string& key, double& field,
                              const std::function<bool(double)>& valid,
                              const std::string& problem) const {
    const auto text = value(key);
    if (!text)
        return;
    const auto x = parseNumber(*text);
    if (!x || !valid(*x))
        refuse(key, *text, problem);
    field = *x;
}

void IniSectionReader::wholeNumber(const std::string& key, int& field, int lowest,
                                   int highest) const {
    const auto text = value(key);
    if (!text)
        return;
    const auto n = parseInteger(*text);
    // Both limits are included: with 1 and 128, 0 and 129 are refused. Testing before the cast
    // below means the narrowed number lies between two ints.
    if (!n || *n < lowest || *n > highest)
        refuse(key, *text,
               "not a whole number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest));
    field = static_cast<int>(*n);
}

void IniSectionReader::gateName(const std::string& key, std::string& field,
                                bool emptyAllowed) const {
    const auto text = value(key);
    if (!text)
        return;
    // Goes to fail, not refuse, as there is no written text to show.
    if (!emptyAllowed && text->empty())
        fail(key, "no gate name");
    field = asciiUpperText(*text);
}

void IniSectionReader::gateList(const std::string& key, std::vector<std::string>& field) const {
    const auto text = value(key);
    if (!text)
        return;
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text->find(',', start);
        // After the last comma find gives npos, and the huge length makes substr stop at the end
        // of the text. "a, b" gives "A", then "B".
        const auto name = trimBlanks(std::string_view(*text).substr(start, comma - start));
        // An empty value, "a,,b" and a trailing comma as in "a," all end here.
        if (name.empty())
            refuse(key, *text, "not a comma-separated list of gate names");
        names.push_back(asciiUpperText(name));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    field = std::move(names);
}

} // namespace znmr::sim
