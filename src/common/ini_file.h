#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace znmr {

// An INI text read and written by the rules of the Windows private-profile functions:
// sections are kept in file order (duplicates included, as the section-name list reports them),
// section and key names match without regard to case, values are trimmed of blanks, the first
// matching section and the first of duplicate keys win, lines beginning with ';' are comments.
// The writer keeps the order of sections and keys and ends every line with CR LF.
class IniFile {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    IniFile() = default;

    // Parses INI text (either line end). Never fails: lines that are neither a section header,
    // a comment nor key=value are ignored, as the Windows reader ignores them.
    static IniFile fromText(const std::string& text);
    // Reads a file; throws FileError when it cannot be read.
    static IniFile load(const std::filesystem::path& path);

    // Writes the file with CR LF line ends; throws FileError on failure.
    void save(const std::filesystem::path& path) const;
    std::string toText() const;

    // Section names in file order, as written in the headers.
    std::vector<std::string> sectionNames() const;
    bool hasSection(const std::string& section) const;
    // Key names of the first matching section, in order.
    std::vector<std::string> keyNames(const std::string& section) const;

    // The trimmed value, or nothing when the section or key is absent.
    std::optional<std::string> find(const std::string& section, const std::string& key) const;
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Integers in decimal (or 0x hexadecimal, as the Windows reader accepts); the fallback when
    // the key is absent or not wholly a number.
    long long readInteger(const std::string& section, const std::string& key,
                          long long fallback) const;
    // "1"/"0" (any non-zero integer is true).
    bool readBool(const std::string& section, const std::string& key, bool fallback) const;
    // Decimal number with '.' as the decimal point.
    double readDouble(const std::string& section, const std::string& key, double fallback) const;

    // Sets a value: replaces the first matching key, or appends the key to the first matching
    // section, or appends a new section.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, long long value);
    void writeBool(const std::string& section, const std::string& key, bool value);
    void writeDouble(const std::string& section, const std::string& key, double value);

    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);
    // Every key of the first matching section for which `matches` is true, in one pass.
    void deleteKeys(const std::string& section,
                    const std::function<bool(const std::string&)>& matches);

    const std::vector<Section>& sections() const { return sections_; }
    // The first section of the name (the one every read uses), or null.
    const Section* section(const std::string& name) const { return findSection(name); }

private:
    Section* findSection(const std::string& name);
    const Section* findSection(const std::string& name) const;

    std::vector<Section> sections_;
};

} // namespace znmr
