#include "link/receiver_settings.h"

#include <charconv>
#include <cmath>

#include "common/ascii.h"
#include "common/number_format.h"

namespace znmr::link {

namespace {

// Whole numbers up to 2^53 are exact in a double; beyond that a "rounded" count means nothing.
constexpr double largestWhole = 9007199254740992.0;

// Rounds halves to even, as the window's Round does; nullopt outside +-2^53 or for NaN.
std::optional<std::int64_t> roundWhole(double x) {
    if (!(std::fabs(x) <= largestWhole))
        return std::nullopt;
    return std::llrint(x);
}

std::string cannotSend(const char* name, double value) {
    return std::string("The ") + name + " value " + formatGeneral(value) +
           " cannot be sent to the receiver.";
}

} // namespace

std::string receiverHex(std::int64_t value) {
    return hex(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu, 8);
}

std::string receiverCommandBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 1);
    for (char c : text)
        bytes += asciiUpper(c);
    bytes += '\r';
    return bytes;
}

std::vector<std::string> ReceiverSettingsCommands::bytes() const {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines)
        out.push_back(receiverCommandBytes(line));
    return out;
}

std::optional<std::int64_t> dwellCount(float dw) {
    return roundWhole(static_cast<double>(dw) / 0.025);
}

ReceiverSettingsCommands receiverSettingsCommands(const ReceiverSettings& settings,
                                                  const TDigitalFilter& filter) {
    ReceiverSettingsCommands result;
    const auto al = roundWhole(settings.al);
    const auto na = roundWhole(settings.na);
    const auto dwCount = dwellCount(settings.dw);
    if (!al)
        result.fault = cannotSend("AL", settings.al);
    else if (!na)
        result.fault = cannotSend("NA", settings.na);
    else if (!dwCount)
        result.fault = cannotSend("DW", settings.dw);
    if (!result.ok())
        return result;

    // Only the low 32 bits reach the receiver, and those of a product do not depend on the
    // bits above them: unsigned arithmetic wraps where signed would overflow.
    const std::uint64_t scans = static_cast<std::uint64_t>(settings.nst) *
                                static_cast<std::uint64_t>(*na) *
                                static_cast<std::uint64_t>(settings.nacq);
    result.lines = {
        "SET AL " + receiverHex(*al - 1),
        "SET NA " + receiverHex(static_cast<std::int64_t>(scans & 0xFFFFFFFFu)),
        "SET DW " + receiverHex(*dwCount),
        "SET ST " + receiverHex(settings.step),
        // The receiver knows one filter length; any taps switch it on.
        std::string("SET AF ") + (filter.Taps() == 0 ? "00000000" : "00000004"),
    };
    if (filter.Taps() != 0)
        result.lines.push_back("SET CO " + filter.HexCoeffArray());
    result.values = {*al,
                     *na,
                     settings.dw,
                     static_cast<std::uint32_t>(static_cast<std::uint64_t>(*dwCount) & 0xFFFFFFFFu),
                     settings.nacq,
                     settings.step};
    return result;
}

std::optional<double> automaticCutoff(float dw) {
    if (!(dw > 0.0f) || std::isinf(dw))
        return std::nullopt;
    const float quotient = static_cast<float>(0.55 / static_cast<double>(dw));
    const double c = static_cast<double>(quotient) / 4;
    return c > TDigitalFilter::maxCutOff ? static_cast<double>(TDigitalFilter::maxCutOff) : c;
}

int trackbarPositionFor(double cutoff) {
    const double scaled = cutoff * 1000;
    if (!(scaled > trackbarMin)) // NaN as well
        return trackbarMin;
    if (scaled >= trackbarMax)
        return trackbarMax;
    return static_cast<int>(scaled);
}

double cutoffForTrackbar(int position) {
    return position * 0.5 / 500;
}

std::string cutoffLabel(double cutoff) {
    // to_chars rounds the exact binary value correctly; a double is never exactly a decimal
    // half of the second decimal, so the one-decimal rounding has no ties to break.
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, cutoff * 4000, std::chars_format::fixed, 1);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
    const auto point = text.find('.');
    if (point != std::string::npos)
        text[point] = decimalSeparator();
    return text + " kHz";
}

float filterScaleCorrection(const TDigitalFilter& filter) {
    return filter.Taps() != 0 ? 0.003125f : 1.0f;
}

} // namespace znmr::link
