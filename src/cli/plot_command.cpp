/*
 * Turns the options of the plot subcommand into one PNG and a one-line summary. addPlotCommand
 * binds the command line to a shared PlotOptions, and its callback hands that to runPlot. There
 * the options are checked one after another, then the style and the data set are read, the points
 * are checked, the view is written into fields of the set itself, and a drawing function goes to
 * writePng. The first failure ends the run with a nonzero status, so later steps may rely on what
 * earlier ones refused.
 */
#include "cli/plot_command.h"

#include "cli/data_commands.h"
#include "cli/guarded.h"
#include "cli/image_output.h"
#include "cli/output_paths.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>

#include "common/ini_file.h"
#include "common/number_format.h"
#include "data/fid.h"
#include "data/spectral_axis.h"
#include "plot/fid_plot.h"
#include "plot/plot_style_ini.h"
#include "plot/stack_plot.h"

namespace znmr::cli {

namespace {

std::optional<long long> wholeNumber(const std::string& text) {
    return parseInteger(text);
}

// Point indices counted from 0, with from < to as parseRange makes it.
struct Range {
    std::uint32_t from;
    std::uint32_t to;
};

// Splits at the first colon and wants a whole number on both sides: "100:900" gives {100, 900},
// while "900:100", "5:5" and a text without a colon give nothing.
std::optional<Range> parseRange(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto from = wholeNumber(text.substr(0, colon));
    const auto to = wholeNumber(text.substr(colon + 1));
    // The upper limit is tested on `to` alone: `from` lies below it, so both casts to 32 bits keep
    // their value.
    if (!from || !to || *from < 0 || *to <= *from || *to > 0xFFFFFFFFLL)
        return std::nullopt;
    return Range{static_cast<std::uint32_t>(*from), static_cast<std::uint32_t>(*to)};
}

} // namespace

// A FileError from the load passes through to the caller, so runPlot makes this call inside
// guarded.
plot::PlotStyle readProcStyle(const std::string& iniFile) {
    return plot::readPlotStyle(IniFile::load(iniFile), plot::procStyleSection,
                               plot::defaultProcStyle());
}

int runPlot(const PlotOptions& o, std::ostream& out, std::ostream& err) {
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
    std::optional<Range> range;
    if (o.range) {
        range = parseRange(*o.range);
        if (!range) {
            err << "znmr: --range wants FROM:TO, point indices with FROM < TO, not \"" << *o.range
                << "\"\n";
            return 2;
        }
    }

    if (o.axis != "kHz" && o.axis != "ppm") {
        err << "znmr: --axis wants kHz or ppm, not \"" << o.axis << "\"\n";
        return 2;
    }

    if (o.stack && o.contour) {
        err << "znmr: --stack and --contour are two views; give one\n";
        return 2;
    }
    // Without --contour these two would have no effect, so they are refused instead of being
    // passed over.
    if ((o.levels || o.factor) && !o.contour) {
        err << "znmr: --levels and --factor are for --contour\n";
        return 2;
    }
    plot::ContourLevels levels;
    if (o.levels) {
        // Tested as long long, before the cast, so that a huge number cannot turn into a small
        // int.
        if (*o.levels < 1 || *o.levels > 100) {
            err << "znmr: --levels wants 1 to 100 levels, not " << *o.levels << '\n';
            return 2;
        }
        levels.count = static_cast<int>(*o.levels);
    }
    if (o.factor) {
        // Written as !(x > 1) because a comparison with NaN is false, which refuses NaN too. A
        // factor of 1 would put neighbouring levels at one height; with 1.4 and the highest at
        // 80%, the next lies near 57%.
        if (!(*o.factor > 1) || !std::isfinite(*o.factor) || *o.factor > 100) {
            err << "znmr: --factor wants a number above 1 (up to 100), not "
                << formatGeneral(*o.factor, 6) << '\n';
            return 2;
        }
        levels.factor = *o.factor;
    }
    if ((o.stack || o.contour) && o.polar) {
        err << "znmr: --polar draws one record; not with --stack or --contour\n";
        return 2;
    }
    std::optional<plot::AxisStyle> axes;
    // The --style handler below stores just its three names here, but another caller of runPlot
    // may put any text in o.axes.
    if (o.axes) {
        axes = plot::axisStyleNamed(*o.axes);
        if (!axes) {
            err << "znmr: --style wants modern, modern-scaled, classic or a settings file, not \""
                << *o.axes << "\"\n";
            return 2;
        }
    }

    TFID_2D set(0, 0);
    plot::PlotStyle style;
    if (const int status = guarded(err, [&] {
            style = o.style ? readProcStyle(*o.style) : plot::defaultProcStyle();
            return 0;
        }))
        return status;
    if (const int status = readSetForRecord(o.input, o.record, set, err))
        return status;
    // From the 1-based option to the index in set.FID. This must stay after readSetForRecord,
    // which is given the record number: a record of 0 would become 4294967295 here.
    const auto k = static_cast<std::uint32_t>(o.record - 1);
    if (o.contour && set.length_2D() < 2) {
        err << "znmr: --contour draws a 2-D set: \"" << o.input << "\" holds " << set.length_2D()
            << " record\n";
        return 2;
    }
    // A point that is not a number leaves the scale undefined and the picture empty. The
    // views of the whole set read every record.
    const bool wholeSet = o.stack || o.contour;
    // With --record 3 alone the loop visits j = 2 and stops; for a view of the whole set it starts
    // at 0 and runs through the last record. Points outside --range are checked as well. The
    // message counts records and points from 1.
    for (std::uint32_t j = wholeSet ? 0 : k; j < (wholeSet ? set.length_2D() : k + 1); ++j) {
        const TFID& record = set.FID[j];
        for (std::uint32_t i = 0; i < record.AL(); ++i)
            if (!std::isfinite(record.real.sig[i]) || !std::isfinite(record.imag.sig[i])) {
                err << "znmr: record " << j + 1 << " of \"" << o.input
                    << "\" cannot be drawn: its point " << i + 1 << " is not a finite number (real "
                    << formatGeneral(record.real.sig[i], 6) << ", imaginary "
                    << formatGeneral(record.imag.sig[i], 6) << ")\n";
                return 2;
            }
    }
    // The domain is tested first, so a time signal is told that it is one rather than that its set
    // lacks a ppm axis. The record tested is the one --record names, also with --stack or
    // --contour.
    if (o.axis == "ppm") {
        if (set.FID[k].domain != TDomain::dmFrequency) {
            err << "znmr: --axis ppm is for spectra: record " << o.record << " of \"" << o.input
                << "\" is a time signal\n";
            return 2;
        }
        if (!hasPpmAxis(set)) {
            err << "znmr: --axis ppm: \"" << o.input
                << "\" has no ppm axis (its spectrometer frequency is 0)\n";
            return 2;
        }
    }

    // Must come before applyStyle and before the choice of channels, which both use the style:
    // this is how axes named by --style win over those of a settings file.
    if (axes)
        style.axisStyle = *axes;
    // The view fields are written after this call, so that the options win over anything the style
    // sets in them.
    plot::applyStyle(style, set);
    // The full width first: 1024 points give 0 to 1023 and a range of 1023. A --range then narrows
    // it through the setters.
    set.Fxini = 0;
    set.Fxfin = set.al() - 1;
    set.FxRange = static_cast<std::int32_t>(set.Fxfin);
    if (range) {
        plot::setXini(set, range->from);
        plot::setXfin(set, range->to);
    }
    // One flag decides all three channels: --real alone switches the imaginary part and the
    // magnitude off. Without a flag the channels stay as applyStyle left them, except for a
    // spectrum on axes other than classic.
    if (o.real || o.imag || o.abs) {
        set.plotReal = o.real;
        set.plotImag = o.imag;
        set.plotAbs = o.abs;
    } else if (style.axisStyle != plot::AxisStyle::classic &&
               set.FID[k].domain == TDomain::dmFrequency) {
        // A phased spectrum is read from its real part; the other two would hide it.
        set.plotImag = false;
        set.plotAbs = false;
    }
    set.plotMode = o.polar ? TplotMode::pmPolar : TplotMode::pmNormal;
    set.currentFID = k;
    set.ppmAxisShown = o.axis == "ppm";

    // Borrows set, levels and k by reference, so it must not be kept after runPlot returns. The
    // test above has ruled out --stack and --contour together, so the order of the branches does
    // not matter.
    const auto drawRecord = [&](plot::Canvas& canvas) {
        if (o.stack)
            plot::drawStack(set, canvas);
        else if (o.contour)
            plot::drawContour(set, canvas, levels);
        else
            plot::draw(set, canvas, k);
    };
    // The fault is printed as it comes, without the "znmr: " that runPlot puts before a problem
    // from fileOutputProblem.
    if (const auto fault = writePng(*size, drawRecord, o.output)) {
        err << *fault << '\n';
        return 2;
    }
    // For a contour map the number of levels is asked of contourLevels with the set and levels
    // that were drawn, not taken from --levels, which counts them each way.
    if (o.stack)
        out << "plotted the " << set.length_2D() << " records stacked";
    else if (o.contour)
        out << "plotted the contour map of " << set.length_2D() << " x " << set.al()
            << " points at " << plot::contourLevels(set, levels).size() << " levels";
    else
        out << "plotted record " << o.record << " of " << set.length_2D();
    out << " to " << o.output << " (" << size->width << " x " << size->height << ")\n";
    return 0;
}

// The options are bound to fields of *o and filled during parsing, after this function has
// returned; the copies of the shared pointer in the lambdas keep them alive until then. `status`
// is held by reference and must outlive the parse.
void addPlotCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<PlotOptions>();
    CLI::App* cmd = app.add_subcommand("plot", "draw one record of a data set into a PNG");
    cmd->add_option("FILE", o->input, ".sm2p file (its .sm2d beside it)")->required();
    cmd->add_option("-o,--output", o->output, "the PNG to write")->required();
    cmd->add_option("--record", o->record, "the record to draw, 1 for the first (default)");
    cmd->add_flag("--polar", o->polar, "the polar plot: imaginary against real");
    cmd->add_flag("--real", o->real,
                  "draw the real part (any of --real, --imag, --abs: only those)");
    cmd->add_flag("--imag", o->imag, "draw the imaginary part");
    cmd->add_flag("--abs", o->abs, "draw the magnitude");
    cmd->add_option("--range", o->range, "FROM:TO, the points shown (default: all)");
    // --style names the axes, or (as it always did) a settings file.
    cmd->add_option_function<std::string>(
        "--style",
        [o](const std::string& v) {
            // The three names win over files: a settings file called "classic" has to be given as
            // "./classic" or through --settings.
            if (v == "modern" || v == "classic" || v == "modern-scaled")
                o->axes = v;
            else
                o->style = v;
        },
        "modern (default), modern-scaled (with the intensity scale) or classic axes; or a "
        "settings file whose STYLE_PROC section sets the style");
    // Fills the same field as --style with a file. Given with --style classic, the file sets the
    // style and the name then replaces its axes.
    cmd->add_option("--settings", o->style,
                    "a settings file whose STYLE_PROC section sets the style (its axes too, "
                    "unless --style names them)");
    cmd->add_option("--size", o->size, "WIDTHxHEIGHT in pixels (default 800x500)");
    cmd->add_option("--axis", o->axis,
                    "a spectrum's axis: kHz from the carrier (default) or ppm, decreasing to the "
                    "right");
    cmd->add_flag("--stack", o->stack,
                  "every record one above the other at one scale (an arrayed set)");
    cmd->add_flag("--contour", o->contour,
                  "the contour map of a 2-D spectrum: F2 across the records, F1 along them");
    cmd->add_option("--levels", o->levels,
                    "with --contour: levels each way, 1 to 100 (default 10), the highest at 80% "
                    "of the largest value");
    cmd->add_option("--factor", o->factor,
                    "with --contour: between neighbouring levels, above 1 (default 1.4)");
    cmd->callback([o, &status] { status = runPlot(*o, std::cout, std::cerr); });
}

} // namespace znmr::cli
