#include "common/ini_file.h"
#include "common/ascii.h"

#include "common/number_format.h"
#include "common/text_file.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <utility>

namespace znmr {

namespace {

// Optional sign, then decimal digits or 0x and hexadecimal digits; the whole text must be the
// number and it must fit in a long long.
std::optional<long long> parseIniInteger(const std::string& text) {
    std::string_view rest(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        rest.remove_prefix(2);
    }
    // from_chars would take a second sign; only digits may follow here.
    if (rest.empty() || rest.front() == '-' || rest.front() == '+')
        return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
    if (ec != std::errc() || ptr != rest.data() + rest.size())
        return std::nullopt;
    constexpr auto maxPositive =
        static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (!negative)
        return magnitude <= maxPositive
                   ? std::optional<long long>(static_cast<long long>(magnitude))
                   : std::nullopt;
    if (magnitude > maxPositive + 1)
        return std::nullopt;
    // -(2^63) cannot be negated as a long long, so it is built from the unsigned value.
    return magnitude == maxPositive + 1 ? std::numeric_limits<long long>::min()
                                        : -static_cast<long long>(magnitude);
}

// Written doubles must read back as the same number: 15 digits keep "0.1" readable, and only
// values that need them get 16 or 17.
std::string roundTripText(double value) {
    for (int digits = 15; digits < 17; ++digits) {
        std::string text = formatGeneralC(value, digits);
        if (parseNumber(text) == value)
            return text;
    }
    return formatGeneralC(value, 17);
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// Refuses names and values that would be read back as something else (another line, another
// key or a comment), before anything is changed.
void checkWritable(const std::string& section, const std::string& key, const std::string& value) {
    if (hasLineBreak(section) || section.find(']') != std::string::npos)
        throw std::invalid_argument("INI section name \"" + section +
                                    "\" must not contain ']' or a line break");
    const std::string trimmedKey = trimBlanks(key);
    if (trimmedKey.empty() || hasLineBreak(key) || key.find('=') != std::string::npos ||
        trimmedKey.front() == ';' || trimmedKey.front() == '[')
        throw std::invalid_argument("INI key name \"" + key + "\" in section [" + section +
                                    "] must not be empty, contain '=' or a line break, or begin "
                                    "with ';' or '['");
    if (hasLineBreak(value))
        throw std::invalid_argument("INI value of " + key + " in section [" + section +
                                    "] must not contain a line break");
}

} // namespace

IniFile IniFile::fromText(const std::string& text) {
    IniFile ini;
    Section* current = nullptr;
    std::vector<std::string> lines = splitLines(text);
    // A file saved by an editor as UTF-8 may start with a byte-order mark; without skipping it
    // the first section header would not be recognised.
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF"))
        lines.front().erase(0, 3);
    for (const auto& raw : lines) {
        const std::string line = trimBlanks(raw);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string::npos) {
                ini.sections_.push_back({trimBlanks(line.substr(1, close - 1)), {}});
                current = &ini.sections_.back();
                continue;
            }
        }
        const std::size_t eq = line.find('=');
        if (current == nullptr || eq == std::string::npos)
            continue;
        std::string key = trimBlanks(line.substr(0, eq));
        if (key.empty())
            continue; // no name to look it up by
        current->entries.push_back({std::move(key), trimBlanks(line.substr(eq + 1))});
    }
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& path) {
    return fromText(readFileBytes(path));
}

void IniFile::save(const std::filesystem::path& path) const {
    writeFileBytes(path, toText());
}

std::string IniFile::toText() const {
    std::string text;
    for (const auto& section : sections_) {
        text += "[" + section.name + "]\r\n";
        for (const auto& entry : section.entries)
            text += entry.key + "=" + entry.value + "\r\n";
    }
    return text;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto& section : sections_)
        names.push_back(section.name);
    return names;
}

bool IniFile::hasSection(const std::string& section) const {
    return findSection(section) != nullptr;
}

std::vector<std::string> IniFile::keyNames(const std::string& section) const {
    std::vector<std::string> names;
    if (const Section* s = findSection(section))
        for (const auto& entry : s->entries)
            names.push_back(entry.key);
    return names;
}

std::optional<std::string> IniFile::find(const std::string& section, const std::string& key) const {
    const Section* s = findSection(section);
    if (s == nullptr)
        return std::nullopt;
    for (const auto& entry : s->entries)
        if (equalIgnoringCase(entry.key, key))
            return entry.value;
    return std::nullopt;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    return find(section, key).value_or(fallback);
}

long long IniFile::readInteger(const std::string& section, const std::string& key,
                               long long fallback) const {
    const auto text = find(section, key);
    const auto value = text ? parseIniInteger(*text) : std::nullopt;
    return value.value_or(fallback);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool fallback) const {
    const auto text = find(section, key);
    const auto value = text ? parseIniInteger(*text) : std::nullopt;
    return value ? *value != 0 : fallback;
}

double IniFile::readDouble(const std::string& section, const std::string& key,
                           double fallback) const {
    const auto text = find(section, key);
    const auto value = text ? parseNumber(*text) : std::nullopt;
    return value.value_or(fallback);
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    checkWritable(section, key, value);
    Section* s = findSection(section);
    if (s == nullptr) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& entry : s->entries) {
        if (equalIgnoringCase(entry.key, key)) {
            entry.value = value; // the key keeps the spelling it was read with
            return;
        }
    }
    s->entries.push_back({key, value});
}

void IniFile::writeInteger(const std::string& section, const std::string& key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeDouble(const std::string& section, const std::string& key, double value) {
    writeString(section, key, roundTripText(value));
}

void IniFile::eraseSection(const std::string& section) {
    // All of them: erasing only the first would bring a later duplicate into view.
    std::erase_if(sections_, [&](const Section& s) { return equalIgnoringCase(s.name, section); });
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    // Every duplicate of the key goes, for the same reason as in eraseSection.
    if (Section* s = findSection(section))
        std::erase_if(s->entries, [&](const Entry& e) { return equalIgnoringCase(e.key, key); });
}

void IniFile::deleteKeys(const std::string& section,
                         const std::function<bool(const std::string&)>& matches) {
    if (Section* s = findSection(section))
        std::erase_if(s->entries, [&](const Entry& e) { return matches(e.key); });
}

IniFile::Section* IniFile::findSection(const std::string& name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
    for (const auto& section : sections_)
        if (equalIgnoringCase(section.name, name))
            return &section;
    return nullptr;
}

} // namespace znmr
