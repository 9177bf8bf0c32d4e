#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ini_file.h"

namespace znmr::sim {

// The INI file at path; a file that is not there is named with what it was to be ("the sample
// file"), one that is there but cannot be read gets the reader's reason.
IniFile loadIniFile(const std::string& path, const std::string& what);

// How a refused value shows in its message. The device description repeats the value as
// written ("12x is not a whole number from 1 to 128"), the sample description names the problem
// alone ("not a whole number from 1 to 1000"); users and their scripts know both texts.
enum class WrittenValue { left, shown };

// Reads the keys of one section of a simulator INI file into their fields; every failure names
// the file, the section and the key, so a user can find the line at once.
class IniSectionReader {
public:
    IniSectionReader(std::string fileName, const IniFile::Section& section,
                     WrittenValue writtenValue)
        : fileName_(std::move(fileName)), section_(section), writtenValue_(writtenValue) {}

    // The first of duplicate keys wins, as with the Windows reader.
    std::optional<std::string> value(const std::string& key) const;

    [[noreturn]] void fail(const std::string& key, const std::string& problem) const;

    // Fails with `problem` ("not a positive number") about the value written for key, shown or
    // left out as this reader's files have it.
    [[noreturn]] void refuse(const std::string& key, const std::string& written,
                             const std::string& problem) const;

    // Each leaves the field as it is when the key is not there.
    void number(const std::string& key, double& field, const std::function<bool(double)>& valid,
                const std::string& problem) const;
    void wholeNumber(const std::string& key, int& field, int lowest, int highest) const;
    // In upper case; an empty value is allowed only where "no gate" has a meaning.
    void gateName(const std::string& key, std::string& field, bool emptyAllowed) const;
    void gateList(const std::string& key, std::vector<std::string>& field) const;

private:
    std::string fileName_;
    const IniFile::Section& section_;
    WrittenValue writtenValue_;
};

} // namespace znmr::sim
