#include "cli/thread_option.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/thread_count.h"
#include "data/fft_core.h"

namespace znmr::cli {

namespace {

// The commands whose work uses threads: they read, process, acquire or write data sets. The
// others compile, draw a program's timing, talk to the pulser or design the filter on one
// thread.
constexpr std::array commandsThatCompute{"import", "process", "plot", "peaks",   "integrate",
                                         "fit",    "acquire", "run",  "recover", "export"};

} // namespace

void addThreadsOption(CLI::App& app) {
    struct Choice {
        std::string value;
        std::vector<CLI::Option*> options; // one per command, bound to `value`
    };
    auto choice = std::make_shared<Choice>();
    for (const char* name : commandsThatCompute)
        choice->options.push_back(app.get_subcommand(name)
                                      ->add_option("--threads", choice->value,
                                                   "threads for the work (default: ZNMR_THREADS, "
                                                   "else one per CPU this process may "
                                                   "use)")
                                      ->type_name("N"));
    // The app's own callback runs once every option is read and before the command's.
    app.parse_complete_callback([&app, choice] {
        for (std::size_t i = 0; i < commandsThatCompute.size(); ++i) {
            if (!app.got_subcommand(commandsThatCompute[i]))
                continue;
            std::optional<ThreadCountSource> option;
            if (choice->options[i]->count() > 0)
                option = ThreadCountSource{"--threads", choice->value};
            setTransformThreads(decideThreadCount(option));
        }
    });
}

} // namespace znmr::cli
