/*
 * Compiles a pulse program and sends its listings to a real or simulated pulser over a link opened
 * and closed here. Compilation comes first, so a program with errors never reaches a device. No
 * event loop runs, so the dispatcher is drained by hand after the transfer and again after the
 * close.
 */
#include "cli/transfer_command.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/link_setup.h"
#include "cli/program_loading.h"
#include "common/dispatcher.h"
#include "compiler/ppg_compiler.h"
#include "link/pulser_link.h"
#include "link/usb_link.h"
#include "simulator/spectrometer.h"

namespace znmr::cli {

namespace {

using namespace znmr::link;

// No window on the command line.
class NoControls : public PulserControls {};

} // namespace

int runTransfer(const std::string& program, const std::string& backend, bool dump,
                std::ostream& out, std::ostream& err) {
    TnmrPPG ppg(3, program);
    if (const int failed = loadCompiledProgram(ppg, program, out, err))
        return failed;

    // The simulator serves when asked for, or when no pair of FTDI devices is attached.
    auto clock = std::make_shared<SteadyClock>();
    // The backend and the pulser link below are given the same clock, so both go by one time.
    sim::OpenedBackend opened = sim::openBackend(backend, {clock, {}});
    std::shared_ptr<sim::SimulatedSpectrometer> simulated = opened.simulator.spectrometer;
    std::unique_ptr<DeviceBus> bus = std::move(opened.bus);
    // Tests what was opened rather than the backend's name, since "auto" may end on either kind.
    if (dump && !simulated) {
        err << "znmr: --dump shows what the simulated pulser stored; it needs --simulator\n";
        return 2;
    }
    out << "link: " << bus->backendName() << '\n';

    StreamMessages messages(err);
    QueueDispatcher dispatcher;
    NoControls controls;
    UsbLink usb(*bus, messages);
    bool transferred = false;
    {
        // The pulser link lives only in this block, so a failure reported up to its destruction is
        // still seen by the test of messages.failed below.
        PulserLink pulser(usb, dispatcher, *clock, messages, controls);
        if (!usb.openUSB())
            return 2;
        transferred = pulser.transfer(true, ppg.compiledPPG);
        // Runs what the transfer queued while the link is still open; the second call does the
        // same for what closing it queued.
        dispatcher.runPending();
        usb.closeUSB();
        dispatcher.runPending();
    }
    if (!transferred || messages.failed)
        return 2;
    std::size_t lines = 0;
    // Channels of 4, 2 and 2 lines are reported as 8 lines on 3 channels.
    for (const auto& channel : ppg.compiledPPG)
        lines += channel.size();
    out << "transferred " << lines << " lines on " << ppg.compiledPPG.size() << " channels\n";
    if (dump) {
        // Listings are asked for by channel number from 1. simulated cannot be null here, as a
        // dump without it has already returned 2.
        for (int c = 1; c <= 3; ++c) {
            out << "CH" << c << '\n';
            for (const auto& line : simulated->listing(c))
                out << line << '\n';
        }
    }
    return 0;
}

void addTransferCommand(CLI::App& app, int& status) {
    struct Options : LinkOptions {
        std::string program;
        bool dump = false;
    };
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "transfer", "compile a pulse program and transfer its listings to the pulser");
    cmd->add_option("PROGRAM", o->program, "pulse program file")->required();
    addLinkOptions(*cmd, *o, false);
    cmd->add_flag("--dump", o->dump, "print the lines the simulated pulser stored per channel");
    cmd->callback([o, &status] {
        status = runTransfer(o->program, o->backend, o->dump, std::cout, std::cerr);
    });
}

} // namespace znmr::cli
