/*
 * Declares the backend, time, seed and sample options of the link commands and refuses virtual
 * time on a backend that is not simulated. The parser writes into the caller's LinkOptions by
 * reference, so that object must outlive the parse, and virtualTimeAllowed gives a useful answer
 * only afterwards.
 */
#include "cli/link_setup.h"

#include <CLI/CLI.hpp>
#include <vector>

namespace znmr::cli {

void addLinkOptions(CLI::App& command, LinkOptions& options, bool runs) {
    std::vector<CLI::Option*> flags;
    for (const sim::Backend& backend : sim::backends()) {
        const std::string name(backend.name);
        CLI::Option* flag = command.add_flag_callback(
            "--" + name, [&options, name] { options.backend = name; },
            "use " + std::string(backend.description));
        // Excluding the flags declared earlier is enough, because CLI11 records an exclusion on
        // both options.
        for (CLI::Option* other : flags)
            flag->excludes(other);
        flags.push_back(flag);
    }
    if (!runs)
        return;
    command
        .add_option_function<std::string>(
            "--time",
            [&options](const std::string& time) { options.virtualTime = time == "virtual"; },
            "real (default) or virtual: the simulator as fast as it goes")
        ->check(CLI::IsMember({"real", "virtual"}));
    command.add_option("--seed", options.seed, "noise seed of the simulated spectrometer");
    command.add_option("--sample", options.sampleFile,
                       "sample file of the simulated spectrometer (default: the built-in sample)");
}

bool virtualTimeAllowed(const LinkOptions& options, std::ostream& err) {
    const sim::Backend* named = sim::findBackend(options.backend);
    // A name that findBackend does not find passes too, as there is no entry to judge it by.
    if (!options.virtualTime || !named || named->capabilities.simulated)
        return true;
    err << "znmr: virtual time runs the simulated spectrometer only; drop --" << named->name
        << '\n';
    return false;
}

} // namespace znmr::cli
