/*
 * Compiles a pulse program, applies variable changes to it and prints what each one produced. The
 * changes are applied in order to one compiled program, so a later one works on the state the
 * earlier ones left. Each result is copied before the next change is made, and the text or JSON is
 * printed from these copies at the end.
 */
#include "cli/update_command.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/json_output.h"
#include "cli/program_loading.h"
#include "common/ascii.h"
#include "common/number_format.h"
#include "compiler/ppg_compiler.h"

namespace znmr::cli {

namespace {

constexpr int channelCount = 3;

// What the compiler object held right after one update, copied because the next update works on
// the same object.
struct Outcome {
    std::string name;
    bool ok = false;
    TStrings messages;
    TStrings lines;
};

} // namespace

std::optional<TUnitOfTime> unitOfLetter(char c) {
    switch (asciiLower(c)) {
    case 'n':
        return TUnitOfTime::nanoSeconds;
    case 'u':
        return TUnitOfTime::microSeconds;
    case 'm':
        return TUnitOfTime::milliSeconds;
    case 's':
        return TUnitOfTime::Seconds;
    default:
        return std::nullopt;
    }
}

std::optional<Assignment> readAssignment(const std::string& text) {
    const auto eq = text.find('=');
    // The first '=' splits the text, so "A=B=1" has the name A and the value "B=1". An '=' at
    // position 0 would leave an empty name and is refused.
    if (eq == std::string::npos || eq == 0)
        return std::nullopt;
    Assignment a;
    for (char c : text.substr(0, eq))
        a.name += asciiUpper(c);
    std::string_view value = std::string_view(text).substr(eq + 1);
    // For "d1=5m" the last character gives milliseconds and is cut off, leaving "5" to be parsed;
    // for "d1=5" it is a digit, so no unit is set and the text stays whole. The test for empty is
    // needed because back() on an empty view is undefined, as for "d1=".
    if (!value.empty()) {
        a.unit = unitOfLetter(value.back());
        if (a.unit)
            value.remove_suffix(1);
    }
    const std::optional<double> number = parseNumber(value);
    if (!number)
        return std::nullopt;
    a.value = *number;
    return a;
}

int runUpdate(const UpdateOptions& options, std::ostream& out, std::ostream& err) {
    // Every update is read before any is applied: a typing error must not leave half of them
    // done.
    std::vector<Assignment> assignments;
    for (const std::string& text : options.updates) {
        const auto a = readAssignment(text);
        if (!a) {
            err << "znmr: cannot read the update \"" << text
                << "\" (NAME=VALUE with an optional unit n, u, m or s)\n";
            return 2;
        }
        assignments.push_back(*a);
    }

    TnmrPPG ppg(channelCount, options.program);
    // Loaded and compiled here rather than through loadCompiledProgram, which prints compile
    // errors as plain lines: with --json they have to go into an object.
    if (ppg.loadFromFile(options.program) != 0) {
        err << "znmr: " << programLoadFailure(ppg, options.program) << '\n';
        return 2;
    }
    ppg.compile();
    if (!ppg.compiled) {
        if (options.json)
            out << jsonText(nlohmann::json{{"compiled", false}, {"messages", ppg.Messages}})
                << '\n';
        else
            for (const auto& line : ppg.Messages)
                out << line << '\n';
        return 1;
    }

    std::vector<Outcome> outcomes;
    bool allTaken = true;
    for (const Assignment& a : assignments) {
        // The value is passed as it was read, with the unit beside it: "5m" arrives as 5 and
        // milliSeconds, not scaled.
        const bool ok = a.unit ? ppg.updateVariable(a.name, a.value, *a.unit)
                               : ppg.updateVariable(a.name, a.value);
        // A refused update does not stop the later ones; it only makes the final status 1.
        allTaken = allTaken && ok;
        outcomes.push_back({a.name, ok, ppg.Messages, ppg.updateCommand});
    }

    if (options.json) {
        nlohmann::json updates = nlohmann::json::array();
        for (const Outcome& o : outcomes)
            updates.push_back(
                {{"name", o.name}, {"ok", o.ok}, {"messages", o.messages}, {"lines", o.lines}});
        // The listing is taken after the last update, so it shows the combined effect, while
        // "lines" belongs to a single update. The text form prints no listing.
        out << jsonText(nlohmann::json{{"updates", updates}, {"listing", ppg.compiledPPG}}) << '\n';
    } else {
        for (const Outcome& o : outcomes) {
            for (const auto& line : o.messages)
                out << line << '\n';
            for (const auto& line : o.lines)
                out << line << '\n';
        }
    }
    return allTaken ? 0 : 1;
}

void addUpdateCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<UpdateOptions>();
    CLI::App* cmd = app.add_subcommand(
        "update", "Compile a pulse program, change variables as the live update does and print "
                  "the lines sent to the pulser");
    cmd->add_option("PROGRAM", options->program, "pulse program file")->required();
    cmd->add_option("UPDATES", options->updates,
                    "NAME=VALUE[unit], applied in order; unit n, u, m or s for a time in that "
                    "unit (a time without a unit is in microseconds)")
        ->required();
    cmd->add_flag("--json", options->json, "print one JSON object instead of text");
    cmd->callback([options, &status] { status = runUpdate(*options, std::cout, std::cerr); });
}

} // namespace znmr::cli
