// Acquisition: a compiled program run on the virtual spectrometer or on the hardware through an
// acquisition station of its own, with the options of znmr acquire as keyword arguments,
// returning the acquired data set. The run is driven here as the command line's session drives
// it (start, wait for the end of the sequence, stop the reception), since the module stands
// beside the command line and cannot use it; the station does the rest for both.

#include "bindings.h"
#include "data_set.h"
#include "program.h"

#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/array_panel.h"
#include "acquisition/clocked_dispatcher.h"
#include "acquisition/experiment_file.h"
#include "acquisition/run_controller.h"
#include "acquisition/station.h"
#include "acquisition/variables_panel.h"
#include "common/ascii.h"
#include "common/dispatcher.h"
#include "common/number_format.h"
#include "data/process_recipe.h"
#include "simulator/backends.h"
#include "simulator/sample.h"

namespace znmr::python {

namespace {

using namespace std::chrono_literals;

// A number the way znmr acquire reads it: its text, and a time unit from a final letter.
struct ValueText {
    std::string text;
    std::optional<TUnitOfTime> unit;
};

ValueText withUnit(const std::string& text) {
    if (text.size() > 1)
        for (const UnitLetter& u : unitLetters)
            if (static_cast<char>(std::tolower(static_cast<unsigned char>(text.back()))) ==
                u.letter)
                return {text.substr(0, text.size() - 1), u.unit};
    return {text, std::nullopt};
}

// A Python number or a text with an optional unit letter; nothing for anything else. Floats go
// as their shortest text that reads back as the same double.
std::optional<ValueText> valueText(const py::handle& value) {
    if (py::isinstance<py::bool_>(value))
        return std::nullopt;
    if (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value))
        return ValueText{py::str(py::repr(value)), std::nullopt};
    if (py::isinstance<py::str>(value))
        return withUnit(trimBlanks(value.cast<std::string>()));
    return std::nullopt;
}

std::string upperName(const std::string& name) {
    std::string upper;
    for (const char c : name)
        upper += asciiUpper(c);
    return upper;
}

struct Assignment {
    std::string name;
    double value = 0;
    std::optional<TUnitOfTime> unit;
};

struct ArraySetting {
    std::string name;
    bool linear = false;
    std::vector<acquisition::ListedValue> values; // INIT, INC, LEN when linear
};

// Everything a run is asked for, read from the keyword arguments while the GIL is held.
struct RunRequest {
    std::string backend{sim::automaticBackend};
    bool virtualTime = true;
    std::uint32_t seed = 20130513;
    bool pattern = false;
    std::optional<sim::SampleDescription> sample;
    int nst = 1;
    int step = 1;
    int nacq = 1;
    std::string phase = "0";
    bool spinNoise = false;
    std::optional<double> repeatScanSeconds;
    std::vector<Assignment> sets;
    std::vector<ArraySetting> arrays;
};

std::string backendNames() {
    std::string names(sim::automaticBackend);
    for (const sim::Backend& b : sim::backends())
        names += ", " + std::string(b.name);
    return names;
}

Assignment readAssignment(const std::string& name, const py::handle& value) {
    const std::optional<ValueText> v = valueText(value);
    const std::optional<double> number = v ? parseNumber(v->text) : std::nullopt;
    if (!number || !std::isfinite(*number))
        throw py::value_error("set " + name + ": " + py::str(py::repr(value)).cast<std::string>() +
                              " is not a number (with an optional unit n, u, m or s)");
    return {upperName(name), *number, v->unit};
}

ArraySetting readArray(const std::string& name, const py::handle& value) {
    const std::string refusal =
        "arrays " + name +
        ": expected (INIT, INC, LEN), [V1, V2, ...] or the text "
        "\"INIT:INC:LEN\" or \"V1,V2,...\", the values with optional unit letters";
    ArraySetting a;
    a.name = upperName(name);
    std::vector<py::handle> items;
    std::vector<ValueText> texts;
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        const std::vector<std::string> linear = splitAt(text, ':');
        a.linear = linear.size() == 3;
        if (linear.size() != 1 && !a.linear)
            throw py::value_error(refusal);
        for (const std::string& part : a.linear ? linear : splitAt(text, ','))
            texts.push_back(withUnit(trimBlanks(part)));
    } else if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
        a.linear = py::isinstance<py::tuple>(value);
        for (const py::handle item : value) {
            const std::optional<ValueText> v = valueText(item);
            if (!v)
                throw py::value_error(refusal);
            texts.push_back(*v);
        }
        if (a.linear && texts.size() != 3)
            throw py::value_error(refusal);
    } else {
        throw py::value_error(refusal);
    }
    // An empty list would array nothing, and the run would go on as a plain one.
    if (texts.empty())
        throw py::value_error(refusal);
    for (const ValueText& t : texts) {
        if (t.text.empty())
            throw py::value_error(refusal);
        a.values.push_back({t.text, t.unit});
    }
    // The length counts points: no unit.
    if (a.linear)
        a.values[2].unit.reset();
    return a;
}

// Why a run ended without its data set being returned as a success.
struct RunFailure {
    std::string message;
    std::vector<std::string> messages;
    std::optional<TFID_2D> data;
    // A variable's value the program refused, as its live update refuses it (UpdateError).
    bool refusedUpdate = false;
};

// The exception Python's own handler raised while the run waited (KeyboardInterrupt for
// Ctrl-C), kept until the run is stopped and its data taken.
struct PendingInterrupt {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    bool raised() const { return type != nullptr; }
};

// Runs the interpreter's signal handlers, which the main thread alone does; true when one of
// them raised (Ctrl-C's KeyboardInterrupt), its exception kept.
bool pythonInterrupted(PendingInterrupt& pending) {
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0)
        return false;
    PyErr_Fetch(&pending.type, &pending.value, &pending.traceback);
    return true;
}

// The link's and the station's messages, kept for the exception that reports them; nothing
// prints.
class CollectedMessages final : public link::LinkMessages {
public:
    void showError(const std::string& text) override {
        lines.push_back(text);
        failed = true;
    }
    void log(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
    bool failed = false;
};

// One run's station with everything around it, made and used on the calling thread.
class StationRun {
public:
    explicit StationRun(const RunRequest& r) : hooks_(*this) {
        const std::shared_ptr<link::Clock> clock =
            r.virtualTime ? std::shared_ptr<link::Clock>(std::make_shared<link::VirtualClock>())
                          : std::make_shared<link::SteadyClock>();
        sim::SimulatedSpectrometerOptions simulation;
        simulation.seed = r.seed;
        simulation.pattern = r.pattern;
        if (r.sample)
            simulation.sample = *r.sample;
        // Virtual time has only the simulator to run.
        sim::OpenedBackend opened = sim::openBackend(r.backend, {clock, simulation}, r.virtualTime);
        dispatcher_.setClock(clock);
        station_ = std::make_unique<acquisition::Station>(std::move(opened.bus), clock, dispatcher_,
                                                          messages_, hooks_);
    }
    ~StationRun() {
        station_->close();
        dispatcher_.runPending();
        station_.reset();
    }
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    acquisition::Station& station() { return *station_; }
    std::vector<std::string> messages() const {
        std::vector<std::string> all = messages_.lines;
        all.insert(all.end(), hooks_.errors.begin(), hooks_.errors.end());
        return all;
    }

    std::size_t errorCount() const { return hooks_.errors.size(); }
    std::vector<std::string> errorsSince(std::size_t start) const {
        return {hooks_.errors.begin() + static_cast<std::ptrdiff_t>(start), hooks_.errors.end()};
    }

    [[noreturn]] void fail(const std::string& message) {
        throw RunFailure{message, messages(), {}};
    }

    void install(std::unique_ptr<TnmrPPG> program) {
        if (!station_->install(std::move(program)) || messages_.failed)
            fail("the transfer of the program failed");
        // The listing goes out from the link's thread; its news come through the queue.
        while (station_->transferring())
            dispatcher_.runUntil([this] { return !station_->transferring(); }, 10ms);
        dispatcher_.runPending();
        if (messages_.failed)
            fail("the transfer of the program failed");
    }

    // Starts the run as the Run button does and waits for the end of its sequence, a repeat
    // scan's time or an interrupt from Python, which stops it as Stop does. The reception has
    // ended on return.
    void runToEnd(std::optional<double> repeatScanSeconds, PendingInterrupt& interrupt) {
        acquisition::RunController& run = station_->run();
        link::Clock& clock = station_->clock();
        // This thread runs on the clock until the run is over, as znmr's does: virtual time
        // holds while it starts the run and handles the link's news, so one seed gives one set.
        link::ClockParticipation place = clock.participate();
        place.enter();
        finished_ = false;
        run.runStopButtonClick();
        if (!run.running())
            fail("the run did not start");
        // The scans start once the pulser has settled; a repeat scan's time counts from there.
        while (station_->transferring())
            waitOnClock([this] { return !station_->transferring(); }, std::nullopt);
        const auto deadline =
            clock.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::duration<double>(repeatScanSeconds.value_or(0)));
        auto timeUp = [&] { return repeatScanSeconds && clock.now() >= deadline; };
        // The interpreter's signal flag cannot be read without the GIL, so the wait looks at it
        // between waits on the clock.
        while (!finished_) {
            waitOnClock([&] { return finished_ || timeUp(); },
                        repeatScanSeconds ? std::optional{deadline} : std::nullopt);
            if (finished_)
                break;
            if (timeUp() || pythonInterrupted(interrupt)) {
                run.stopRun();
                break;
            }
        }
        run.stopFidReceiver();
        dispatcher_.runPending();
    }

    // Handles the queue's news until `done`, waiting on the clock for the next change (at most
    // 10 ms of it, so that an interrupt is seen), or until the deadline.
    void waitOnClock(const std::function<bool()>& done,
                     std::optional<std::chrono::nanoseconds> deadline) {
        link::Clock& clock = station_->clock();
        const auto started = std::chrono::steady_clock::now();
        while (true) {
            const std::uint64_t seen = clock.changes();
            dispatcher_.runPending();
            if (done() || (deadline && clock.now() >= *deadline))
                return;
            // Looked at by the caller between waits; here it only ends the wait.
            if (std::chrono::steady_clock::now() - started > 10ms)
                return;
            clock.awaitChange(seen, 10ms, deadline);
        }
    }

    // What the last run lacks when its records hold fewer scans than it asked for, as the
    // command line says it.
    std::optional<std::string> shortfall() const {
        const acquisition::RunController& run = station_->run();
        const std::shared_ptr<acquisition::AcquiredData> acquired = run.acquiredData();
        if (!acquired)
            return "the run acquired no data set";
        const bool repeatScan = run.options().repeatScan;
        const std::int64_t asked = run.NA() * run.nacq();
        return acquired->with([&](const TFID_2D& set) -> std::optional<std::string> {
            for (std::uint32_t k = 0; k < set.length_2D(); ++k) {
                const std::int64_t held = set.FID[k].actualNA;
                const std::string record = "record " + std::to_string(k);
                if (repeatScan && held <= 0)
                    return "the repeat scan ended before a block of " + record +
                           " came: it holds no scans";
                if (!repeatScan && held < asked)
                    return "the run ended with fewer scans than it asked for (" + record +
                           " holds " + std::to_string(held) + " of " + std::to_string(asked) + ")";
            }
            return std::nullopt;
        });
    }

    std::optional<TFID_2D> data() const {
        const std::shared_ptr<acquisition::AcquiredData> acquired = station_->run().acquiredData();
        if (!acquired)
            return std::nullopt;
        return acquired->with([](const TFID_2D& set) { return set; });
    }

private:
    // Nobody is there to answer a question: it is refused and reported.
    class Hooks final : public acquisition::StationHooks {
    public:
        explicit Hooks(StationRun& r) : r_(r) {}
        void showError(const std::string& text) override { errors.push_back(text); }
        bool confirm(const std::string& question) override {
            errors.push_back(question + " No");
            return false;
        }
        // An array experiment goes on with its next point from there.
        void sequenceFinished() override { r_.finished_ = !r_.station_->running(); }
        // The run's information lines, kept for the data set's log.
        void runInformation(const std::string& line) override { lines.push_back(line); }
        void information(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> informationLines() const override { return lines; }
        std::vector<std::string> errors;
        std::vector<std::string> lines;

    private:
        StationRun& r_;
    };

    CollectedMessages messages_;
    acquisition::ClockedDispatcher dispatcher_;
    Hooks hooks_;
    std::unique_ptr<acquisition::Station> station_;
    bool finished_ = false;
};

// The options applied as znmr acquire applies them, after the transfer.
void applyOptions(StationRun& s, const RunRequest& r) {
    acquisition::Station& station = s.station();
    acquisition::RunController& run = station.run();
    TnmrPPG& program = *station.program();
    if (r.nst > 1)
        run.nstComboBoxChange(r.nst - 1);
    if (r.step > 1) {
        run.setStepText(std::to_string(r.step));
        run.stepRadioButton2Click();
    }
    if (r.nacq > 1) {
        run.setNacqText(std::to_string(r.nacq));
        run.nacqRadioButton2Click();
    }
    if (r.spinNoise)
        run.spinNoiseCheckBoxClick(true);
    run.setAcqPhaseText(r.phase);
    for (const Assignment& a : r.sets) {
        const int index = program.Variables.index(a.name);
        if (index < 0)
            throw py::value_error("Cannot find the variable " + a.name + ".");
        const std::size_t told = s.errorCount();
        if (!station.variables().setVariable(index, a.unit.value_or(TUnitOfTime::noUnit),
                                             a.value)) {
            // The station's refusal, then the program's reason, as znmr acquire reports them.
            std::vector<std::string> lines = s.errorsSince(told);
            lines.insert(lines.end(), program.Messages.begin(), program.Messages.end());
            std::string text;
            for (const std::string& line : lines)
                text += (text.empty() ? "" : "\n") + line;
            throw RunFailure{text, lines, {}, true};
        }
        if (a.name == "DW")
            station.automaticCutoff();
        if (a.name == "NA")
            run.rewriteNALoops();
    }
    // Arraying checks the array box, so the run steps through every point.
    for (const ArraySetting& a : r.arrays) {
        acquisition::ArrayPanel& array = station.array();
        const auto refused =
            a.linear ? array.setLinearArray(a.name, a.values[0].text, a.values[0].unit,
                                            a.values[1].text, a.values[1].unit, a.values[2].text)
                     : array.setListedArray(a.name, a.values);
        if (refused)
            throw py::value_error(*refused);
    }
    if (r.repeatScanSeconds)
        run.repeatScanCheckBoxClick(true);
}

struct RunOutcome {
    std::optional<TFID_2D> data;
    std::optional<std::string> shortfall;
};

RunOutcome runProgram(const RunRequest& r, std::unique_ptr<TnmrPPG> program,
                      PendingInterrupt& interrupt) {
    StationRun s(r);
    if (!s.station().open())
        s.fail("the link did not open");
    s.install(std::move(program));
    applyOptions(s, r);
    s.runToEnd(r.repeatScanSeconds, interrupt);
    RunOutcome outcome;
    outcome.data = s.data();
    if (!interrupt.raised())
        outcome.shortfall = s.shortfall();
    return outcome;
}

py::object dataSetObject(std::optional<TFID_2D> set) {
    if (!set)
        return py::none();
    DataSet d;
    d.set = std::move(*set);
    return py::cast(std::move(d));
}

RunRequest readRequest(const std::string& time, const std::string& backend, std::uint32_t seed,
                       const std::optional<std::string>& sample, const py::object& na,
                       const py::object& ds, int nacq, int nst, int step, const py::object& phase,
                       const py::dict& set, const py::dict& arrays,
                       std::optional<double> repeatScan, bool spinNoise, bool pattern) {
    RunRequest r;
    if (time != "virtual" && time != "real")
        throw py::value_error("time wants \"virtual\" or \"real\", not \"" + time + "\"");
    r.virtualTime = time == "virtual";
    const sim::Backend* named = sim::findBackend(backend);
    if (!named && upperName(backend) != upperName(std::string(sim::automaticBackend)))
        throw py::value_error("backend wants one of " + backendNames() + ", not \"" + backend +
                              "\"");
    if (r.virtualTime && named && !named->capabilities.simulated)
        throw py::value_error("virtual time runs the simulated spectrometer only; give "
                              "time=\"real\" for the backend " +
                              std::string(named->name));
    r.backend = backend;
    r.seed = seed;
    r.pattern = pattern;
    if (sample && !sample->empty())
        try {
            r.sample = sim::readSample(*sample);
        } catch (const std::runtime_error& e) {
            // The reader says which file and why: missing, unreadable or a bad value.
            raise(errors().file, e.what());
        }
    if (nst < 1 || nst > 16 || step < 1 || nacq < 1)
        throw py::value_error("nst takes 1 to 16, step and nacq take 1 or more");
    // Each block must be one scan here: the receiver would otherwise sum scans of different
    // sub-acquisitions into one block, and spin noise transforms every scan on its own.
    if (step > 1 && (nst > 1 || spinNoise))
        throw py::value_error("step takes 1 with nst 2 or more and with spin_noise");
    r.nst = nst;
    r.step = step;
    r.nacq = nacq;
    r.spinNoise = spinNoise;
    const std::optional<ValueText> phaseText = valueText(phase);
    const std::string shown = phaseText ? phaseText->text : py::repr(phase).cast<std::string>();
    const std::optional<double> degrees =
        phaseText && !phaseText->unit ? parseNumber(phaseText->text) : std::nullopt;
    if (!degrees)
        throw py::value_error("phase " + shown + " is not a number");
    if (!(std::fabs(*degrees) <= acquisition::mostAcquisitionPhase))
        throw py::value_error("phase " + acquisition::acquisitionPhaseRefusal(shown));
    r.phase = shown;
    constexpr double longest = 366.0 * 24 * 3600;
    if (repeatScan && !(std::isfinite(*repeatScan) && *repeatScan > 0 && *repeatScan <= longest))
        throw py::value_error("repeat_scan wants a time in seconds above 0 and up to a year "
                              "(31622400), not " +
                              formatGeneral(*repeatScan));
    r.repeatScanSeconds = repeatScan;
    if (!na.is_none())
        r.sets.push_back(readAssignment("NA", na));
    if (!ds.is_none())
        r.sets.push_back(readAssignment("DS", ds));
    for (const auto& [name, value] : set)
        r.sets.push_back(readAssignment(py::str(name), value));
    for (const auto& [name, value] : arrays)
        r.arrays.push_back(readArray(py::str(name), value));
    return r;
}

py::object acquire(const py::object& program, const std::string& time, const std::string& backend,
                   std::uint32_t seed, const std::optional<std::string>& sample,
                   const py::object& na, const py::object& ds, int nacq, int nst, int step,
                   const py::object& phase, const py::dict& set, const py::dict& arrays,
                   std::optional<double> repeatScan, bool spinNoise, bool pattern) {
    const RunRequest request = readRequest(time, backend, seed, sample, na, ds, nacq, nst, step,
                                           phase, set, arrays, repeatScan, spinNoise, pattern);
    // A program object is run as a copy, compiled again, so that the run's variables and
    // arrays leave it as it was; a file is compiled as compile_file compiles it.
    std::shared_ptr<Program> source;
    if (py::isinstance<Program>(program)) {
        source = program.cast<std::shared_ptr<Program>>();
        if (!source->ppg.compiled) {
            std::string text;
            for (const std::string& line : source->ppg.Messages)
                text += (text.empty() ? "" : "\n") + line;
            raise(
                errors().compile, text,
                py::dict(py::arg("messages") = source->ppg.Messages, py::arg("program") = source));
        }
    } else {
        const py::object path = py::module_::import("os").attr("fspath")(program);
        source = compileFile(path.cast<std::string>(), 3, true);
    }
    auto copy = std::make_unique<TnmrPPG>(source->ppg.NOFChannels(), source->ppg.ppgFileName);
    copy->ppgLines = source->ppg.ppgLines;

    PendingInterrupt interrupt;
    RunOutcome outcome;
    std::optional<RunFailure> failure;
    {
        py::gil_scoped_release unlocked;
        try {
            copy->compile();
            // Compiled once already; a gate file changed since would leave nothing to run.
            if (!copy->compiled)
                throw RunFailure{"the program no longer compiles", copy->Messages, {}};
            outcome = runProgram(request, std::move(copy), interrupt);
        } catch (RunFailure& f) {
            failure = std::move(f);
        }
    }
    if (failure)
        raise(failure->refusedUpdate ? errors().update : errors().acquisition, failure->message,
              py::dict(py::arg("messages") = failure->messages,
                       py::arg("data") = dataSetObject(std::move(failure->data))));
    if (interrupt.raised()) {
        // Ctrl-C stopped the run as Stop does: the exception goes on with what came.
        PyErr_NormalizeException(&interrupt.type, &interrupt.value, &interrupt.traceback);
        if (interrupt.value)
            PyObject_SetAttrString(interrupt.value, "data",
                                   dataSetObject(std::move(outcome.data)).ptr());
        PyErr_Restore(interrupt.type, interrupt.value, interrupt.traceback);
        throw py::error_already_set();
    }
    if (outcome.shortfall)
        raise(errors().acquisition, *outcome.shortfall,
              py::dict(py::arg("messages") = py::list(),
                       py::arg("data") = dataSetObject(std::move(outcome.data))));
    return dataSetObject(std::move(outcome.data));
}

} // namespace

void addAcquisition(py::module_& m) {
    m.def("backends", [] {
        py::list names;
        for (const sim::Backend& b : sim::backends())
            names.append(py::dict(py::arg("name") = std::string(b.name),
                                  py::arg("description") = std::string(b.description),
                                  py::arg("simulated") = b.capabilities.simulated));
        return names;
    });
    m.def("acquire", &acquire, py::arg("program"), py::kw_only(), py::arg("time") = "virtual",
          py::arg("backend") = std::string(sim::automaticBackend), py::arg("seed") = 20130513u,
          py::arg("sample") = py::none(), py::arg("na") = py::none(), py::arg("ds") = py::none(),
          py::arg("nacq") = 1, py::arg("nst") = 1, py::arg("step") = 1, py::arg("phase") = 0,
          py::arg("set") = py::dict(), py::arg("arrays") = py::dict(),
          py::arg("repeat_scan") = py::none(), py::arg("spin_noise") = false,
          py::arg("pattern") = false,
          R"(Runs a pulse program (a file, or a Program of compile_file or compile_text) as
znmr acquire does and returns the acquired DataSet. time "virtual" (the simulator as fast as
the machine goes) or "real"; backend a name of backends() or "auto"; seed and sample (a sample
file) for the simulator; na and ds set NA and DS; nacq, nst, step, phase, spin_noise,
repeat_scan (seconds) and pattern as the command's options; set={"VD": "250m"} sets variables
(numbers, or texts with a unit letter n, u, m or s) and arrays={"VD": ("10m", "50m", 8)} arrays
them: a tuple (INIT, INC, LEN) is linear, a list [V1, V2, ...] lists the values. The GIL is
let go during the run. Ctrl-C stops the run as Stop does and raises KeyboardInterrupt with the
data acquired so far in its `data`. Bad options raise ValueError, a run that fails or ends short
of its scans AcquisitionError (messages, data: what came, or None).)");
}

} // namespace znmr::python
