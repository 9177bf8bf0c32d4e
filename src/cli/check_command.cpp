#include "cli/check_command.h"

#include <CLI/CLI.hpp>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "cli/json_output.h"
#include "cli/program_loading.h"
#include "simulator/device_checks.h"
#include "simulator/sample.h"

namespace znmr::cli {

namespace {

constexpr int channelCount = 3;

void printText(const std::vector<sim::Finding>& findings, std::ostream& out) {
    if (findings.empty())
        out << "no findings\n";
    for (const sim::Finding& f : findings) {
        if (f.line > 0)
            out << "line " << f.line << ": ";
        out << '[' << f.check << "] " << f.message << '\n';
    }
}

void printJson(const std::vector<sim::Finding>& findings, std::ostream& out) {
    // Keys in reading order rather than sorted.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const sim::Finding& f : findings)
        array.push_back({{"line", f.line}, {"check", f.check}, {"message", f.message}});
    out << jsonText(array) << '\n';
}

} // namespace

int runCheck(const CheckCommandOptions& options, std::ostream& out, std::ostream& err) {
    if (options.step < 1) {
        err << "znmr: --step must be at least 1\n";
        return 2;
    }
    std::optional<sim::SampleDescription> sample;
    if (!options.sample.empty()) {
        try {
            sample = sim::readSample(options.sample);
        } catch (const std::runtime_error& e) {
            err << "znmr: " << e.what() << '\n';
            return 2;
        }
    }
    TnmrPPG ppg(channelCount, options.program);
    if (loadCompiledProgram(ppg, options.program, out, err) != 0)
        return 2; // not there or not compiled: there is no listing to check

    sim::CheckOptions checkOptions;
    checkOptions.step = options.step;
    const std::vector<sim::Finding> findings = sim::checkProgram(ppg, sample, checkOptions);
    if (options.json)
        printJson(findings, out);
    else
        printText(findings, out);
    return findings.empty() ? 0 : 1;
}

void addCheckCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<CheckCommandOptions>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Check a compiled pulse program against the spectrometer: sequence, shape and phase-list "
        "memory, receiver data rate, acquisition window and (with --sample) relaxation delay. "
        "Exit status 0 without findings, 1 with findings, 2 when the program is missing or does "
        "not compile (its errors are printed) or the sample file cannot be read");
    cmd->add_option("PROGRAM", options->program, "pulse program file")->required();
    cmd->add_option("--sample", options->sample,
                    "sample file: its receiver and transmitter gates, and its longest T1 against "
                    "PD");
    cmd->add_option("--step", options->step,
                    "scans per block sent to the host, for the data rate (default 1)")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    cmd->add_flag("--json", options->json, "print a JSON array of {line, check, message}");
    cmd->callback([options, &status] { status = runCheck(*options, std::cout, std::cerr); });
}

} // namespace znmr::cli
