#include "cli/acquire_command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "acquisition/array_panel.h"
#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "cli/link_setup.h"
#include "cli/program_loading.h"
#include "cli/update_command.h"
#include "common/ascii.h"
#include "common/dispatcher.h"
#include "common/number_format.h"
#include "compiler/ppg_compiler.h"
#include "data/processed_output.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/transport/simulated_spectrometer.h"
#include "link/usb_link.h"

namespace znmr::cli {

namespace {

using namespace znmr::link;
using namespace std::chrono_literals;

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// Ctrl-C asks the run to stop for as long as this lives; the previous handler comes back after.
class InterruptGuard {
public:
    InterruptGuard() : previous_(std::signal(SIGINT, onInterrupt)) { interrupted = false; }
    ~InterruptGuard() { std::signal(SIGINT, previous_); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    void (*previous_)(int);
};

// The pulser link's news of the end of the sequence goes to the run.
class RunControls final : public PulserControls {
public:
    acquisition::RunController* run = nullptr;
    bool finished = false;
    void stopFidReceiver() override {
        if (run)
            run->stopFidReceiver();
    }
    void sequenceFinished() override {
        if (run)
            run->sequenceFinished();
        // An array experiment goes on with its next point from there.
        finished = !run || !run->running();
    }
};

class RunHooks final : public acquisition::RunHooks {
public:
    explicit RunHooks(std::ostream& err) : err_(err) {}
    void showError(const std::string& text) override {
        err_ << "znmr: " << text << '\n';
        failed = true;
    }
    std::vector<std::string> arrayedVariableNames() const override {
        return array ? array->arrayedVariableNames() : std::vector<std::string>{};
    }
    int arrayLength() const override { return array ? array->arrayLength() : 1; }
    void arrayStep() override {
        if (array)
            array->arrayStep();
    }
    void resetArrayToFirst() override {
        if (array)
            array->resetArrayToFirst();
    }
    bool failed = false;
    acquisition::ArrayPanel* array = nullptr;

private:
    std::ostream& err_;
};

class PanelHooks final : public acquisition::VariablesPanelHooks {
public:
    explicit PanelHooks(std::ostream& err) : err_(err) {}
    void showError(const std::string& text) override { err_ << "znmr: " << text << '\n'; }

private:
    std::ostream& err_;
};

// The scan counter, kept on one line of a terminal; the information lines go above it.
class Progress {
public:
    Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    void counter(const std::string& text) {
        if (!terminal_ || text == shown_)
            return;
        shown_ = text;
        out_ << "\r\033[K" << text << std::flush;
    }
    void line(const std::string& text) {
        if (terminal_ && !shown_.empty())
            out_ << "\r\033[K";
        out_ << text << '\n';
        if (terminal_ && !shown_.empty())
            out_ << shown_ << std::flush;
    }
    void end() {
        if (terminal_ && !shown_.empty())
            out_ << '\n';
        shown_.clear();
    }

private:
    std::ostream& out_;
    bool terminal_;
    std::string shown_;
};

// One --array: NAME=INIT:INC:LEN or NAME=V1,V2,...; each number keeps its text for the
// array's own checks, with a trailing unit letter taken off.
struct ArraySetting {
    std::string name;
    bool linear = false;
    std::vector<acquisition::ListedValue> values; // INIT, INC, LEN when linear
};

acquisition::ListedValue withUnit(const std::string& text) {
    if (text.size() > 1) {
        const char last = text.back();
        const std::optional<TUnitOfTime> unit = last == 'n'   ? TUnitOfTime::nanoSeconds
                                                : last == 'u' ? TUnitOfTime::microSeconds
                                                : last == 'm' ? TUnitOfTime::milliSeconds
                                                : last == 's' ? TUnitOfTime::Seconds
                                                              : std::optional<TUnitOfTime>{};
        if (unit)
            return {text.substr(0, text.size() - 1), unit};
    }
    return {text, std::nullopt};
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::optional<ArraySetting> readArraySetting(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return std::nullopt;
    ArraySetting a;
    for (const char c : text.substr(0, eq))
        a.name += asciiUpper(c);
    const std::string rest = text.substr(eq + 1);
    const std::vector<std::string> linear = split(rest, ':');
    if (linear.size() == 3) {
        a.linear = true;
        a.values = {withUnit(linear[0]), withUnit(linear[1]), {linear[2], std::nullopt}};
    } else if (linear.size() == 1) {
        for (const std::string& v : split(rest, ','))
            a.values.push_back(withUnit(v));
    } else {
        return std::nullopt;
    }
    return a;
}

} // namespace

int runAcquire(const AcquireOptions& o, std::ostream& out, std::ostream& err) {
    if (o.virtualTime && o.backend == LinkBackend::usb) {
        err << "znmr: virtual time runs the simulated spectrometer only; drop --usb\n";
        return 2;
    }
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
    if (!parseNumber(o.phase)) {
        err << "znmr: --phase " << o.phase << " is not a number\n";
        return 2;
    }

    // A run may take hours; a folder that is not there must show before it, not at the save.
    if (o.output.empty()) {
        err << "znmr: no output file: give -o OUT.sm2p\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(o.output).parent_path();
    std::error_code noFolder;
    if (!folder.empty() && !std::filesystem::is_directory(folder, noFolder)) {
        err << "znmr: cannot save to \"" << o.output << "\": the folder \"" << folder.string()
            << "\" does not exist\n";
        return 2;
    }
    TnmrPPG ppg(3, o.program);
    if (const int failed = loadCompiledProgram(ppg, o.program, out, err))
        return failed;

    std::shared_ptr<Clock> clock;
    if (o.virtualTime)
        clock = std::make_shared<VirtualClock>();
    else
        clock = std::make_shared<SteadyClock>();
    SimulatedSpectrometerOptions simulation;
    simulation.seed = o.seed;
    simulation.pattern = o.pattern;
    // Virtual time has only the simulator to run.
    ChosenBus chosen =
        chooseLinkBus(o.virtualTime ? LinkBackend::simulator : o.backend, clock, simulation);
    std::unique_ptr<DeviceBus> bus = std::move(chosen.bus);
    out << "link: " << bus->backendName() << '\n';

    StreamMessages messages(err);
    QueueDispatcher dispatcher;
    RunControls controls;
    RunHooks runHooks(err);
    PanelHooks panelHooks(err);
    acquisition::SystemWallClock wall;
    Progress progress(out, o.scanCounter);
    UsbLink usb(*bus, messages);
    int status = 0;
    std::shared_ptr<acquisition::AcquiredData> acquired;
    bool ran = false;
    {
        PulserLink pulser(usb, dispatcher, *clock, messages, controls);
        ReceiverLink receiver(usb, *clock);
        DigitalFilterPanel filter;
        acquisition::VariablesPanel variables(pulser, *clock, panelHooks);
        acquisition::RunController run(usb, pulser, receiver, filter, *clock, wall, dispatcher,
                                       runHooks);
        acquisition::ArrayPanelHooks arrayHooks;
        acquisition::ArrayPanel array(variables, pulser, *clock, wall, arrayHooks);
        runHooks.array = &array;
        controls.run = &run;
        run.setProgram(&ppg);
        variables.setProgram(&ppg);
        array.setProgram(&ppg);
        array.setRunController(&run);
        array.setInfoListener([&progress](const std::string& line) { progress.line(line); });
        run.setVariableSetter([&variables](int index, TUnitOfTime unit, double value) {
            return variables.setVariable(index, unit, value);
        });
        run.setInfoListener([&progress](const std::string& line) { progress.line(line); });
        run.setChangeListener([&] {
            if (run.controls().acqCountVisible)
                progress.counter(run.controls().acqCountText);
        });
        auto automaticCutoff = [&] {
            const int dw = ppg.Variables.index("DW");
            filter.setCompiledDw(static_cast<float>(dw >= 0 ? ppg.Variables[dw].Value : 10));
            filter.setAutomaticCutoff();
        };
        automaticCutoff();

        if (!usb.openUSB())
            return 2;
        if (!pulser.transfer(true, ppg.compiledPPG) || messages.failed)
            return 2;
        dispatcher.runPending();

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
        run.setAcqPhaseText(o.phase);
        for (const Assignment& a : assignments) {
            const int index = ppg.Variables.index(a.name);
            if (index < 0) {
                err << "znmr: Cannot find the variable " << a.name << ".\n";
                return 1;
            }
            const TUnitOfTime unit = a.unit.value_or(TUnitOfTime::noUnit);
            const bool ok = variables.setVariable(index, unit, a.value);
            for (const std::string& line : ppg.Messages)
                (ok ? out : err) << line << '\n';
            if (!ok)
                return 1;
            if (a.name == "DW")
                automaticCutoff();
            if (a.name == "NA")
                run.rewriteNALoops();
        }
        // Arraying checks the array box, so the run steps through every point.
        for (const ArraySetting& a : arrays) {
            const auto refused = a.linear ? array.setLinearArray(a.name, a.values[0].text,
                                                                 a.values[0].unit, a.values[1].text,
                                                                 a.values[1].unit, a.values[2].text)
                                          : array.setListedArray(a.name, a.values);
            if (refused) {
                err << "znmr: " << *refused << '\n';
                return 1;
            }
        }
        if (o.repeatScanSeconds)
            run.repeatScanCheckBoxClick(true);

        InterruptGuard guard;
        run.runStopButtonClick();
        ran = run.running();
        if (!ran) {
            status = 2;
        } else {
            const auto deadline =
                clock->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::duration<double>(o.repeatScanSeconds.value_or(0)));
            auto timeUp = [&] { return o.repeatScanSeconds && clock->now() >= deadline; };
            while (!controls.finished) {
                dispatcher.runUntil(
                    [&] { return controls.finished || interrupted.load() || timeUp(); }, 10ms);
                if (controls.finished)
                    break;
                if (interrupted || timeUp()) {
                    run.stopRun();
                    status = interrupted ? 130 : 0;
                    break;
                }
            }
            // The reception ends (a stopped one at once) before the set is saved.
            run.stopFidReceiver();
            dispatcher.runPending();
        }
        progress.end();
        acquired = run.acquiredData();
        controls.run = nullptr;
        usb.closeUSB();
        dispatcher.runPending();
    }
    if (!ran)
        return status;
    try {
        acquired->with([&](const TFID_2D& set) { saveProcessedData(set, o.output); });
    } catch (const std::exception& e) {
        err << "znmr: " << e.what() << '\n';
        return 2;
    }
    const auto records = acquired->with([](const TFID_2D& set) { return set.length_2D(); });
    out << "saved " << records << (records == 1 ? " record" : " records") << " to " << o.output
        << '\n';
    return status;
}

void addAcquireCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<AcquireOptions>();
    auto time = std::make_shared<std::string>("real");
    auto simulator = std::make_shared<bool>(false);
    auto usb = std::make_shared<bool>(false);
    auto repeat = std::make_shared<double>(-1);
    CLI::App* cmd = app.add_subcommand(
        "acquire", "compile, transfer and run a pulse program, and save the acquired FIDs");
    cmd->add_option("PROGRAM", o->program, "pulse program file")->required();
    cmd->add_option("-o,--output", o->output, "the .sm2p to write (and its .sm2d)")->required();
    auto* sim = cmd->add_flag("--simulator", *simulator, "use the built-in simulated spectrometer");
    auto* dev = cmd->add_flag("--usb", *usb, "use the FTDI devices (fails without them)");
    sim->excludes(dev);
    cmd->add_option("--time", *time, "real (default) or virtual: the simulator as fast as it goes")
        ->check(CLI::IsMember({"real", "virtual"}));
    cmd->add_option("--nst", o->nst, "sub-acquisitions per scan (2: hypercomplex)");
    cmd->add_option("--step", o->step, "scans per data transfer");
    cmd->add_option("--nacq", o->nacq, "scans per single sequence");
    cmd->add_option("--phase", o->phase, "acquisition phase in degrees");
    cmd->add_option("--repeat-scan", *repeat, "repeat scan for this many seconds, then stop");
    cmd->add_flag("--spin-noise", o->spinNoise, "spin-noise mode: accumulate spectra");
    cmd->add_option("--set", o->sets, "NAME=VALUE[n|u|m|s]: a variable's value before the run");
    cmd->add_option("--array", o->arrays,
                    "NAME=INIT:INC:LEN or NAME=V1,V2,...: an arrayed variable (repeatable, one "
                    "length for all; INIT, INC and V with an optional unit n, u, m or s)");
    cmd->add_option("--seed", o->seed, "noise seed of the simulated spectrometer");
    cmd->add_flag("--pattern", o->pattern,
                  "simulated blocks carry a counting pattern (for checking the reception)");
    cmd->callback([o, time, simulator, usb, repeat, &status] {
        o->backend = *simulator ? LinkBackend::simulator
                     : *usb     ? LinkBackend::usb
                                : LinkBackend::automatic;
        o->virtualTime = *time == "virtual";
        o->scanCounter = isatty(STDOUT_FILENO) != 0;
        if (*repeat >= 0)
            o->repeatScanSeconds = *repeat;
        status = runAcquire(*o, std::cout, std::cerr);
    });
}

} // namespace znmr::cli
