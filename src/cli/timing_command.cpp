/*
 * Draws the gates of a compiled pulse program into a PNG. The output path and the image size are
 * checked first, then the program is compiled, turned into a diagram and drawn through a callback
 * handed to the PNG writer. The summary line is printed only once the image has been written.
 */
#include "cli/timing_command.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli/image_output.h"
#include "cli/output_paths.h"
#include "cli/program_loading.h"
#include "compiler/ppg_compiler.h"
#include "plot/program_timing.h"
#include "plot/timing_drawing.h"

namespace znmr::cli {

int runTiming(const TimingOptions& o, std::ostream& out, std::ostream& err) {
    // A FIFO would block the write for ever, and nothing of the drawing is worth doing when it
    // cannot be written.
    if (const auto problem = fileOutputProblem(o.output)) {
        err << "znmr: " << *problem << '\n';
        return 2;
    }
    const auto size = parseImageSize(o.size);
    if (!size) {
        err << "znmr: --size wants WIDTHxHEIGHT in pixels, 1 to " << maxImageSide << " each, not \""
            << o.size << "\"\n";
        return 2;
    }
    TnmrPPG ppg(3, o.program);
    // The reason has already been printed by the loader, so its status, 1 or 2, is passed on
    // unchanged.
    if (const int status = loadCompiledProgram(ppg, o.program, out, err); status != 0)
        return status;
    const plot::TimingDiagram diagram = plot::programTimingDiagram(ppg);
    // Faults do not change the status: the diagram is still drawn and the command can end with 0.
    for (const std::string& fault : diagram.faults)
        err << "znmr: warning: " << fault << '\n';

    // Holds the diagram by reference, so the diagram must stay alive until writePng has returned.
    const auto drawDiagram = [&](plot::Canvas& canvas) {
        plot::drawTimingDiagram(canvas, diagram);
    };
    if (const auto fault = writePng(*size, drawDiagram, o.output)) {
        err << *fault << '\n';
        return 2;
    }
    out << "drew the timing of " << o.program << " (" << diagram.rows.size()
        << (diagram.rows.size() == 1 ? " gate" : " gates") << ") to " << o.output << " ("
        << size->width << " x " << size->height << ")\n";
    return 0;
}

void addTimingCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<TimingOptions>();
    CLI::App* cmd = app.add_subcommand(
        "timing",
        "draw the timing diagram of a pulse program (loops shown once, times real) into a PNG");
    cmd->add_option("PROGRAM", o->program, "pulse program file")->required();
    cmd->add_option("-o,--output", o->output, "the PNG to write")->required();
    cmd->add_option("--size", o->size, "WIDTHxHEIGHT in pixels (default 1000x400)");
    cmd->callback([o, &status] { status = runTiming(*o, std::cout, std::cerr); });
}

} // namespace znmr::cli
