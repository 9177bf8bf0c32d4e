/*
 * Shows what the digital filter tab and the receiver would be set to for a given dwell time,
 * without sending anything. check turns the option texts into numbers within the receiver's
 * limits, or into one fault message. runFilter then sets up a DigitalFilterPanel from them, hands
 * its filter and the settings to receiverSettingsCommands, and prints the resulting command lines
 * and coefficients as text or JSON. A refused value returns 2 with nothing on out.
 */
#include "cli/filter_command.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "acquisition/digital_filter_panel.h"
#include "common/number_format.h"
#include "link/receiver_settings.h"

namespace znmr::cli {

namespace {

// Held in 64 bits so that largest32 + 1, the top value for AL, does not overflow.
constexpr long long largest32 = 0xFFFFFFFFll;

// A whole number in first..last, or a message naming the option.
std::optional<long long> countOption(const char* name, const std::string& text, long long first,
                                     long long last, const char* unit, std::string& fault) {
    const auto value = parseInteger(text);
    if (!value || *value < first || *value > last) {
        fault = std::string(name) + " must be a whole number of " + unit + " from " +
                std::to_string(first) + " to " + std::to_string(last) + ", not \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

// The options after conversion and range checks. An empty manual means that the automatic cutoff
// is used.
struct Checked {
    float dw = 0;
    long long al = 0, na = 0, step = 0;
    std::optional<double> manual;
};

std::optional<Checked> check(const FilterOptions& o, std::string& fault) {
    Checked c;
    const auto dw = parseNumber(o.dw);
    // The DW variable is a single; what the receiver gets is its count of 25 ns.
    if (!dw || !(*dw > 0) || !std::isfinite(static_cast<float>(*dw))) {
        fault = "--dw must be a positive number of microseconds, not \"" + o.dw + "\"";
        return std::nullopt;
    }
    c.dw = static_cast<float>(*dw);
    // One count is 25 ns, so 10 us is 400 counts. An empty result is reported as "too many"; the
    // limit of 4294967295 counts is about 107 seconds.
    const auto count = link::dwellCount(c.dw);
    if (!count || *count < 1 || *count > largest32) {
        fault = "--dw " + o.dw + " us is " + (count ? std::to_string(*count) : "too many") +
                " dwell counts of 25 ns; the receiver takes 1 to " + std::to_string(largest32);
        return std::nullopt;
    }
    // AL - 1 goes to the receiver, so AL may be one more than the largest 32-bit value.
    const auto al = countOption("--al", o.al, 1, largest32 + 1, "points", fault);
    // fault was filled in by countOption, so the empty result is enough here. The first bad option
    // ends the check, and only that one is reported.
    if (!al)
        return std::nullopt;
    const auto na = countOption("--na", o.na, 1, largest32, "scans", fault);
    if (!na)
        return std::nullopt;
    const auto step = countOption("--step", o.step, 1, largest32, "scans per block", fault);
    if (!step)
        return std::nullopt;
    c.al = *al;
    c.na = *na;
    c.step = *step;
    if (!o.manual.empty()) {
        const auto m = parseNumber(o.manual);
        // Negating the whole range test refuses a NaN as well. The message spells the limit out as
        // 0.5, so the text has to follow if maxCutOff changes.
        if (!m || !(*m > 0 && *m <= link::TDigitalFilter::maxCutOff)) {
            fault = "--manual must be a cutoff above 0 and at most 0.5, not \"" + o.manual + "\"";
            return std::nullopt;
        }
        c.manual = *m;
    }
    return c;
}

} // namespace

int runFilter(const FilterOptions& options, std::ostream& out, std::ostream& err) {
    std::string fault;
    const auto c = check(options, fault);
    if (!c) {
        err << "znmr: " << fault << '\n';
        return 2;
    }

    // The tab as the window leaves it: On/Off first, then Manual with its cutoff, or the
    // automatic rule as TRANSFER runs it.
    acquisition::DigitalFilterPanel panel;
    // The panel gets its DW before the cutoff is chosen, because the automatic rule has only the
    // panel's own state to work from.
    panel.setCompiledDw(c->dw);
    if (options.off)
        panel.chooseOff();
    if (c->manual) {
        panel.chooseManual();
        panel.setCutOff(*c->manual);
    } else {
        panel.setAutomaticCutoff();
    }

    link::ReceiverSettings settings;
    // A double holds whole numbers up to 2^53 exactly, so the largest AL, 4294967296, passes
    // through unchanged.
    settings.al = static_cast<double>(c->al);
    settings.na = static_cast<double>(c->na);
    settings.dw = c->dw;
    settings.step = c->step;
    const link::ReceiverSettingsCommands commands =
        link::receiverSettingsCommands(settings, panel.filter());
    if (!commands.ok()) { // checked above; kept so that a new limit cannot send garbage
        err << "znmr: " << commands.fault << '\n';
        return 2;
    }

    // The JSON form returns on its own, so out holds a single object with no text lines around it.
    if (options.json) {
        out << nlohmann::json{{"cutoff", panel.cutoff()},
                              {"trackbar", panel.trackbarPosition()},
                              {"label", panel.label()},
                              {"commands", commands.lines},
                              {"coefficients", panel.coefficientText()}}
                   .dump(2)
            << '\n';
        return 0;
    }
    out << "cutoff: " << formatGeneral(panel.cutoff()) << (c->manual ? " (manual)" : " (automatic)")
        << '\n'
        << "trackbar: " << panel.trackbarPosition() << '\n'
        << "label: " << panel.label() << '\n'
        << "filter: " << (panel.on() ? "on" : "off") << '\n'
        << "commands:\n";
    for (const std::string& line : commands.lines)
        out << line << '\n';
    out << "coefficients:";
    // The space goes in only with the coefficients; without any, the line is a bare
    // "coefficients:".
    if (!panel.coefficientText().empty())
        out << ' ' << panel.coefficientText();
    out << '\n';
    return 0;
}

void addFilterCommand(CLI::App& app, int& status) {
    // The numbers are bound as text, so check does the parsing and words the messages with what
    // was typed. The callback's copy of the pointer keeps the options alive until parsing runs it.
    auto o = std::make_shared<FilterOptions>();
    CLI::App* cmd = app.add_subcommand(
        "filter", "The digital filter and the receiver settings for a dwell time");
    cmd->add_option("--dw", o->dw, "dwell time DW in microseconds")->required();
    cmd->add_option("--al", o->al, "points per FID (AL), default 1024");
    cmd->add_option("--na", o->na, "number of scans (NA), default 1");
    cmd->add_option("--step", o->step, "scans per data block (STEP), default 1");
    cmd->add_flag("--off", o->off, "the filter off (no taps)");
    cmd->add_option("--manual", o->manual,
                    "a manual cutoff, a fraction of the input rate above 0 and at most 0.5");
    cmd->add_flag("--json", o->json, "print one JSON object instead of text");
    cmd->callback([o, &status] { status = runFilter(*o, std::cout, std::cerr); });
}

} // namespace znmr::cli
