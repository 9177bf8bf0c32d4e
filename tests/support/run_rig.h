#pragma once

// A run controller over the simulated spectrometer in virtual time, wired to its links and the
// variables panel as the window wires them, with recorders where the window would show things.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/clocked_dispatcher.h"
#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "common/dispatcher.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/usb_link.h"
#include "ppg_fixture.h"
#include "recorded_messages.h"
#include "simulator/spectrometer.h"

namespace znmr::test {

// 13 May 2013, 9:05:00.
struct FixedWallClock final : acquisition::WallClock {
    std::tm localNow() const override {
        std::tm t{};
        t.tm_year = 113;
        t.tm_mon = 4;
        t.tm_mday = 13;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 0;
        return t;
    }
};

// The pulser link's end of sequence goes to the run, as the window passes it on.
struct RunPulserControls final : link::PulserControls {
    acquisition::RunController* run = nullptr;
    int finished = 0;
    void stopFidReceiver() override { run->stopFidReceiver(); }
    void sequenceFinished() override {
        run->sequenceFinished();
        ++finished;
    }
};

struct QuietVariablesPanelHooks final : acquisition::VariablesPanelHooks {};

class RunRig : public PpgFixture {
protected:
    // The spectrometer, the links, the variables panel and the run for ppg, the run answering to
    // hooks (which must outlive it); the link stays closed.
    void build(acquisition::RunHooks& hooks, bool pattern = false,
               std::optional<sim::SampleDescription> sample = std::nullopt) {
        dispatcher.setClock(clock);
        sim::SimulatedSpectrometerOptions options;
        options.pattern = pattern;
        options.sample = sample ? *sample : steadyLine();
        sim = std::make_shared<sim::SimulatedSpectrometer>(clock, options);
        bus = sim::makeSimulatedBus(sim);
        usb = std::make_unique<link::UsbLink>(*bus, messages);
        pulser = std::make_unique<link::PulserLink>(*usb, dispatcher, *clock, messages, controls);
        receiver = std::make_unique<link::ReceiverLink>(*usb, *clock);
        variables = std::make_unique<acquisition::VariablesPanel>(*pulser, *clock, panelHooks);
        run = std::make_unique<acquisition::RunController>(*usb, *pulser, *receiver, filter, *clock,
                                                           wall, dispatcher, hooks);
        controls.run = run.get();
        run->setProgram(ppg.get());
        variables->setProgram(ppg.get());
        run->setInfoListener([this](const std::string& l) { heard.push_back(l); });
    }
    // The sample the rig measures: one isochromat on resonance that relaxes fully between scans
    // (T1 0.1 ms) and keeps its signal over an acquisition (T2 1 s), so that every scan's 90°
    // pulse gives the same 20000 counts on the −y axis. Programs on the tests' gates.ini have no
    // amplitude word in their pulses: there the transmitter runs at full amplitude and 5 us are
    // a 90° pulse; the examples' gates keep the examples' 5 us at 80 %.
    sim::SampleDescription steadyLine() const {
        sim::SampleDescription s = sim::defaultSample();
        const auto testGates = dir.path() / "gates.ini";
        if (std::filesystem::exists(testGates)) {
            s.gateFile = testGates.string();
            s.amplitudeGate.clear();
            s.phaseGate = "PH";
            s.nutationHz = 50000;
        }
        s.isochromats = 1;
        s.gain = 20000;
        s.noise = 30;
        s.spins = {sim::Spin{0.0, 1e-4, 1.0, 1.0, 0.0}};
        return s;
    }

    // Opens the link and transfers the program, as Open and Transfer do.
    void openLink() {
        ASSERT_TRUE(usb->openUSB());
        ASSERT_TRUE(pulser->transfer(true, ppg->compiledPPG));
        settle();
        dispatcher.runPending();
    }
    // What was asked of the pulser goes out from the link's thread, and a run's scans start a
    // step after it: waits for both, handling the link's news meanwhile.
    void settle() {
        while (pulser && pulser->transferring())
            dispatcher.runUntil([this] { return !pulser->transferring(); },
                                std::chrono::milliseconds(1));
    }
    void TearDown() override { release(); }
    // Everything goes in the reverse order it was made, the links before the spectrometer they
    // read, so that a test can build a second time. What a test adds over the run goes first.
    virtual void release() {
        run.reset();
        variables.reset();
        receiver.reset();
        if (usb)
            usb->closeUSB();
        dispatcher.runPending();
        pulser.reset();
        usb.reset();
        bus.reset();
        sim.reset();
    }
    // Runs what the links post until pred holds; false if it still does not after 30 s.
    bool pump(const std::function<bool()>& pred) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline)
            if (dispatcher.runUntil(pred, 1ms))
                return true;
        return pred();
    }
    // As pump, with this thread on the clock the while, as znmr's main thread is during a run:
    // virtual time holds while it handles the links' news, so that what the news start (the
    // next scan after a hand-off) starts when it would on the board.
    bool pumpOnTheClock(const std::function<bool()>& pred) {
        using namespace std::chrono_literals;
        link::ClockParticipation place = clock->participate();
        place.enter();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::uint64_t seen = clock->changes();
            dispatcher.runPending();
            if (pred())
                return true;
            clock->awaitChange(seen, 1ms, std::nullopt);
        }
        return pred();
    }
    std::uint32_t records() const {
        return run->acquiredData()->with([](const TFID_2D& set) { return set.length_2D(); });
    }

    std::shared_ptr<link::VirtualClock> clock = std::make_shared<link::VirtualClock>();
    std::unique_ptr<TnmrPPG> ppg;
    std::shared_ptr<sim::SimulatedSpectrometer> sim;
    std::unique_ptr<link::DeviceBus> bus;
    RecordedLinkMessages messages;
    // Tells the clock of every item queued, so that a thread that waits for the queue on the
    // clock (pumpOnTheClock) wakes for it before virtual time moves on.
    acquisition::ClockedDispatcher dispatcher;
    RunPulserControls controls;
    QuietVariablesPanelHooks panelHooks;
    FixedWallClock wall;
    acquisition::DigitalFilterPanel filter;
    std::unique_ptr<link::UsbLink> usb;
    std::unique_ptr<link::PulserLink> pulser;
    std::unique_ptr<link::ReceiverLink> receiver;
    std::unique_ptr<acquisition::VariablesPanel> variables;
    std::unique_ptr<acquisition::RunController> run;
    std::vector<std::string> heard;
};

} // namespace znmr::test
