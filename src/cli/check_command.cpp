/*
 * Compiles a pulse program, has sim::checkProgram hold it against a device description, and prints
 * the findings as text or JSON. The options and the files they name are checked first, so a
 * mistake there is reported before the compiler prints anything. The default description can be
 * looked up only after the compile step, because its place follows from the gate file the program
 * names. Information entries are printed like findings but leave the exit status at 0.
 */
#include "cli/check_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "cli/json_output.h"
#include "cli/program_loading.h"
#include "common/file_lookup.h"
#include "compiler/program_paths.h"
#include "simulator/device_checks.h"
#include "simulator/device_description.h"
#include "simulator/sample.h"

namespace znmr::cli {

namespace {

constexpr int channelCount = 3;

// Both the exit status and the "no findings" line rest on this, so a list holding only information
// entries counts as having none.
bool anyFinding(const std::vector<sim::Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const sim::Finding& f) { return !f.information; });
}

// A finding whose line is 0 or less prints without the "line N: " prefix. Information lines may
// therefore be followed by "no findings".
void printText(const std::vector<sim::Finding>& findings, std::ostream& out) {
    for (const sim::Finding& f : findings) {
        if (f.line > 0)
            out << "line " << f.line << ": ";
        out << '[' << f.check << "] " << (f.information ? "info: " : "") << f.message << '\n';
    }
    if (!anyFinding(findings))
        out << "no findings\n";
}

void printJson(const std::vector<sim::Finding>& findings, std::ostream& out) {
    // Keys in reading order rather than sorted.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    // Here the line number is written even when it is 0, and an empty list prints as an empty
    // array.
    for (const sim::Finding& f : findings)
        array.push_back({{"line", f.line},
                         {"check", f.check},
                         {"severity", f.information ? "information" : "finding"},
                         {"message", f.message}});
    out << jsonText(array) << '\n';
}

// The description beside the program's gate file, found as the compiler found that file.
sim::DeviceDescription deviceOfProgram(const TnmrPPG& ppg) {
    // Folder and name are joined as they stand, with no separator added. Both come from the
    // program, so it must be loaded before this is called.
    const std::string wanted = toPortablePath(ppg.gateDefFileDir + ppg.gateDefFileName);
    const FileLookup gates = findFileIgnoringCase(wanted);
    // A file that was found passes on its spelling on disk, which may differ in case from the
    // program's. Otherwise the wanted name is used and sim::deviceFor decides what to return for
    // it.
    return sim::deviceFor(gates.found() ? gates.path.string() : wanted);
}

} // namespace

int runCheck(const CheckCommandOptions& options, std::ostream& out, std::ostream& err) {
    // The command line's own range check refuses such a value earlier; this test, like the one for
    // --nst, covers callers that fill the options themselves.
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
    if (options.nst < 1) {
        err << "znmr: --nst must be at least 1\n";
        return 2;
    }
    // Left empty unless --device was given, which later selects the description belonging to the
    // program.
    std::optional<sim::DeviceDescription> device;
    if (!options.device.empty()) {
        try {
            device = sim::readDevice(options.device);
        } catch (const std::runtime_error& e) {
            err << "znmr: " << e.what() << '\n';
            return 2;
        }
    }
    TnmrPPG ppg(channelCount, options.program);
    if (loadCompiledProgram(ppg, options.program, out, err) != 0)
        return 2; // not there or not compiled: there is no listing to check

    sim::CheckOptions checkOptions;
    try {
        // deviceOfProgram runs only when no description was named, and it needs the compiled
        // program. The try covers it because reading a description can throw.
        checkOptions.device = device ? *device : deviceOfProgram(ppg);
    } catch (const std::runtime_error& e) {
        err << "znmr: " << e.what() << '\n';
        return 2;
    }
    checkOptions.step = options.step;
    checkOptions.nst = options.nst;
    const std::vector<sim::Finding> findings = sim::checkProgram(ppg, sample, checkOptions);
    if (options.json)
        printJson(findings, out);
    else
        printText(findings, out);
    // Two information entries and no finding return 0; one finding among them returns 1.
    return anyFinding(findings) ? 1 : 0;
}

// The callback shares ownership of the options, since it runs during parsing, after this function
// has returned.
void addCheckCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<CheckCommandOptions>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Check a compiled pulse program against the spectrometer's device description (the gate "
        "file's name with .device, else the built-in one): sequence, shape and phase-list "
        "memory, AL and DW ranges, receiver gate, acquisitions per scan, acquisition windows, "
        "dead time, data rate, gate on-time, duty cycle and required gates, standby sequences "
        "and (with --sample) relaxation delay. Exit status 0 without findings (information "
        "lines may print), 1 with findings, 2 when the program is missing or does not compile "
        "(its errors are printed) or the sample or device file cannot be read");
    cmd->add_option("PROGRAM", options->program, "pulse program file")->required();
    cmd->add_option("--sample", options->sample,
                    "sample file: its receiver and transmitter gates, and its longest T1 against "
                    "PD");
    // The upper bound is the largest int, the type the value is stored in.
    cmd->add_option("--step", options->step,
                    "scans per block sent to the host, for the data rate (default 1)")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    cmd->add_option("--nst", options->nst,
                    "acquisitions per scan the run keeps apart (acquire's --nst; default 1)")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    cmd->add_option("--device", options->device,
                    "device description to check against instead of the one beside the gate "
                    "file");
    cmd->add_flag("--json", options->json,
                  "print a JSON array of {line, check, severity, message}");
    cmd->callback([options, &status] { status = runCheck(*options, std::cout, std::cerr); });
}

} // namespace znmr::cli
