#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace znmr::cli {

struct FitOptions {
    std::string input;  // the .sm2p (its .sm2d beside it)
    std::string model;  // inversion, inversion3, saturation or decay
    std::string ranges; // FROM:TO[,FROM:TO...] in ppm (points without a ppm axis)
    // V1,V2,... one delay per record fitted, seconds or with a unit letter s, m, u, n; without
    // them the set's own delays.
    std::optional<std::string> delays;
    std::string intensity = "integral";     // or "height"
    std::optional<std::string> recordRange; // K:L, records counted from 1
    std::optional<std::string> plot;        // a PNG of the points and the curves
    bool json = false;
};

// znmr fit: a relaxation time per range, from the intensities of the records against their
// delays. Prints a table (or one JSON object) with every range, failed ones included. Returns 0;
// 1 when the fit of any range failed (did not converge, or gave a T that is not a positive
// number); 2 (one line on err) for bad options, an unreadable set, records that are not
// spectra, a range outside the spectrum, no delays or delays that do not match the records, or
// a plot that cannot be written.
int runFit(const FitOptions& options, std::ostream& out, std::ostream& err);

void addFitCommand(CLI::App& app, int& status);

} // namespace znmr::cli
