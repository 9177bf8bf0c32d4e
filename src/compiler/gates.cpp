#include "compiler/gates.h"
#include "common/ascii.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace znmr {

namespace {

constexpr int kLines = 64;
// Length is a 16-bit field in the gate file and in the pulser's tables.
constexpr int kMaxLength = 65535;

std::string upperCase(std::string s) {
    for (char& c : s) {
        c = asciiUpper(c);
    }
    return s;
}

// 2^n - 1 for an n-bit gate. Gates wider than the 64-bit output word saturate: their upper value
// bits can never be set anyway.
long double fullScale(int n) {
    if (n <= 0) {
        return 0.0L;
    }
    if (n >= kLines) {
        return static_cast<long double>(std::numeric_limits<std::uint64_t>::max());
    }
    return static_cast<long double>((std::uint64_t{1} << n) - 1);
}

// Rounds to the nearest integer, ties to even (the default rounding mode), and clamps into
// 0..2^64-1 so that a wide gate or a value at full scale cannot overflow the conversion.
std::uint64_t roundCode(long double x) {
    if (!(x > 0.0L)) {
        return 0;
    }
    const long double r = std::nearbyint(x);
    if (r >= std::ldexp(1.0L, 64)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(r);
}

} // namespace

// ---- TGateControlWord ----------------------------------------------------------------------

TGateControlWord::TGateControlWord(TKindOfGate kind, int length) : FKind(kind) {
    setLength(length);
}

void TGateControlWord::setLength(int n) {
    FBits.resize(static_cast<std::size_t>(std::clamp(n, 0, kMaxLength)), 0);
}

void TGateControlWord::gateAssign(int m, TlineBits l) {
    if (m >= 0 && m < Length()) {
        FBits[static_cast<std::size_t>(m)] = l;
    }
}

TlineBits TGateControlWord::getAssignment(int m) const {
    // A bit the gate does not have names no line, as a line outside 0..63 does.
    if (m < 0 || m >= Length()) {
        return -1;
    }
    return FBits[static_cast<std::size_t>(m)];
}

TlineBitsSet TGateControlWord::output(float) const {
    return 0;
}
TlineBitsSet TGateControlWord::output(long long) const {
    return 0;
}
TlineBitsSet TGateControlWord::output() const {
    return 0;
}
TlineBitsSet TGateControlWord::output(int, double, int) const {
    return 0;
}

TlineBitsSet TGateControlWord::bitLine(int i) const {
    const TlineBits line = getAssignment(i);
    if (line < 0 || line >= kLines) {
        return 0;
    }
    return TlineBitsSet{1} << line;
}

TlineBitsSet TGateControlWord::codeLines(std::uint64_t code) const {
    TlineBitsSet set = 0;
    const int n = std::min(Length(), kLines);
    for (int i = 0; i < n; ++i) {
        if ((code >> i) & 1U) {
            set |= bitLine(i);
        }
    }
    return set;
}

// ---- value gates ---------------------------------------------------------------------------

TampWord::TampWord(int k) : TGateControlWord(TKindOfGate::amplitude, k) {}

TlineBitsSet TampWord::output(float r) const {
    long double percent = std::isfinite(r) ? r : 0.0L;
    percent = std::clamp(percent, 0.0L, 100.0L);
    return codeLines(roundCode(fullScale(Length()) / 100.0L * percent));
}

TphaseWord::TphaseWord(int k) : TGateControlWord(TKindOfGate::phase, k) {}

TlineBitsSet TphaseWord::output(float r) const {
    // fmod is exact, so the reduction gives the same angle as repeated steps of 360 without
    // looping over a huge value.
    long double degrees = std::isfinite(r) ? std::fmod(static_cast<long double>(r), 360.0L) : 0;
    if (degrees < 0) {
        degrees += 360.0L;
    }
    if (degrees >= 360.0L) { // a tiny negative angle rounds up to a full turn
        degrees = 0;
    }
    return codeLines(roundCode(fullScale(Length()) * degrees / 360.0L));
}

TLogicWord::TLogicWord() : TGateControlWord(TKindOfGate::logic, 1) {}

TlineBitsSet TLogicWord::output() const {
    return bitLine(0);
}

TLogicVectorWord::TLogicVectorWord(int k) : TGateControlWord(TKindOfGate::logic_vector, k) {}

TlineBitsSet TLogicVectorWord::output(long long k) const {
    return codeLines(static_cast<std::uint64_t>(k));
}

TIntWord::TIntWord(int k) : TGateControlWord(TKindOfGate::int_, k) {}

TlineBitsSet TIntWord::output(long long k) const {
    return codeLines(static_cast<std::uint64_t>(k));
}

// ---- AD9858 --------------------------------------------------------------------------------

namespace {

constexpr int kDataBits = 8;
constexpr int kAddressBit0 = 8;
constexpr int kAddressBits = 6;
constexpr int kWriteStrobeBit = 14;
constexpr int kUpdateBit = 15;

// Frequency tuning word of a DDS clocked at 1 GHz: round(f * 2^32 / 10^9), low 32 bits.
// Computed in long double with fmod so that huge and negative frequencies wrap instead of
// overflowing the integer conversion.
std::uint32_t tuningWord(double f) {
    if (!std::isfinite(f)) {
        return 0;
    }
    const long double two32 = std::ldexp(1.0L, 32);
    const long double ftw = std::nearbyint(static_cast<long double>(f) * two32 / 1.0e9L);
    long double low = std::fmod(ftw, two32);
    if (low < 0) {
        low += two32;
    }
    return static_cast<std::uint32_t>(low);
}

} // namespace

TAD9858Word::TAD9858Word(double f) : TGateControlWord(TKindOfGate::AD9858, 16), Offset(f) {}

TlineBitsSet TAD9858Word::output(int PS, double f, int k) const {
    if (k == 5) {
        return bitLine(kUpdateBit);
    }
    if (k < 1 || k > 4) {
        return 0;
    }
    TlineBitsSet set = bitLine(kWriteStrobeBit);
    if (PS < -1 || PS > 3) {
        return set; // no such profile: the strobe alone writes nothing meaningful
    }
    // PS = -1 writes the delta-frequency tuning word (0x04..0x07), PS = 0..3 the profile tuning
    // words (0x0A, 0x10, 0x16, 0x1C and the three following bytes).
    const int address = (PS == -1 ? 4 : 10 + 6 * PS) + (k - 1);
    for (int j = 0; j < kAddressBits; ++j) {
        if ((address >> j) & 1) {
            set |= bitLine(kAddressBit0 + j);
        }
    }
    const std::uint32_t byte = (tuningWord(f) >> (8 * (k - 1))) & 0xFFU;
    for (int j = 0; j < kDataBits; ++j) {
        if ((byte >> j) & 1U) {
            set |= bitLine(j);
        }
    }
    return set;
}

// ---- placeholders --------------------------------------------------------------------------

TphaseListWord::TphaseListWord(int k) : TGateControlWord(TKindOfGate::phaselist, 2), order(k) {}

TlineBitsSet TphaseListWord::output() const {
    return 0;
}

TshapeWord::TshapeWord(int k, TKindOfShape koShape)
    : TGateControlWord(TKindOfGate::shape, 1), order(k), KindOfShape(koShape) {}

TlineBitsSet TshapeWord::output() const {
    return 0;
}

// ---- TGates --------------------------------------------------------------------------------

bool TGates::refuseDuplicate(const std::string& s) {
    if (index(s) < 0) {
        return false;
    }
    error = true;
    messages.push_back("Multiple declaration of the gate variable " + s);
    return true;
}

void TGates::add(const std::string& s, const std::string& kind, int len) {
    const std::string k = upperCase(kind);
    std::unique_ptr<TGateControlWord> word;
    if (k == "AMPLITUDE") {
        word = std::make_unique<TampWord>(len);
    } else if (k == "PHASE") {
        word = std::make_unique<TphaseWord>(len);
    } else if (k == "LOGIC_VECTOR") {
        word = std::make_unique<TLogicVectorWord>(len);
    } else if (k == "INTEGER") {
        word = std::make_unique<TIntWord>(len);
    } else if (k == "PHASELIST") {
        word = std::make_unique<TphaseListWord>(len);
    } else if (k == "AMPSHAPE") {
        word = std::make_unique<TshapeWord>(len, TKindOfShape::shAmplitude);
    } else if (k == "PHASESHAPE") {
        word = std::make_unique<TshapeWord>(len, TKindOfShape::shPhase);
    } else if (k == "APSHAPE") {
        word = std::make_unique<TshapeWord>(len, TKindOfShape::shAP);
    }
    const bool duplicate = refuseDuplicate(s);
    if (!word) {
        error = true;
        messages.push_back(k == "LOGIC" ? "A logic word does not require length."
                                        : "Only AMPLITUDE, PHASE, LOGIC, LOGIC_VECTOR, INTEGER, "
                                          "AMPSHAPE, PHASESHAPE, and APSHAPE are allowed.");
        return;
    }
    if (duplicate) {
        return;
    }
    word->name = s;
    gate.push_back(std::move(word));
}

void TGates::add(const std::string& s, const std::string& kind) {
    const bool duplicate = refuseDuplicate(s);
    if (upperCase(kind) != "LOGIC") {
        error = true;
        messages.push_back("Only LOGIC is allowed.");
        return;
    }
    if (duplicate) {
        return;
    }
    auto word = std::make_unique<TLogicWord>();
    word->name = s;
    gate.push_back(std::move(word));
}

void TGates::add(const std::string& s, const std::string& kind, double f) {
    const bool duplicate = refuseDuplicate(s);
    if (upperCase(kind) != "AD9858") {
        error = true;
        messages.push_back("Only AD9858 is allowed.");
        return;
    }
    if (duplicate) {
        return;
    }
    auto word = std::make_unique<TAD9858Word>(f);
    word->name = s;
    gate.push_back(std::move(word));
}

int TGates::index(const std::string& s) const {
    // Every gate of every pulse is looked up here; most names differ in length or first letter.
    for (std::size_t i = 0; i < gate.size(); ++i) {
        const std::string& name = gate[i]->name;
        if (name.size() == s.size() && (s.empty() || name[0] == s[0]) && name == s)
            return static_cast<int>(i);
    }
    return -1;
}

void TGates::deleteGate(int k) {
    if (k >= 0 && k < Count()) {
        gate.erase(gate.begin() + k);
    }
}

// ---- line sets -----------------------------------------------------------------------------

TlineBitsSet hexToLineSet(const std::string& text) {
    TlineBitsSet set = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = i < text.size() ? text[i] : '0';
        // A byte that is no digit counts as 0, as the gate files have always been read.
        const int digit = hexDigit(c);
        set = (set << 4) | static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    return set;
}

std::vector<int> linesOf(TlineBitsSet set) {
    std::vector<int> lines;
    for (int n = 0; n < kLines; ++n) {
        if ((set >> n) & 1U) {
            lines.push_back(n);
        }
    }
    return lines;
}

} // namespace znmr
