// Reading a gate definition file into the gate table.

#include "common/ascii.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/number_format.h"
#include "compiler/gates.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace znmr {

namespace {

// Bit lengths and channels are 16-bit fields of the gate table.
constexpr long long kMaxWord = 65535;

std::string upperCase(std::string s) {
    for (char& c : s) {
        c = asciiUpper(c);
    }
    return s;
}

// The keys of one section, upper-cased, each with the value of its first occurrence.
using SectionKeys = std::unordered_map<std::string, std::string>;

// The keys of a gate file by section, looked up as the Windows profile reader does (the first
// section of a name, the first of duplicate keys, case ignored) but in constant time: a section
// may ask for tens of thousands of bit keys.
class KeyIndex {
public:
    explicit KeyIndex(const IniFile& ini) {
        for (const auto& section : ini.sections()) {
            auto [it, fresh] = sections_.try_emplace(upperCase(section.name));
            if (!fresh)
                continue;
            for (const auto& entry : section.entries)
                it->second.try_emplace(upperCase(entry.key), entry.value);
        }
    }
    const SectionKeys& section(const std::string& name) const {
        static const SectionKeys none;
        const auto s = sections_.find(upperCase(name));
        return s == sections_.end() ? none : s->second;
    }

private:
    std::unordered_map<std::string, SectionKeys> sections_;
};

// upperKey must be upper case already.
std::optional<std::string> lookUp(const SectionKeys& keys, const std::string& upperKey) {
    const auto k = keys.find(upperKey);
    if (k == keys.end())
        return std::nullopt;
    return k->second;
}

// The Windows profile reader cannot tell an empty value from a missing key, so neither can we.
std::optional<std::string> present(const SectionKeys& keys, const std::string& upperKey) {
    auto value = lookUp(keys, upperKey);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

// The values of the keys NAME_0 .. NAME_{n-1} of a section, null where a key is missing or
// empty. Going through the section's keys once spares building n key names.
std::vector<const std::string*> bitKeys(const SectionKeys& keys, const std::string& name, int n) {
    std::vector<const std::string*> values(static_cast<std::size_t>(n), nullptr);
    const std::string prefix = name + "_";
    for (const auto& [key, value] : keys) {
        if (value.empty() || key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix))
            continue;
        const std::string digits = key.substr(prefix.size());
        // Only the canonical spelling of the index names the bit, as NAME_ + the decimal index.
        if (digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits.size() > 1 && digits[0] == '0') || digits.size() > 5)
            continue;
        const int i = std::stoi(digits);
        if (i < n)
            values[static_cast<std::size_t>(i)] = &value;
    }
    return values;
}

// Missing bit keys are reported one by one up to this many per gate, then summed up in one line:
// a width of tens of thousands of bits would otherwise bury the file's other faults.
constexpr int kMaxBitMessages = 256;

// A whole number 1..65535, or nothing.
std::optional<int> positiveWord(const std::string& text) {
    const auto v = parseInteger(text);
    if (!v || *v < 1 || *v > kMaxWord) {
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

// A line number beyond the range of int names no line, as any number outside 0..63 does.
TlineBits lineNumber(long long v) {
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        return -1;
    }
    return static_cast<int>(v);
}

std::string kindText(const TGateControlWord& g) {
    switch (g.Kind()) {
    case TKindOfGate::amplitude:
        return "an amplitude";
    case TKindOfGate::phase:
        return "a phase";
    case TKindOfGate::logic:
        return "a logic";
    case TKindOfGate::logic_vector:
        return "a logic_vector";
    case TKindOfGate::int_:
        return "an integer";
    case TKindOfGate::AD9858:
        return "an AD9858 (Offset: " + formatGeneral(static_cast<const TAD9858Word&>(g).Offset) +
               " MHz) ";
    case TKindOfGate::phaselist:
    case TKindOfGate::shape:
        break; // never read from a file
    }
    return "a";
}

} // namespace

bool TGates::readFromFile(const std::string& fn) {
    const std::string notFound = "Gate definition file \"" + fn + "\" is not found.";
    std::error_code ec;
    if (!std::filesystem::exists(fn, ec)) {
        messages.push_back(notFound);
        return false;
    }
    IniFile ini;
    try {
        ini = IniFile::load(fn);
    } catch (const std::exception& e) {
        // What is there instead (a folder, a FIFO, a file too large) says more than "not found".
        messages.push_back(e.what());
        return false;
    }

    bool ok = true;
    auto fail = [&](std::string message) {
        messages.push_back(std::move(message));
        ok = false;
    };

    const KeyIndex keys(ini);
    for (const std::string& section : ini.sectionNames()) {
        const std::string name = upperCase(section);
        const SectionKeys& sectionKeys = keys.section(section);
        const std::size_t countBefore = gate.size();

        // 1. Bit length. Without it the per-bit keys cannot be enumerated, but Kind and channel
        // are still checked so that one pass reports as much as possible.
        std::optional<int> bitLength;
        if (const auto text = present(sectionKeys, "BITLENGTH"); !text) {
            fail("In the gate definition file \"" + fn + "\", the key \"BitLength\" is missing " +
                 "in the section [" + name + "]");
        } else if (bitLength = positiveWord(*text); !bitLength) {
            fail("Invalid assignment of \"BitLength\" for the section [" + name +
                 "] in the gate definition file \"" + fn + "\".");
        }

        // 2. Kind, and the gate itself.
        std::string kind;
        if (const auto text = present(sectionKeys, "KIND"); !text) {
            fail("In the gate difinition file \"" + fn +
                 "\", the key \"Kind\" is missing, or syntax is invalid.");
        } else {
            kind = upperCase(*text);
            if (kind == "AD9858") {
                const auto offsetText = lookUp(sectionKeys, "OFFSET").value_or("0");
                const auto offset = parseLocaleNumber(offsetText);
                if (!offset) {
                    fail("Invalid assignment of \"Offset\" for the section [" + name +
                         "] in the gate definition file \"" + fn + "\".");
                } else if (bitLength) {
                    add(name, kind, *offset);
                }
            } else if (kind == "LOGIC") {
                if (bitLength) {
                    add(name, kind);
                }
            } else if (kind == "AMPLITUDE" || kind == "PHASE" || kind == "LOGIC_VECTOR" ||
                       kind == "INTEGER") {
                if (bitLength) {
                    add(name, kind, *bitLength);
                }
            } else {
                ok = false; // an unknown kind has no message of its own
            }
        }
        TGateControlWord* g = gate.size() > countBefore ? gate.back().get() : nullptr;
        if (bitLength && !g) {
            ok = false; // add refused it and said why
        }

        // 3. Kinds with a fixed width.
        if (bitLength && kind == "AD9858" && *bitLength != 16) {
            fail("The bitLength has to be 16 for AD9858 gate parameter \"" + name +
                 "\". (Length has been changed from 17 to 16 in Ver 0.958 and later)");
        }
        if (bitLength && kind == "LOGIC" && *bitLength != 1) {
            fail("The bitLength has to be 1 for logic gate parameter \"" + name + "\".");
        }

        // 4. Channel.
        if (const auto text = present(sectionKeys, "CHANNEL"); !text) {
            fail("In the gate difinition file \"" + fn +
                 "\", the key \"Channel\" is missing for the section [" + name + "].");
        } else if (const auto channel = positiveWord(*text); !channel) {
            fail("Invalid channel assignment for the section [" + name +
                 "] in the gate definition file \"" + fn + "\".");
        } else if (g) {
            g->setChannel(*channel);
        }

        // 5. The line of every value bit.
        int unassigned = 0;
        const std::vector<const std::string*> bitValues =
            bitLength ? bitKeys(sectionKeys, name, *bitLength) : std::vector<const std::string*>{};
        for (int i = 0; bitLength && i < *bitLength; ++i) {
            const std::string* text = bitValues[static_cast<std::size_t>(i)];
            const auto line = text ? parseInteger(*text) : std::nullopt;
            if (!line) {
                if (++unassigned <= kMaxBitMessages)
                    fail("Failed to assign the " + std::to_string(i) + "-th bit  for the gate [" +
                         name + "]");
            } else if (g) {
                g->gateAssign(i, lineNumber(*line));
            }
        }
        if (unassigned > kMaxBitMessages)
            fail("Failed to assign " + std::to_string(unassigned - kMaxBitMessages) +
                 " further bits for the gate [" + name + "]");

        // 6, 7. Caption and the information line.
        if (g) {
            g->caption = lookUp(sectionKeys, "CAPTION").value_or("no caption");
            info.push_back(" [Info] : " + name + " (" + g->caption + ") has been defined as " +
                           kindText(*g) + " gate having " + std::to_string(g->Length()) +
                           " bit length.");
        }
    }
    return ok && !error;
}

} // namespace znmr
