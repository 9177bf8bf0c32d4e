#pragma once

// The acquisition station over a given device bus in real time, wired as the window wires it:
// the links, the variables panel and a run controller, with the memo, the errors and the end
// of the sequence recorded. The same station runs over the in-process pair and over the FTDI
// backend, so a run's outcome can be compared between the two.

#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/array_panel.h"
#include "acquisition/digital_filter_panel.h"
#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "common/dispatcher.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/usb_link.h"
#include "recorded_messages.h"
#include "run_rig.h"

namespace znmr::test {

// The run's array part goes to the array panel, as the window's hooks pass it on.
struct StationHooks final : acquisition::RunHooks {
    void showError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> arrayedVariableNames() const override {
        return panel->arrayedVariableNames();
    }
    int arrayLength() const override { return panel->arrayLength(); }
    void arrayStep() override { panel->arrayStep(); }
    void resetArrayToFirst() override { panel->resetArrayToFirst(); }
    acquisition::ArrayPanel* panel = nullptr;
    std::vector<std::string> errors;
};

struct StationArrayHooks final : acquisition::ArrayPanelHooks {
    void showError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> errors;
};

// What a run leaves behind, to compare between backends.
struct RunOutcome {
    std::vector<std::vector<std::complex<double>>> records;
    std::vector<std::string> memo;
    std::vector<std::string> errors;
    std::uint64_t blocks = 0;
    std::uint64_t cutShort = 0;
    std::string counter;
    bool operator==(const RunOutcome&) const = default;
};

// For failure output: what differs between two outcomes is read off these lines.
inline void PrintTo(const RunOutcome& o, std::ostream* os) {
    *os << "\n  " << o.records.size() << " records, " << o.blocks << " blocks, " << o.cutShort
        << " cut short, counter \"" << o.counter << "\"";
    for (const auto& l : o.memo)
        *os << "\n  memo: " << l;
    for (const auto& l : o.errors)
        *os << "\n  error: " << l;
    for (std::size_t k = 0; k < o.records.size(); ++k)
        if (!o.records[k].empty())
            *os << "\n  record " << k << " starts " << o.records[k].front() << ", ends "
                << o.records[k].back();
}

class Station {
public:
    Station(link::DeviceBus& bus, link::Clock& clock, TnmrPPG& ppg) : clock_(clock) {
        usb = std::make_unique<link::UsbLink>(bus, messages);
        pulser = std::make_unique<link::PulserLink>(*usb, dispatcher, clock, messages, controls);
        receiver = std::make_unique<link::ReceiverLink>(*usb, clock);
        variables = std::make_unique<acquisition::VariablesPanel>(*pulser, clock, panelHooks);
        run = std::make_unique<acquisition::RunController>(*usb, *pulser, *receiver, filter, clock,
                                                           wall, dispatcher, hooks);
        controls.run = run.get();
        run->setProgram(&ppg);
        variables->setProgram(&ppg);
        run->setVariableSetter(
            [this](int i, TUnitOfTime u, double v) { return variables->setVariable(i, u, v); });
        run->setInfoListener([this](const std::string& l) { memo.push_back(l); });
        array =
            std::make_unique<acquisition::ArrayPanel>(*variables, *pulser, clock, wall, arrayHooks);
        array->setProgram(&ppg);
        array->setRunController(run.get());
        array->setInfoListener([this](const std::string& l) { memo.push_back(l); });
        hooks.panel = array.get();
        filter.chooseOff();
    }
    ~Station() {
        array.reset();
        run.reset();
        variables.reset();
        receiver.reset();
        usb->closeUSB();
        dispatcher.runPending();
        pulser.reset();
        usb.reset();
    }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Open and Transfer, as the operator does them.
    bool openAndTransfer(const TnmrPPG& ppg) {
        if (!usb->openUSB())
            return false;
        const bool sent = pulser->transfer(true, ppg.compiledPPG);
        dispatcher.runPending();
        return sent;
    }
    // Runs what the links post until pred holds; false if it still does not after the limit.
    bool pump(const std::function<bool()>& pred,
              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
            if (dispatcher.runUntil(pred, std::chrono::milliseconds(1)))
                return true;
        return pred();
    }
    // Run pressed, and everything until the run is over.
    bool runToItsEnd() {
        run->runStopButtonClick();
        const bool over = pump([this] { return !run->running(); });
        dispatcher.runUntil([] { return false; }, std::chrono::milliseconds(20));
        return over;
    }
    RunOutcome outcome() const {
        RunOutcome o;
        run->acquiredData()->with([&o](const TFID_2D& set) {
            for (std::uint32_t k = 0; k < set.length_2D(); ++k) {
                std::vector<std::complex<double>> z;
                for (std::uint32_t i = 0; i < set.FID[k].AL(); ++i)
                    z.emplace_back(set.FID[k].real.sig[i], set.FID[k].imag.sig[i]);
                o.records.push_back(std::move(z));
            }
        });
        o.memo = memo;
        o.errors = hooks.errors;
        if (run->reception() != nullptr) {
            o.blocks = run->reception()->blocksReceived();
            o.cutShort = run->reception()->blocksCutShort();
        }
        o.counter = run->controls().acqCountText;
        return o;
    }

    link::Clock& clock_;
    RecordedLinkMessages messages;
    QueueDispatcher dispatcher;
    RunPulserControls controls;
    QuietVariablesPanelHooks panelHooks;
    FixedWallClock wall;
    StationHooks hooks;
    StationArrayHooks arrayHooks;
    acquisition::DigitalFilterPanel filter;
    std::vector<std::string> memo;
    std::unique_ptr<link::UsbLink> usb;
    std::unique_ptr<link::PulserLink> pulser;
    std::unique_ptr<link::ReceiverLink> receiver;
    std::unique_ptr<acquisition::VariablesPanel> variables;
    std::unique_ptr<acquisition::RunController> run;
    std::unique_ptr<acquisition::ArrayPanel> array;
};

} // namespace znmr::test
