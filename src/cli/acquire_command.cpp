#include "cli/acquire_command.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "acquisition/array_panel.h"
#include "acquisition/experiment_file.h"
#include "acquisition/run_controller.h"
#include "acquisition/run_journal.h"
#include "acquisition/variables_panel.h"
#include "cli/acquisition_session.h"
#include "cli/link_setup.h"
#include "cli/output_paths.h"
#include "cli/program_loading.h"
#include "cli/text_columns.h"
#include "cli/update_command.h"
#include "common/ascii.h"
#include "common/dispatcher.h"
#include "common/number_format.h"
#include "compiler/ppg_compiler.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/usb_link.h"
#include "simulator/spectrometer.h"

namespace znmr::cli {

namespace {

using namespace znmr::link;

// One --array: NAME=INIT:INC:LEN or NAME=V1,V2,...; each number keeps its text for the
// array's own checks, with a trailing unit letter taken off.
struct ArraySetting {
    // Upper case, as readArraySetting leaves it.
    std::string name;
    // Chooses between setLinearArray and setListedArray when the setting is applied.
    bool linear = false;
    std::vector<acquisition::ListedValue> values; // INIT, INC, LEN when linear
};

// Splits off a last character that unitOfLetter knows: "10m" becomes the text "10" with the unit
// of m, while "10" keeps its text and has no unit. A single character is left whole, so a lone "m"
// is not turned into an empty number.
acquisition::ListedValue withUnit(const std::string& text) {
    if (text.size() > 1)
        if (const std::optional<TUnitOfTime> unit = unitOfLetter(text.back()))
            return {text.substr(0, text.size() - 1), unit};
    return {text, std::nullopt};
}

std::optional<ArraySetting> readArraySetting(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return std::nullopt;
    ArraySetting a;
    for (const char c : text.substr(0, eq))
        a.name += asciiUpper(c);
    const std::string rest = text.substr(eq + 1);
    const std::vector<std::string> linear = splitAt(rest, ':');
    if (linear.size() == 3) {
        a.linear = true;
        a.values = {withUnit(linear[0]), withUnit(linear[1]), {linear[2], std::nullopt}};
    } else if (linear.size() == 1) {
        for (const std::string& v : splitAt(rest, ','))
            a.values.push_back(withUnit(v));
    } else {
        return std::nullopt;
    }
    // "VD=," would array nothing, and the run would go on as a plain one.
    for (const acquisition::ListedValue& v : a.values)
        if (trimBlanks(v.text).empty())
            return std::nullopt;
    return a;
}

// The data-set folder without a final separator, so that its last name is the base name.
std::string datasetFolder(std::string dir) {
    // Turns "data/run1//" into "data/run1". With the separator left on, filename() would be empty
    // and parent_path() would give the folder itself instead of the one above it. The size check
    // keeps "/" from becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

} // namespace

int runAcquire(const AcquireOptions& o, std::ostream& out, std::ostream& err) {
    if (!virtualTimeAllowed(o, err))
        return 2;
    if (o.nst < 1 || o.nst > 16 || o.step < 1 || o.nacq < 1) {
        err << "znmr: --nst takes 1 to 16, --step and --nacq take 1 or more\n";
        return 2;
    }
    // Each block must be one scan here: the receiver would otherwise sum scans of different
    // sub-acquisitions into one block, and spin noise transforms every scan on its own.
    if (o.step > 1 && (o.nst > 1 || o.spinNoise)) {
        err << "znmr: --step takes 1 with --nst 2 or more and with --spin-noise\n";
        return 2;
    }
    std::vector<Assignment> assignments;
    for (const std::string& text : o.sets) {
        const auto a = readAssignment(text);
        if (!a) {
            err << "znmr: --set " << text
                << ": expected NAME=VALUE with an optional unit n, u, m or s\n";
            return 2;
        }
        assignments.push_back(*a);
    }
    std::vector<ArraySetting> arrays;
    for (const std::string& text : o.arrays) {
        const auto a = readArraySetting(text);
        if (!a) {
            err << "znmr: --array " << text
                << ": expected NAME=INIT:INC:LEN or NAME=V1,V2,... with optional unit letters\n";
            return 2;
        }
        arrays.push_back(*a);
    }
    if (const std::optional<double> phase = parseNumber(o.phase); !phase) {
        err << "znmr: --phase " << o.phase << " is not a number\n";
        return 2;
    } else if (!(std::fabs(*phase) <= acquisition::mostAcquisitionPhase)) {
        err << "znmr: --phase " << acquisition::acquisitionPhaseRefusal(o.phase) << '\n';
        return 2;
    }

    const bool fromExperiment = !o.experiment.empty();
    if (fromExperiment && !o.program.empty()) {
        err << "znmr: give either PROGRAM or --exp FILE: the experiment names its program\n";
        return 2;
    }
    if (!fromExperiment && o.program.empty()) {
        err << "znmr: no pulse program: give PROGRAM or --exp FILE\n";
        return 2;
    }
    // A run may take hours; a folder that is not there must show before it, not at the save.
    if (o.output.empty() && o.dataset.empty() && !fromExperiment) {
        err << "znmr: no output file: give -o OUT.sm2p\n";
        return 2;
    }
    const std::optional<std::string> badTarget =
        !o.output.empty() ? dataSetOutputProblem(o.output) : std::optional<std::string>();
    const std::optional<std::string> badFolder = !o.dataset.empty()
                                                     ? folderOutputProblem(datasetFolder(o.dataset))
                                                     : std::optional<std::string>();
    if (badTarget || badFolder) {
        err << "znmr: " << (badTarget ? *badTarget : *badFolder) << '\n';
        return 2;
    }
    std::unique_ptr<TnmrPPG> ppg;
    if (!fromExperiment) {
        ppg = std::make_unique<TnmrPPG>(3, o.program);
        if (const int failed = loadCompiledProgram(*ppg, o.program, out, err))
            return failed;
    }

    SessionOptions link;
    link.backend = o.backend;
    link.virtualTime = o.virtualTime;
    link.seed = o.seed;
    link.pattern = o.pattern;
    if (!loadSample(o.sampleFile, link, err))
        return 2;
    link.scanCounter = o.scanCounter;
    link.overwrite = o.overwrite;
    // A second Ctrl-C (or a SIGTERM after it) during the save must not end the program with
    // half a data set: the signals stay caught until the command returns.
    InterruptGuard wholeCommand;
    AcquisitionSession session(link, out, err);
    acquisition::RunController& run = session.run();
    // The journal lies beside the data set the run is saved as, so that `znmr recover` with
    // the same name finds it.
    if (!o.output.empty()) {
        session.setJournalPath(acquisition::journalPathFor(o.output));
    } else if (!o.dataset.empty()) {
        // Made now rather than at the save: the journal goes inside, where the set will be.
        const std::string folder = datasetFolder(o.dataset);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        session.setJournalPath(acquisition::journalPathFor(
            folder + "/" + std::filesystem::path(folder).filename().string()));
    }
    if (!session.open())
        return 2;
    if (ppg) {
        if (!session.install(std::move(ppg)))
            return 2;
    } else {
        const std::string failure = session.loadExperiment(o.experiment);
        if (!failure.empty()) {
            err << "znmr: " << o.experiment << ": " << failure << '\n';
            return session.loadFailureStatus();
        }
        if (o.output.empty() && o.dataset.empty() && !run.options().autoSave) {
            err << "znmr: " << o.experiment
                << " does not save its data (automatic data save is off): give -o OUT.sm2p or "
                   "--dataset DIR\n";
            return 2;
        }
    }
    TnmrPPG& program = *session.program();

    if (o.nst > 1)
        run.nstComboBoxChange(o.nst - 1);
    if (o.step > 1) {
        run.setStepText(std::to_string(o.step));
        run.stepRadioButton2Click();
    }
    if (o.nacq > 1) {
        run.setNacqText(std::to_string(o.nacq));
        run.nacqRadioButton2Click();
    }
    if (o.spinNoise)
        run.spinNoiseCheckBoxClick(true);
    // An experiment's phase stays unless another one is asked for.
    if (!fromExperiment || o.phase != "0")
        run.setAcqPhaseText(o.phase);
    for (const Assignment& a : assignments) {
        const int index = program.Variables.index(a.name);
        if (index < 0) {
            err << "znmr: Cannot find the variable " << a.name << ".\n";
            return 1;
        }
        const TUnitOfTime unit = a.unit.value_or(TUnitOfTime::noUnit);
        const bool ok = session.variables().setVariable(index, unit, a.value);
        for (const std::string& line : program.Messages)
            (ok ? out : err) << line << '\n';
        if (!ok)
            return 1;
        if (a.name == "DW")
            session.automaticCutoff();
        if (a.name == "NA")
            run.rewriteNALoops();
    }
    // Arraying checks the array box, so the run steps through every point.
    for (const ArraySetting& a : arrays) {
        acquisition::ArrayPanel& array = session.array();
        const auto refused =
            a.linear ? array.setLinearArray(a.name, a.values[0].text, a.values[0].unit,
                                            a.values[1].text, a.values[1].unit, a.values[2].text)
                     : array.setListedArray(a.name, a.values);
        if (refused) {
            err << "znmr: " << *refused << '\n';
            return 1;
        }
    }
    if (o.repeatScanSeconds)
        run.repeatScanCheckBoxClick(true);

    const RunOutcome outcome = session.runToEnd(o.repeatScanSeconds);
    const std::shared_ptr<acquisition::AcquiredData> acquired = run.acquiredData();
    session.close();
    if (!outcome.started)
        return outcome.status;
    int status = session.saveFailed() ? 2 : outcome.status;
    std::optional<std::string> incomplete;
    if (outcome.status == 0 && acquired)
        incomplete = session.shortfall();
    if (incomplete && status == 0)
        status = 1;
    try {
        if (!o.output.empty()) {
            acquired->with([&](const TFID_2D& set) { saveProcessedData(set, o.output); });
            const auto records = acquired->with([](const TFID_2D& set) { return set.length_2D(); });
            out << "saved " << recordsText(records) << " to " << o.output << '\n';
        }
        if (!o.dataset.empty()) {
            const std::string folder = datasetFolder(o.dataset);
            session.saveDataSet(folder, std::filesystem::path(folder).filename().string(),
                                o.subdirectory);
        }
    } catch (const std::exception& e) {
        err << "znmr: " << e.what() << '\n';
        if (const acquisition::RunJournal* journal = run.journal();
            journal && journal->failure().empty())
            err << "znmr: the run's blocks are kept in " << journal->path()
                << "; znmr recover writes a data set from them\n";
        return 2;
    }
    if (incomplete)
        err << "znmr: " << *incomplete << '\n';
    if (!session.saveFailed())
        run.discardJournal();
    session.checkOutput();
    // A signal that came during the save still says how the command ended.
    if (status == 0 && InterruptGuard::interrupted())
        status = InterruptGuard::exitStatus();
    return status;
}

namespace {

// The length of a repeat scan: a positive number of seconds up to a year. Beyond that the
// deadline would not fit the clock's nanoseconds (1e19 or inf stopped at once), and 0, a
// negative time or nan would end the run before its first block and save nothing but zeros.
CLI::Validator repeatScanSeconds() {
    constexpr double longest = 366.0 * 24 * 3600;
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            const std::optional<double> seconds = parseNumber(text);
            if (seconds && std::isfinite(*seconds) && *seconds > 0 && *seconds <= longest)
                return {};
            return "\"" + printableText(text) +
                   "\" is not a time in seconds above 0 and up to a year (31622400)";
        },
        "SECONDS");
}

} // namespace

void addAcquireCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<AcquireOptions>();
    auto repeat = std::make_shared<double>(-1);
    CLI::App* cmd = app.add_subcommand(
        "acquire", "compile, transfer and run a pulse program, and save the acquired FIDs");
    cmd->add_option("PROGRAM", o->program, "pulse program file (not with --exp)");
    cmd->add_option("-o,--output", o->output, "the .sm2p to write (and its .sm2d)");
    auto* dataset =
        cmd->add_option("--dataset", o->dataset,
                        "write the whole data set into this folder (its name the base name)");
    cmd->add_flag("--subdir", o->subdirectory,
                  "with --dataset: into the next numbered sub-folder of it")
        ->needs(dataset);
    cmd->add_option("--exp", o->experiment,
                    "load this experiment file (.exp) first: its program, settings and save");
    addLinkOptions(*cmd, *o, true);
    cmd->add_option("--nst", o->nst, "sub-acquisitions per scan (2: hypercomplex)");
    cmd->add_option("--step", o->step, "scans per data transfer");
    cmd->add_option("--nacq", o->nacq, "scans per single sequence");
    cmd->add_option("--phase", o->phase, "acquisition phase in degrees");
    cmd->add_option("--repeat-scan", *repeat, "repeat scan for this many seconds, then stop")
        ->check(repeatScanSeconds());
    cmd->add_flag("--spin-noise", o->spinNoise, "spin-noise mode: accumulate spectra");
    cmd->add_option("--set", o->sets, "NAME=VALUE[n|u|m|s]: a variable's value before the run");
    cmd->add_option("--array", o->arrays,
                    "NAME=INIT:INC:LEN or NAME=V1,V2,...: an arrayed variable (repeatable, one "
                    "length for all; INIT, INC and V with an optional unit n, u, m or s)");
    cmd->add_flag("--overwrite", o->overwrite,
                  "with --exp: the automatic save may replace the data set already there");
    cmd->add_flag("--pattern", o->pattern,
                  "simulated blocks carry a counting pattern (for checking the reception)");
    cmd->callback([o, repeat, &status] {
        // Which of them is needed depends on the others, so the parser cannot say.
        if (o->program.empty() && o->experiment.empty())
            throw CLI::RequiredError("PROGRAM (or --exp)");
        if (o->output.empty() && o->dataset.empty() && o->experiment.empty())
            throw CLI::RequiredError("-o,--output (or --dataset)");
        o->scanCounter = isatty(STDOUT_FILENO) != 0;
        if (*repeat >= 0)
            o->repeatScanSeconds = *repeat;
        status = runAcquire(*o, std::cout, std::cerr);
    });
}

} // namespace znmr::cli
