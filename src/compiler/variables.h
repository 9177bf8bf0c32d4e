#pragma once

#include <string>
#include <vector>

namespace znmr {

enum class TType {
    TimeVariable,
    LoopVariable,
    NAVariable,
    ampVariable,
    phaseVariable,
    intVariable,
    freqVariable
};
enum class TUnitOfTime { nanoSeconds, microSeconds, milliSeconds, Seconds, noUnit };
enum class TKindOfArray { Fixed, Linear, Random };

// The member name of a kind, as listings and exports write it ("TimeVariable").
const char* typeName(TType t);
// The letter of a unit as durations are written ("n", "u", "m", "s"); empty for noUnit.
const char* unitString(TUnitOfTime u);
// A number in a unit to microseconds and back: n 1/1000, u 1, m 1000, s 1000000; a bare number
// (noUnit) is taken in microseconds. Nanoseconds divide, as the compiler reads them, so that
// 13n is exactly the 0.013 us a declaration of 13n gives.
double toMicroseconds(double num, TUnitOfTime unit);
double fromMicroseconds(double us, TUnitOfTime unit);

// One variable of a pulse program with, per channel, the places of the compiled listing that
// carry its value (the live update rewrites exactly those lines).
class TVariable {
public:
    explicit TVariable(int nch);
    TVariable(int nch, std::string s);

    int channels() const { return FNOfChannels; }
    // k = channel - 1, m = use number from 0; -1 when m >= Count(k).
    int Count(int k) const;
    int whereIs(int k, int m) const;
    int gateIndex(int k, int m) const;
    int psAD9858(int k, int m) const;

    // Appends one where-used record on channel index k.
    void addUse(int k, int line, int gate, int ps);

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    void setRange(double lo, double hi) {
        FMin = lo;
        FMax = hi;
    }

    int arrayLength() const { return FarrayLength; }
    void setarrayLength(int n);
    bool arrayQ() const { return FarrayQ; }
    void setArrayQ(bool q) { FarrayQ = q; }

    int DeclarationLine = 0;
    std::string Name;
    std::string Caption;
    double Value = 0;
    TKindOfArray kindOfArray = TKindOfArray::Fixed;
    std::vector<double> ArrayedValues;
    TType typeOfVar = TType::TimeVariable;
    double Numeric = 0;
    TUnitOfTime unitOfTime = TUnitOfTime::noUnit;
    std::string unitOfTimeString;
    int declarationPosition = 0;
    // Added by the compiler (no declaration line in the program).
    bool addedByDefault = false;
    bool updated = false;
    double initialValue = 0;
    double increment = 0;
    int CurrentArrayIndex = 0;

private:
    int FNOfChannels;
    std::vector<std::vector<int>> FWhereIs;
    std::vector<std::vector<int>> FPSAD9858;
    std::vector<std::vector<int>> FGateIndex;
    int FarrayLength = 0;
    bool FarrayQ = false;
    double FMin = 0;
    double FMax = 0;
};

class TVariables {
public:
    explicit TVariables(int nch) : FNOfChannels(nch) {}

    int count() const { return static_cast<int>(Variable.size()); }
    // Appends a variable of kind t with the range of its kind; an existing name changes nothing.
    void add(const std::string& s, TType t);
    bool defined(const std::string& s) const { return index(s) >= 0; }
    int index(const std::string& s) const;
    void deleteVariable(int k);
    void clear() { Variable.clear(); }

    TVariable& operator[](int i) { return Variable[static_cast<std::size_t>(i)]; }
    const TVariable& operator[](int i) const { return Variable[static_cast<std::size_t>(i)]; }
    // The variable named s; s must exist.
    TVariable& byName(const std::string& s) { return (*this)[index(s)]; }

    std::vector<TVariable> Variable;
    std::vector<int> arrayedVariableIndex;

private:
    int FNOfChannels;
};

// The acquisition parameters of a pulse program.
class auxParameters {
public:
    unsigned AL() const { return FAL; }
    void setAL(double a);
    double DW() const { return FDW; }
    void setDW(double d);
    double ACQTIME() const { return FACQTIME; }

    double PD = 1000000; // µs
    bool definePD = false;
    unsigned NA = 1;
    bool defineNA = false;
    bool defineAL = false;
    bool defineDW = false;

    void clearDefined() { definePD = defineNA = defineAL = defineDW = false; }

private:
    unsigned FAL = 1024;
    double FDW = 10;         // µs
    double FACQTIME = 10240; // µs
};

} // namespace znmr
