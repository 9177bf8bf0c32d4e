// znmr: the command-line tool of the spectrometer program.
#include <CLI/CLI.hpp>
#include <clocale>
#include <exception>
#include <iostream>
#include <new>

#include "cli/acquire_command.h"
#include "cli/acquisition_session.h"
#include "cli/analysis_commands.h"
#include "cli/check_command.h"
#include "cli/compile_command.h"
#include "cli/data_commands.h"
#include "cli/export_command.h"
#include "cli/filter_command.h"
#include "cli/fit_command.h"
#include "cli/plot_command.h"
#include "cli/printable_stream.h"
#include "cli/probe_command.h"
#include "cli/recover_command.h"
#include "cli/run_command.h"
#include "cli/thread_option.h"
#include "cli/timing_command.h"
#include "cli/transfer_command.h"
#include "cli/update_command.h"

int main(int argc, char** argv) {
    // Numbers in messages follow the user's regional decimal separator.
    std::setlocale(LC_NUMERIC, "");
    znmr::cli::ignoreOutputSignals();
    // Standard output keeps its control bytes: the progress line of a run rewrites itself.
    const znmr::cli::PrintableStream printableErrors(std::cerr);

    CLI::App app{"znmr: pulse programs, spectrometer and NMR data from the command line"};
    app.require_subcommand(1);
    int status = 0;
    znmr::cli::addCompileCommand(app, status);
    znmr::cli::addDataCommands(app, status);
    znmr::cli::addTransferCommand(app, status);
    znmr::cli::addFilterCommand(app, status);
    znmr::cli::addAcquireCommand(app, status);
    znmr::cli::addUpdateCommand(app, status);
    znmr::cli::addPlotCommand(app, status);
    znmr::cli::addRunCommand(app, status);
    znmr::cli::addTimingCommand(app, status);
    znmr::cli::addCheckCommand(app, status);
    znmr::cli::addAnalysisCommands(app, status);
    znmr::cli::addFitCommand(app, status);
    znmr::cli::addRecoverCommand(app, status);
    znmr::cli::addExportCommand(app, status);
    znmr::cli::addProbeCommand(app, status);
    znmr::cli::addThreadsOption(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    } catch (const std::bad_alloc&) {
        // The limits checked before the large allocations make this rare; it still must not
        // look like a crash.
        std::cerr << "znmr: out of memory: the operation needed more memory than the system "
                     "could give\n";
        return 2;
    } catch (const std::exception& e) {
        // File and conversion errors end up here.
        std::cerr << "znmr: " << e.what() << '\n';
        return 2;
    }
    return status;
}
