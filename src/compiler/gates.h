#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace znmr {

// The 64 output lines of one pulser channel: bit n = output line n.
using TlineBitsSet = std::uint64_t;

// An output-line number. Lines 0..63 exist; a gate file may name others, which carry nothing.
using TlineBits = int;

enum class TKindOfGate { amplitude, phase, logic, logic_vector, AD9858, phaselist, shape, int_ };
enum class TKindOfShape { shAmplitude, shPhase, shAP };

// Base of all gate kinds: a named group of output lines of one channel and the rule that turns
// a value written in a pulse program into a set of lines. Each kind overrides one output rule;
// the others give the empty set.
class TGateControlWord {
public:
    virtual ~TGateControlWord() = default;

    int Length() const { return static_cast<int>(FBits.size()); }
    void setLength(int n);
    TKindOfGate Kind() const { return FKind; }
    int channel() const { return FChannel; }
    void setChannel(int c) { FChannel = c; }

    // FBits[m] := l when m < Length (a larger m is ignored).
    void gateAssign(int m, TlineBits l);
    TlineBits getAssignment(int m) const;

    virtual TlineBitsSet output(float r) const;                 // amplitude, phase
    virtual TlineBitsSet output(long long k) const;             // logic vector, integer
    virtual TlineBitsSet output() const;                        // logic, phase list, shape
    virtual TlineBitsSet output(int PS, double f, int k) const; // AD9858

    std::string name;
    std::string caption;
    bool used = false;

protected:
    TGateControlWord(TKindOfGate kind, int length);
    // The line of value bit i, or nothing when it names no line 0..63.
    TlineBitsSet bitLine(int i) const;
    // Lines of every set bit i (0..Length-1) of code.
    TlineBitsSet codeLines(std::uint64_t code) const;

    std::vector<TlineBits> FBits;
    TKindOfGate FKind;
    int FChannel = 1;
};

class TampWord : public TGateControlWord {
public:
    explicit TampWord(int k);
    using TGateControlWord::output;
    TlineBitsSet output(float r) const override;
};

// The phases and frequencies a program may give. A phase beyond a million degrees is no angle
// anyone means, and in the single precision its word is worked out in it has lost its
// hundredths of a degree; the AD9858's tuning word, at its 1 GHz clock, holds frequencies below
// 1000 MHz. Beyond these a value would be written as some other angle or frequency (infinity as
// 0), so it is refused.
constexpr double largestPhaseDegrees = 1e6;
constexpr double largestFrequencyMHz = 1000;
inline bool isPlausiblePhase(double degrees) {
    return degrees >= -largestPhaseDegrees && degrees <= largestPhaseDegrees; // false for NaN
}
inline bool isPlausibleFrequency(double mhz) {
    return mhz > -largestFrequencyMHz && mhz < largestFrequencyMHz;
}

class TphaseWord : public TGateControlWord {
public:
    explicit TphaseWord(int k);
    using TGateControlWord::output;
    TlineBitsSet output(float r) const override;
};

class TLogicWord : public TGateControlWord {
public:
    TLogicWord();
    using TGateControlWord::output;
    TlineBitsSet output() const override;
};

class TLogicVectorWord : public TGateControlWord {
public:
    explicit TLogicVectorWord(int k);
    using TGateControlWord::output;
    TlineBitsSet output(long long k) const override;
};

class TIntWord : public TGateControlWord {
public:
    explicit TIntWord(int k);
    using TGateControlWord::output;
    TlineBitsSet output(long long k) const override;
};

// The parallel port of an AD9858 DDS: bits 0..7 data, 8..13 register address, 14 write strobe,
// 15 frequency update.
class TAD9858Word : public TGateControlWord {
public:
    explicit TAD9858Word(double f);
    using TGateControlWord::output;
    // f in Hz (Offset already added by the caller), PS the profile select -1..3, k = 1..5 the
    // word of a frequency write.
    TlineBitsSet output(int PS, double f, int k) const override;
    double Offset = 0; // MHz
};

// Placeholders the compiler adds for phase lists and shaped pulses; they carry no lines.
class TphaseListWord : public TGateControlWord {
public:
    explicit TphaseListWord(int k);
    using TGateControlWord::output;
    TlineBitsSet output() const override;
    int order = 0;
};

class TshapeWord : public TGateControlWord {
public:
    TshapeWord(int k, TKindOfShape koShape);
    using TGateControlWord::output;
    TlineBitsSet output() const override;
    int order = 0;
    TKindOfShape KindOfShape;
};

// The gate table of one gate definition file.
class TGates {
public:
    TGates() = default;

    // Reads the gate definition file fn and appends its gates; true only when every section was
    // valid and no add failed. Faults go to messages, one line each.
    bool readFromFile(const std::string& fn);

    // AMPLITUDE, PHASE, LOGIC_VECTOR, INTEGER (len = bit length), PHASELIST, AMPSHAPE,
    // PHASESHAPE, APSHAPE (len = order).
    void add(const std::string& s, const std::string& kind, int len);
    // LOGIC.
    void add(const std::string& s, const std::string& kind);
    // AD9858 with its frequency offset in MHz.
    void add(const std::string& s, const std::string& kind, double f);

    // Index of the gate named s (exact comparison), -1 when absent.
    int index(const std::string& s) const;
    void deleteGate(int k);

    int Count() const { return static_cast<int>(gate.size()); }
    TGateControlWord& operator[](int i) { return *gate[static_cast<std::size_t>(i)]; }
    const TGateControlWord& operator[](int i) const { return *gate[static_cast<std::size_t>(i)]; }

    std::vector<std::unique_ptr<TGateControlWord>> gate;
    bool error = false;
    std::vector<std::string> messages;
    std::vector<std::string> info;

private:
    bool refuseDuplicate(const std::string& s);
};

// The first 16 characters of text read as one 64-bit hexadecimal number, most significant digit
// first; any character that is not a hexadecimal digit counts as 0 (missing characters too).
TlineBitsSet hexToLineSet(const std::string& text);

// Lines of a set in ascending order.
std::vector<int> linesOf(TlineBitsSet set);

} // namespace znmr
