// Imported data follow this spectrometer's convention: a plain fft puts every line of the real
// sets where the literature and the acquiring software put it, with no extra step.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

#include "cli/data_commands.h"
#include "data/fid.h"
#include "data/spectral_axis.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

struct KnownLine {
    const char* what;
    const char* kind;
    const char* folder;
    std::size_t record;    // 0-based
    double fromPpm, toPpm; // where to look for the tallest point of the magnitude
    double ppm;            // where it must be
    double tolerancePpm;
};

// Where the tallest line of one record's magnitude spectrum lies, inside a window: the
// centroid of the run of points about its tallest point that stand above half its height, so
// that a line two kilohertz wide is placed as well as a sharp one. A mirrored spectrum puts the
// same line at its mirror image about the carrier.
double tallestLinePpm(const TFID_2D& set, std::size_t record, double fromPpm, double toPpm) {
    const std::vector<double>& y = set.FID[record].abs.sig;
    const auto inside = [&](std::size_t p) {
        const double ppm = pointPpm(set, static_cast<double>(p));
        return ppm >= std::min(fromPpm, toPpm) && ppm <= std::max(fromPpm, toPpm);
    };
    std::size_t top = y.size();
    for (std::size_t p = 0; p < y.size(); ++p)
        if (inside(p) && (top == y.size() || y[p] > y[top]))
            top = p;
    if (top == y.size())
        return std::nan("");
    std::size_t first = top, last = top;
    while (first > 0 && y[first - 1] > y[top] / 2)
        --first;
    while (last + 1 < y.size() && y[last + 1] > y[top] / 2)
        ++last;
    double weight = 0, moment = 0;
    for (std::size_t p = first; p <= last; ++p) {
        weight += y[p];
        moment += y[p] * static_cast<double>(p);
    }
    return pointPpm(set, moment / weight);
}

TEST(ForeignConventions, APlainTransformPutsEveryKnownLineWhereItBelongs) {
    SKIP_WITHOUT_REAL_DATA("varian-1h-vnmrs", "varian-satrec-arrayed", "bruker-aspirin-1d");
    // The windows are wide (the whole spectrum where the line is the tallest) so that a
    // mirrored spectrum cannot pass by luck.
    const std::vector<KnownLine> lines = {
        {"Varian 1H: tallest line", "vnmr", "varian-1h-vnmrs", 0, -1, 11, 1.2912, 0.002},
        {"Varian 1H: TMS", "vnmr", "varian-1h-vnmrs", 0, -0.3, 0.3, 0.0, 0.002},
        // The 2 kHz (10 ppm) wide central line of a quadrupolar nucleus, on a broad foot: its
        // magnitude's centre lies 0.2 ppm from the top of its phased line, its mirror image
        // about the carrier (131.5 ppm) near 132.3.
        {"Varian 87Rb, fully recovered", "vnmr", "varian-satrec-arrayed", 11, -300, 600, 130.47,
         0.3},
        {"Bruker aspirin: acetyl CH3", "bruker", "bruker-aspirin-1d", 0, -1, 11, 2.294, 0.002},
    };
    for (const KnownLine& c : lines) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string raw = (dir.path() / "raw.sm2p").string();
        const std::string out = (dir.path() / "spectrum.sm2p").string();
        std::ostringstream log, err;
        ASSERT_EQ(cli::runImport(c.kind, realDataSet(c.folder).string(), raw, log, err), 0)
            << err.str();
        ASSERT_EQ(cli::runProcess(raw, out, {"fft"}, log, err), 0) << err.str();
        TFID_2D set(0, 0);
        cli::readDataSet(set, out);
        ASSERT_GT(set.length_2D(), c.record);
        ASSERT_TRUE(hasPpmAxis(set));
        EXPECT_NEAR(tallestLinePpm(set, c.record, c.fromPpm, c.toPpm), c.ppm, c.tolerancePpm);
    }
}

} // namespace
} // namespace znmr::test
