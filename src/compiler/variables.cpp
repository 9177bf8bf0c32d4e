/*
 * Backs the variable table of a pulse program: named values with a type and a permitted range, and
 * for each channel the listing lines where each value is used. TVariables finds entries by linear
 * name search and hands out positions, while each TVariable keeps three per-channel lists that
 * grow together through addUse. The acquisition settings keep their total time in step with point
 * count and dwell time, and two functions convert durations to and from microseconds.
 */
#include "compiler/variables.h"

#include <algorithm>
#include <cmath>

namespace znmr {

const char* typeName(TType t) {
    switch (t) {
    case TType::TimeVariable:
        return "TimeVariable";
    case TType::LoopVariable:
        return "LoopVariable";
    case TType::NAVariable:
        return "NAVariable";
    case TType::ampVariable:
        return "ampVariable";
    case TType::phaseVariable:
        return "phaseVariable";
    case TType::intVariable:
        return "intVariable";
    case TType::freqVariable:
        return "freqVariable";
    }
    return "";
}

const char* unitString(TUnitOfTime u) {
    switch (u) {
    case TUnitOfTime::nanoSeconds:
        return "n";
    case TUnitOfTime::microSeconds:
        return "u";
    case TUnitOfTime::milliSeconds:
        return "m";
    case TUnitOfTime::Seconds:
        return "s";
    case TUnitOfTime::noUnit:
        break;
    }
    return "";
}

TVariable::TVariable(int nch)
    : FNOfChannels(nch), FWhereIs(static_cast<std::size_t>(nch)),
      FPSAD9858(static_cast<std::size_t>(nch)), FGateIndex(static_cast<std::size_t>(nch)) {}

TVariable::TVariable(int nch, std::string s) : TVariable(nch) {
    Name = std::move(s);
}

// An unknown channel counts as having no uses, so the accessors below need only test m against
// Count(k) to reject a bad k as well.
int TVariable::Count(int k) const {
    if (k < 0 || k >= FNOfChannels)
        return 0;
    return static_cast<int>(FWhereIs[static_cast<std::size_t>(k)].size());
}

int TVariable::whereIs(int k, int m) const {
    if (m < 0 || m >= Count(k))
        return -1;
    return FWhereIs[static_cast<std::size_t>(k)][static_cast<std::size_t>(m)];
}

int TVariable::gateIndex(int k, int m) const {
    if (m < 0 || m >= Count(k))
        return -1;
    return FGateIndex[static_cast<std::size_t>(k)][static_cast<std::size_t>(m)];
}

// Out of range gives 0 here, not -1, so a caller must check Count(k) to tell a missing use from a
// stored 0.
int TVariable::psAD9858(int k, int m) const {
    if (m < 0 || m >= Count(k))
        return 0;
    const auto& ps = FPSAD9858[static_cast<std::size_t>(k)];
    return static_cast<std::size_t>(m) < ps.size() ? ps[static_cast<std::size_t>(m)] : 0;
}

void TVariable::addUse(int k, int line, int gate, int ps) {
    if (k < 0 || k >= FNOfChannels)
        return;
    auto ch = static_cast<std::size_t>(k);
    FWhereIs[ch].push_back(line);
    FGateIndex[ch].push_back(gate);
    // Sizing from FWhereIs keeps entry m of all three lists describing the same use.
    FPSAD9858[ch].resize(FWhereIs[ch].size(), 0);
    FPSAD9858[ch].back() = ps;
}

// A negative n counts as 0. Growing pads with 0.0 and keeps the existing values; shrinking drops
// the tail.
void TVariable::setarrayLength(int n) {
    FarrayLength = std::max(0, n);
    ArrayedValues.resize(static_cast<std::size_t>(FarrayLength), 0.0);
}

void TVariables::add(const std::string& s, TType t) {
    // The first declaration wins: a repeated name keeps its old type and range, even if t differs.
    if (defined(s))
        return;
    TVariable v(FNOfChannels, s);
    v.typeOfVar = t;
    switch (t) {
    case TType::TimeVariable:
        v.setRange(0.025, 10000000000.0);
        break;
    case TType::LoopVariable:
        v.setRange(1, 65535);
        break;
    case TType::NAVariable:
        v.setRange(1, 4294967295.0);
        break;
    case TType::ampVariable:
        v.setRange(0, 100);
        break;
    case TType::intVariable:
        v.setRange(-2147483647.0, 2147483647.0);
        break;
    case TType::phaseVariable:
    case TType::freqVariable:
        v.setRange(0, 0);
        break;
    }
    Variable.push_back(std::move(v));
}

int TVariables::index(const std::string& s) const {
    for (std::size_t i = 0; i < Variable.size(); ++i)
        if (Variable[i].Name == s)
            return static_cast<int>(i);
    return -1;
}

// Later variables move down one place, so positions obtained from index() before the call must be
// looked up again.
void TVariables::deleteVariable(int k) {
    if (k >= 0 && k < count())
        Variable.erase(Variable.begin() + k);
}

void auxParameters::setAL(double a) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 2. Both limits
    // come before the cast, which is undefined for values unsigned cannot hold.
    if (!(a >= 2))
        a = 2;
    if (a > 32768)
        a = 32768;
    // The fraction is cut off: 1000.7 gives 1000 points, and with a dwell time of 10 the
    // acquisition time becomes 10000.
    FAL = static_cast<unsigned>(a);
    FACQTIME = FAL * FDW;
}

void auxParameters::setDW(double d) {
    FDW = (d < 0.025 || std::isnan(d)) ? 0.025 : d;
    FACQTIME = FAL * FDW;
}

namespace {

double microsecondsPer(TUnitOfTime unit) {
    switch (unit) {
    case TUnitOfTime::milliSeconds:
        return 1000;
    case TUnitOfTime::Seconds:
        return 1000000;
    case TUnitOfTime::nanoSeconds: // divides instead, below
    case TUnitOfTime::microSeconds:
    case TUnitOfTime::noUnit:
        break;
    }
    return 1;
}

} // namespace

double toMicroseconds(double num, TUnitOfTime unit) {
    return unit == TUnitOfTime::nanoSeconds ? num / 1000 : num * microsecondsPer(unit);
}

double fromMicroseconds(double us, TUnitOfTime unit) {
    return unit == TUnitOfTime::nanoSeconds ? us * 1000 : us / microsecondsPer(unit);
}

} // namespace znmr
