#include "compiler/shaped_pulses.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <optional>

#include "common/ascii.h"
#include "common/number_format.h"
#include "compiler/definition_head.h"

namespace znmr {

namespace {

// Half-way cases to the even neighbour, as the pulser's tables have always been rounded, and
// without depending on the floating-point environment's rounding mode. x - floor(x) is exact.
double roundHalfEven(double x) {
    const double down = std::floor(x);
    const double fraction = x - down;
    if (fraction > 0.5)
        return down + 1;
    if (fraction < 0.5)
        return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// Amplitude in data units, limited to -511..511, as 10-bit two's complement.
std::uint32_t amplitudeField(float a) {
    if (std::isnan(a))
        return 0;
    const double limited = std::clamp(static_cast<double>(a), -511.0, 511.0);
    const int code = static_cast<int>(roundHalfEven(limited));
    return static_cast<std::uint32_t>(code) & 0x3FFu;
}

// Phase in degrees brought into 0..360, where 360 itself stays 360 (a whole turn above zero is
// full scale, not 0), then scaled to 0..1023. fmod rather than repeated steps of 360, so a huge
// value costs no time; it is exact, so the result is what those steps would give.
std::uint32_t phaseField(float p) {
    const double degrees = p;
    if (!std::isfinite(degrees)) // NaN counts as 0; an infinity has no angle
        return 0;
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0)
        reduced += 360.0;
    else if (reduced == 0 && degrees > 0)
        reduced = 360.0;
    const int code = static_cast<int>(roundHalfEven(reduced * 1023.0 / 360.0));
    return static_cast<std::uint32_t>(code) & 0x3FFu;
}

float valueAt(const std::vector<float>& v, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0;
}

void eraseAt(std::vector<float>& v, int k) {
    if (k >= 0 && static_cast<std::size_t>(k) < v.size())
        v.erase(v.begin() + k);
}

} // namespace

// ---- TShapedPulse --------------------------------------------------------------------------

TShapedPulse::TShapedPulse(std::string name, int channel, int order, TKindOfShape koShape)
    : FKindOfShape(koShape), FChannel(channel), FName(std::move(name)), FOrder(order) {
    std::transform(FName.begin(), FName.end(), FName.begin(), asciiUpper);
}

int TShapedPulse::Count() const {
    return static_cast<int>(std::max(amp.size(), phase.size()));
}

void TShapedPulse::Add(float ra, float rp) {
    amp.push_back(ra);
    phase.push_back(rp);
}

void TShapedPulse::Delete(int k) {
    eraseAt(amp, k);
    eraseAt(phase, k);
}

void TShapedPulse::Delete() {
    amp.clear();
    phase.clear();
}

int TShapedPulse::nOfLines() const {
    return Count() / 5 + (Count() % 5 != 0 ? 1 : 0);
}

std::uint32_t TShapedPulse::pointWord(int i) const {
    if (i < 0 || i >= Count())
        return 0;
    return amplitudeField(valueAt(amp, i)) | (phaseField(valueAt(phase, i)) << 10);
}

std::string TShapedPulse::genBin(int k) const {
    const DataFields f = dataFields(k);
    return hex(f.operand, 10) + ' ' + hex(f.word >> 32, 8) + ' ' + hex(f.word & 0xFFFFFFFFull, 8);
}

TShapedPulse::DataFields TShapedPulse::dataFields(int k) const {
    constexpr int pointBits = 20;
    const bool inShape = k >= 0 && k < nOfLines();
    auto point = [&](int j) -> std::uint64_t { return inShape ? pointWord(5 * k + j) : 0; };
    DataFields f;
    f.word = point(0) | point(1) << pointBits | point(2) << (2 * pointBits) |
             (point(3) & 0xF) << (3 * pointBits);
    f.operand = point(3) >> 4 | point(4) << (4 * pointBits - 64);
    return f;
}

// ---- TShapedPulseArray ---------------------------------------------------------------------

TShapedPulseArray::TShapedPulseArray(int nChannels) : FNOfChannels(nChannels) {}

int TShapedPulseArray::NOfLists(int channel) const {
    return static_cast<int>(std::count_if(
        Shape.begin(), Shape.end(), [channel](const auto& p) { return p.Channel() == channel; }));
}

int TShapedPulseArray::index(const std::string& name) const {
    for (std::size_t k = 0; k < Shape.size(); ++k)
        if (Shape[k].Name() == name)
            return static_cast<int>(k);
    return -1;
}

int TShapedPulseArray::index(int channel, int order) const {
    for (std::size_t k = 0; k < Shape.size(); ++k)
        if (Shape[k].Channel() == channel && Shape[k].Order() == order)
            return static_cast<int>(k);
    return -1;
}

void TShapedPulseArray::deleteShape(int k) {
    if (k < 0 || k >= count())
        return;
    const int channel = Shape[static_cast<std::size_t>(k)].Channel();
    Shape.erase(Shape.begin() + k);
    int order = 0;
    int address = 0;
    for (auto& p : Shape) {
        if (p.Channel() != channel)
            continue;
        p.FOrder = order++;
        p.address = address;
        address += p.Count();
    }
}

int TShapedPulseArray::Add(const std::string& s, TKindOfShape kos) {
    // The shape is built aside and appended only when the whole text has been read, so a
    // failure leaves the table exactly as it was.
    const auto fail = [this](std::string text) {
        msg = std::move(text);
        return -1;
    };
    const std::size_t n = s.size();
    const auto skipBlanks = [&s, n](std::size_t& i) {
        while (i < n && isBlank(s[i]))
            ++i;
    };

    DefinitionHead head;
    if (auto fault = readDefinitionHead(
            s, FNOfChannels, "Shaped pulse",
            [this](const std::string& name) { return index(name) >= 0; }, head))
        return fail(*fault);
    const std::string& name = head.name;
    const int channel = head.channel;
    std::size_t i = head.next;

    TShapedPulse shape(name, channel, NOfLists(channel), kos);
    // For an amplitude-and-phase shape the entries alternate, amplitude first.
    bool phaseNext = kos == TKindOfShape::shPhase;
    float pendingAmplitude = 0;
    for (;;) {
        std::string entry;
        while (i < n && s[i] != ',' && s[i] != ')') {
            if (!isBlank(s[i]))
                entry += s[i];
            ++i;
        }
        if (i >= n)
            return fail("\")\" expected");
        const char separator = s[i++];
        if (entry.empty())
            return fail(phaseNext
                            ? std::string("phase value expected before ") + separator + " ."
                            : std::string("amplitude value expected before ") + separator + ".");
        const std::optional<double> value = parseNumber(entry);
        // The table holds Singles: a value beyond their range cannot be kept.
        if (!value || std::fabs(*value) > FLT_MAX)
            return fail("Invalid value.");
        const auto v = static_cast<float>(*value);
        switch (kos) {
        case TKindOfShape::shAmplitude:
            shape.Add(v, 0);
            break;
        case TKindOfShape::shPhase:
            shape.Add(0, v);
            break;
        case TKindOfShape::shAP:
            if (phaseNext)
                shape.Add(pendingAmplitude, v);
            else
                pendingAmplitude = v;
            phaseNext = !phaseNext;
            break;
        }
        if (separator == ')')
            break;
    }
    if (kos == TKindOfShape::shAP && phaseNext)
        return fail("phase value expected before ) .");

    skipBlanks(i);
    if (i < n)
        return fail(std::string("Invalid expression: ") + s[i] + ".");

    // The channel's shapes lie one after another in its shape memory, in declaration order.
    int address = 0;
    for (const auto& p : Shape)
        if (p.Channel() == channel)
            address += p.Count();
    shape.address = address;
    shape.updateCount = 1;
    Shape.push_back(std::move(shape));
    msg.clear();
    return 0;
}

} // namespace znmr
