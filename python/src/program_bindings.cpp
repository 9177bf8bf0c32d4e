// The pulse program compiler: a program text or file compiled for three channels, with its
// listing, variables, diagnostics and timing, and the live update of its variables.

#include "bindings.h"
#include "program.h"

#include <pybind11/stl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "common/text_file.h"
#include "compiler/ppg_compiler.h"
#include "sequence/sequence_timing.h"

namespace znmr::python {

namespace {

// Used when Python leaves out `channels`; it equals the upper bound that requireChannels accepts,
// so a caller has to ask for fewer.
constexpr int defaultChannels = 3;

// Both entry points call this before they construct a Program, so a count such as 0 or 4 ends as a
// Python ValueError and never reaches the compiler.
void requireChannels(int channels) {
    if (channels < 1 || channels > 3)
        throw py::value_error("channels wants 1, 2 or 3, not " + std::to_string(channels));
}

// Compiles, the GIL released; a program with errors raises CompileError carrying its messages
// unless `check` is off.
std::shared_ptr<Program> compiled(std::shared_ptr<Program> p, bool check) {
    {
        // Other Python threads can run while the compiler works. Nothing in this block may touch a
        // Python object, and the inner scope ends before the error path below, which builds some.
        // No Python code holds `p` yet, so none can read it half compiled.
        py::gil_scoped_release unlocked;
        p->ppg.compile();
    }
    // With `check` off the caller gets the program even when it failed, and has to look at its
    // `compiled` flag and messages.
    if (check && !p->ppg.compiled) {
        // The newline goes before every line but the first, so messages "a" and "b" become "a\nb"
        // with no trailing break.
        std::string text;
        for (const std::string& line : p->ppg.Messages)
            text += (text.empty() ? "" : "\n") + line;
        // The exception shares ownership of the program, so a Python handler can still read its
        // warnings and other diagnostics after this function has unwound.
        raise(errors().compile, text,
              py::dict(py::arg("messages") = p->ppg.Messages, py::arg("program") = p));
    }
    return p;
}

} // namespace

std::shared_ptr<Program> compileFile(const std::string& path, int channels, bool check) {
    requireChannels(channels);
    auto p = std::make_shared<Program>(channels, path);
    // Any nonzero result counts as unreadable. It is raised whatever `check` says, because there
    // is no text to compile.
    if (p->ppg.loadFromFile(path) != 0) {
        // The last message becomes the exception's text and the whole list travels as its
        // `messages` attribute; the generic sentence serves when the loader left no message.
        const std::string why = p->ppg.Messages.empty()
                                    ? "pulse program \"" + path + "\" cannot be read"
                                    : p->ppg.Messages.back();
        raise(errors().file, why, py::dict(py::arg("messages") = p->ppg.Messages));
    }
    return compiled(std::move(p), check);
}

namespace {

// The text as the program file `name` in `folder` would hold it: its USES and IMPORT names are
// taken from that folder, and the messages name that file.
std::shared_ptr<Program> compileText(const std::string& text, const std::string& folder,
                                     const std::string& name, int channels, bool check) {
    requireChannels(channels);
    // The path is only composed here, not opened. An absolute `name` replaces `folder`, as the
    // filesystem library's / operator does; the defaults give "./program.ppg".
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    auto p = std::make_shared<Program>(channels, file.string());
    std::vector<std::string> lines = splitLines(text);
    // A UTF-8 byte order mark can only stand at the start of the text, so the first line alone is
    // checked. Left in, its three bytes would precede the first word of the program.
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF"))
        lines.front().erase(0, 3);
    // This takes the place of loadFromFile and has to come before compiled(), which works on the
    // lines already stored in the program.
    p->ppg.ppgLines = std::move(lines);
    return compiled(std::move(p), check);
}

// Line, count and mnemonic are parallel arrays: index i in each describes the same instruction.
// The loop takes its length from the lines, so the other two must be at least as long.
py::list listingOf(const Program& p) {
    py::list channels;
    for (int c = 0; c < p.ppg.NOFChannels(); ++c) {
        const auto k = static_cast<std::size_t>(c);
        py::list lines;
        for (std::size_t i = 0; i < p.ppg.compiledPPG[k].size(); ++i)
            lines.append(py::dict(py::arg("line") = p.ppg.compiledPPG[k][i],
                                  py::arg("count") = p.ppg.NOfLinesPerCommand[k][i],
                                  py::arg("mnemonic") = p.ppg.mnemonic[k][i]));
        channels.append(lines);
    }
    return channels;
}

// The diagnostics, then per channel a header and its lines as "LINE  | COUNT |  MNEMONIC": what
// znmr compile prints.
std::string listingText(const Program& p) {
    // Diagnostics come first and are written even for a failed program, whose text ends after them
    // without channel sections.
    std::ostringstream out;
    for (const auto& list : {&p.ppg.Messages, &p.ppg.Warnings, &p.ppg.info})
        for (const auto& line : *list)
            out << line << '\n';
    if (!p.ppg.compiled)
        return out.str();
    for (int c = 0; c < p.ppg.NOFChannels(); ++c) {
        const auto k = static_cast<std::size_t>(c);
        // Channels are indexed from 0 inside and printed from 1, so index 0 appears as CH1.
        out << "CH" << (c + 1) << '\n';
        for (std::size_t i = 0; i < p.ppg.compiledPPG[k].size(); ++i)
            out << p.ppg.compiledPPG[k][i] << "  | " << p.ppg.NOfLinesPerCommand[k][i] << " |  "
                << p.ppg.mnemonic[k][i] << '\n';
    }
    return out.str();
}

py::list variablesOf(const Program& p) {
    py::list out;
    for (const TVariable& v : p.ppg.Variables.Variable) {
        py::list whereUsed;
        for (int k = 0; k < p.ppg.NOFChannels(); ++k) {
            std::vector<int> lines;
            for (int m = 0; m < v.Count(k); ++m)
                lines.push_back(v.whereIs(k, m));
            whereUsed.append(lines);
        }
        out.append(py::dict(py::arg("name") = v.Name, py::arg("caption") = v.Caption,
                            py::arg("type") = typeName(v.typeOfVar), py::arg("value") = v.Value,
                            py::arg("numeric") = v.Numeric, py::arg("unit") = v.unitOfTimeString,
                            py::arg("where_used") = whereUsed));
    }
    return out;
}

// How long channel 1's listing plays, in clock counts and in microseconds.
py::dict timingOf(const Program& p) {
    // The second test guards front(), which is undefined on an empty vector.
    if (!p.ppg.compiled || p.ppg.compiledPPG.empty())
        throw py::value_error("the program did not compile: it has no timing");
    const sequence::SequenceTiming t = sequence::sequenceTiming(p.ppg.compiledPPG.front());
    // CLK is in counts per microsecond, so dividing counts by it gives microseconds: at a CLK of
    // 100, 2500 counts are 25 us.
    const double clk = p.ppg.CLK;
    const auto us = [clk](std::uint64_t counts) { return static_cast<double>(counts) / clk; };
    return py::dict(py::arg("clk_mhz") = clk, py::arg("pre_loop_counts") = t.preLoopCounts,
                    py::arg("scan_counts") = t.scanCounts, py::arg("loop_count") = t.loopCount,
                    py::arg("total_counts") = t.totalCounts,
                    py::arg("pre_loop_us") = us(t.preLoopCounts),
                    py::arg("scan_us") = us(t.scanCounts), py::arg("total_us") = us(t.totalCounts));
}

// The compiled state and the unit are both checked before the compiler is called, so a bad
// argument leaves the program as it was. The GIL stays held throughout, which keeps other Python
// threads from reading the listing during the rewrite.
py::dict updateVariable(Program& p, const std::string& name, double value,
                        const std::optional<std::string>& unit) {
    if (!p.ppg.compiled)
        raise(errors().update, "the program did not compile: nothing to update");
    std::optional<TUnitOfTime> u;
    if (unit) {
        // The match is exact and case-sensitive: "u" is accepted, while "us", "U" and an empty
        // string leave `u` unset and raise ValueError.
        for (const UnitLetter& e : unitLetters)
            if (unit->size() == 1 && (*unit)[0] == e.letter)
                u = e.unit;
        if (!u)
            throw py::value_error("unit wants \"n\", \"u\", \"m\" or \"s\", not \"" + *unit + "\"");
    }
    // Only ASCII letters are raised, independent of locale; digits, underscores and other bytes
    // pass unchanged, so "tau1" is looked up as "TAU1".
    std::string upper;
    for (const char c : name)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Without a unit the two-argument overload is called, which leaves the choice of unit to the
    // compiler.
    const bool ok = u ? p.ppg.updateVariable(upper, value, *u) : p.ppg.updateVariable(upper, value);
    // Messages are read after the call because they report its outcome; on success they are
    // returned as well, and the joined text goes unused.
    std::string text;
    for (const std::string& line : p.ppg.Messages)
        text += (text.empty() ? "" : "\n") + line;
    if (!ok)
        raise(errors().update, text, py::dict(py::arg("messages") = p.ppg.Messages));
    return py::dict(py::arg("messages") = p.ppg.Messages, py::arg("lines") = p.ppg.updateCommand);
}

} // namespace

// The shared_ptr holder matches what the compile functions return, letting Python and C++ own one
// Program together. No constructor is bound, so calling Program() from Python raises TypeError.
void addProgram(py::module_& m) {
    py::class_<Program, std::shared_ptr<Program>> c(m, "Program",
                                                    "A pulse program compiled for its channels.");
    // Properties hand Python copies made at each read: editing a returned list doesn't alter the
    // program, and a list fetched before update_variable doesn't follow the change.
    c.def_property_readonly("compiled", [](const Program& p) { return p.ppg.compiled; });
    c.def_property_readonly(
        "messages", [](const Program& p) { return p.ppg.Messages; },
        "The error messages, \"[ERROR (code) AT LINE n] : ...\".");
    c.def_property_readonly("warnings", [](const Program& p) { return p.ppg.Warnings; });
    c.def_property_readonly("info", [](const Program& p) { return p.ppg.info; });
    c.def_property_readonly("channels", [](const Program& p) { return p.ppg.NOFChannels(); });
    c.def_property_readonly(
        "clk", [](const Program& p) { return p.ppg.CLK; }, "Clock counts per microsecond (MHz).");
    c.def_property_readonly(
        "aux",
        [](const Program& p) {
            // PD and NA are stored values, while AL, DW and ACQTIME are computed by a call each
            // time the property is read.
            return py::dict(py::arg("PD") = p.ppg.auxParams.PD, py::arg("NA") = p.ppg.auxParams.NA,
                            py::arg("AL") = p.ppg.auxParams.AL(),
                            py::arg("DW") = p.ppg.auxParams.DW(),
                            py::arg("ACQTIME") = p.ppg.auxParams.ACQTIME());
        },
        "The acquisition parameters PD, NA, AL, DW and ACQTIME.");
    c.def_property_readonly(
        "lines", [](const Program& p) { return p.ppg.compiledPPG; },
        "Per channel, the instruction lines (what a .ch file holds).");
    // The whole listing is rebuilt on each access, so a Python loop over it should keep the result
    // in a local variable.
    c.def_property_readonly("listing", &listingOf,
                            "Per channel, [{\"line\", \"count\", \"mnemonic\"}, ...].");
    c.def("listing_text", &listingText,
          "The diagnostics and listings as znmr compile prints them.");
    c.def_property_readonly("variables", &variablesOf,
                            "[{\"name\", \"caption\", \"type\", \"value\", \"numeric\", \"unit\", "
                            "\"where_used\"}, ...]; where_used lists listing lines per channel.");
    // On a program that did not compile this raises ValueError, not AttributeError, so hasattr()
    // passes the exception on instead of returning False.
    c.def_property_readonly("timing", &timingOf,
                            "How long channel 1 plays: counts and microseconds before the scan "
                            "loop, of one scan, and in all.");
    c.def("update_variable", &updateVariable, py::arg("name"), py::arg("value"),
          py::arg("unit") = py::none(),
          R"(Changes a variable as the live update does, without compiling again: value in the
unit "n", "u", "m" or "s" (a time without one is in microseconds). Returns {"messages",
"lines": the lines sent to the pulser}; the listing is rewritten. Raises UpdateError with the
compiler's message when the update is refused.)");

    // Everything after the path is keyword-only. The path converts from a Python str, so a
    // pathlib.Path has to be passed through str() first.
    m.def("compile_file", &compileFile, py::arg("path"), py::kw_only(),
          py::arg("channels") = defaultChannels, py::arg("check") = true,
          R"(Compiles a pulse program file; its gate file (USES) is found beside it. Raises
FileError when it cannot be read and CompileError (messages, program) when it does not compile,
unless check is False.)");
    m.def("compile_text", &compileText, py::arg("text"), py::kw_only(), py::arg("folder") = ".",
          py::arg("name") = "program.ppg", py::arg("channels") = defaultChannels,
          py::arg("check") = true,
          R"(Compiles a program text as if it were the file `name` in `folder`, where its gate
file (USES) and imports are looked for.)");
}

} // namespace znmr::python
