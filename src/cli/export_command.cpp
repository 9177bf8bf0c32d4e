/*
 * Writes a data set as JCAMP-DX, CSV or a NumPy array with a JSON description beside it. runExport
 * first refuses conflicting options, then loads the set, lists the chosen records and asks
 * exportFiles for the names to write. Those paths are all checked before the first write, so a
 * refused path leaves no partial export. Parameter lines and the pulse program's name are gathered
 * from the files around the data set and go into the JCAMP-DX and JSON output; CSV gets only the
 * set and its records.
 */
#include "cli/export_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/data_commands.h"
#include "cli/guarded.h"
#include "cli/output_paths.h"
#include "common/ascii.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "data/jcamp_writer.h"
#include "data/spectral_axis.h"
#include "data/table_export.h"

namespace znmr::cli {

namespace fs = std::filesystem;

namespace {

std::string quotedPath(const std::string& path) {
    return "\"" + printableText(path) + "\"";
}

// The acquisition's parameter lines of a data set this program acquired: each variable
// ("NAME (caption) = value") and each array ("NAME: n values ( v1 v2 ... )"), as labels of
// their own. A processed set's parameter file has neither.
std::vector<JcampParameter> acquisitionParameters(const std::string& sm2p) {
    // Walks the file as a small state machine: a section heading switches part, and the lines
    // before the first heading are skipped. A file without headings therefore gives an empty list.
    std::vector<JcampParameter> parameters;
    enum class Part { head, variables, arrays } part = Part::head;
    for (const std::string& written : readLines(fs::path(sm2p).replace_extension(".sm2p"))) {
        const std::string line = trimBlanks(written);
        if (line == "Variables:") {
            part = Part::variables;
        } else if (line == "Array(s):") {
            part = Part::arrays;
        } else if (line.empty() || line == "no array") {
            continue;
        } else if (part == Part::variables) {
            // The first " (" ends the name and the last ") = " starts the value, so a caption may
            // hold parentheses. "D1 (delay) = 5" gives name D1, comment delay and value 5. Lines
            // without both marks in that order are skipped.
            const std::size_t open = line.find(" (");
            const std::size_t equals = line.rfind(") = ");
            if (open == std::string::npos || equals == std::string::npos || equals < open)
                continue;
            parameters.push_back({line.substr(0, open), line.substr(equals + 4),
                                  line.substr(open + 2, equals - open - 2)});
        } else if (part == Part::arrays) {
            // "D1: 3 values ( 1 2 4 )" becomes the label "ARRAY D1" with the value "3 values ( 1 2
            // 4 )" and no comment.
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            parameters.push_back({"ARRAY " + line.substr(0, colon), line.substr(colon + 2), ""});
        }
    }
    return parameters;
}

// The pulse program a data set was acquired with, as its experiment file names it, when the
// folder holds exactly one.
std::string programOf(const std::string& sm2p) {
    // A bare file name has an empty parent path, which cannot be listed as a folder; "." stands in
    // for it.
    const fs::path folder =
        fs::path(sm2p).parent_path().empty() ? fs::path(".") : fs::path(sm2p).parent_path();
    // The error code keeps an unreadable folder from throwing. The listing just ends, and the
    // export goes on without a program name.
    std::error_code ec;
    std::vector<fs::path> experiments;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".exp" && it->is_regular_file(ec))
            experiments.push_back(it->path());
    // With several experiment files there is no telling which one belongs to this data set, so no
    // name is given rather than a doubtful one.
    if (experiments.size() != 1)
        return {};
    try {
        return IniFile::load(experiments.front()).readString("File", "PPGFilename", "");
    } catch (const FileError&) {
        return {};
    }
}

// Describes the array for a reader of the .npy file. records holds zero-based indices and must not
// be empty, since the first one's domain decides between a frequency and a time axis. The ordered
// JSON type keeps the keys in the order they are added.
nlohmann::ordered_json parametersJson(const TFID_2D& set, const std::vector<std::uint32_t>& records,
                                      const std::vector<JcampParameter>& parameters,
                                      const std::string& program) {
    const bool spectra = set.FID[records.front()].domain == TDomain::dmFrequency;
    nlohmann::ordered_json j;
    j["shape"] = {records.size(), set.al()};
    j["dtype"] = "complex64";
    j["domain"] = spectra ? "frequency" : "time";
    j["records"] = nlohmann::ordered_json::array();
    // Written counted from 1, to match the numbers that --record takes.
    for (const std::uint32_t r : records)
        j["records"].push_back(r + 1);
    j["AL"] = set.al();
    j["DW_us"] = set.dw();
    j["SF1_MHz"] = set.sf1();
    if (set.carrierMHz > 0)
        j["carrier_MHz"] = set.carrierMHz;
    if (set.referenceMHz > 0)
        j["reference_MHz"] = set.referenceMHz;
    if (spectra) {
        // The step is the difference between the first two points, so its sign tells which way the
        // axis runs. Point k lies at first + k * step.
        j["axis"] = {{"unit", "Hz from the carrier"},
                     {"first", pointOffsetHz(set, 0)},
                     {"step", pointOffsetHz(set, 1) - pointOffsetHz(set, 0)}};
        if (hasPpmAxis(set))
            j["ppm"] = {{"first", pointPpm(set, 0)}, {"step", pointPpm(set, 1) - pointPpm(set, 0)}};
    } else {
        // DW is in microseconds and the axis in seconds: a DW of 10 gives a step of 0.00001.
        j["axis"] = {{"unit", "s"}, {"first", 0.0}, {"step", set.dw() / 1e6}};
    }
    if (set.groupDelayPoints >= 0)
        j["group_delay_points"] = set.groupDelayPoints;
    // The delays are looked up by record index in the full set, so their number must match the
    // set's record count, not the number of records chosen.
    if (set.arrayedDelaysSeconds.size() == set.length_2D() && !set.arrayedDelayName.empty()) {
        nlohmann::ordered_json delays = nlohmann::ordered_json::array();
        for (const std::uint32_t r : records)
            delays.push_back(set.arrayedDelaysSeconds[r]);
        j["arrayed_delays"] = {{"name", set.arrayedDelayName}, {"seconds", delays}};
    }
    if (!program.empty())
        j["program"] = program;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const JcampParameter& p : parameters) {
        nlohmann::ordered_json one = {{"name", p.name}, {"value", p.value}};
        if (!p.comment.empty())
            one["caption"] = p.comment;
        list.push_back(one);
    }
    j["parameters"] = list;
    return j;
}

} // namespace

std::vector<std::string> exportFiles(const ExportOptions& o, std::size_t records) {
    if (o.format == "npy")
        return {o.output, fs::path(o.output).replace_extension(".json").string()};
    // One output file is enough unless every record of a larger set goes to CSV without --all.
    // That is the one case that splits, so the numbers in the names equal the record numbers.
    if (o.format != "csv" || o.record != 0 || o.all || records == 1)
        return {o.output};
    std::vector<std::string> files;
    const fs::path path(o.output);
    // "out/run.csv" with 3 records gives out/run-1.csv, out/run-2.csv and out/run-3.csv.
    for (std::size_t r = 1; r <= records; ++r)
        files.push_back((path.parent_path() / (path.stem().string() + "-" + std::to_string(r) +
                                               path.extension().string()))
                            .string());
    return files;
}

int runExport(const ExportOptions& o, std::ostream& out, std::ostream& err) {
    if (o.record != 0 && o.all) {
        err << "znmr: give --record K or --all, not both\n";
        return 2;
    }
    if (o.compress && o.format != "jcamp") {
        err << "znmr: --compress is for --format jcamp (CSV and .npy hold the values as they "
               "are)\n";
        return 2;
    }
    if (!o.nucleus.empty() && o.format != "jcamp") {
        err << "znmr: --nucleus is for --format jcamp\n";
        return 2;
    }
    TFID_2D set(0, 0);
    // Without --record the check asks for record 1, which exists in any set that holds data. An
    // empty set is thus refused here, and records below has at least one entry.
    if (const int status = readSetForRecord(o.input, o.record == 0 ? 1 : o.record, set, err))
        return status;
    std::vector<std::uint32_t> records;
    // The record number has been checked against the set's count, so taking 1 off cannot go below
    // zero and the result fits 32 bits.
    if (o.record != 0)
        records.push_back(static_cast<std::uint32_t>(o.record - 1));
    else
        for (std::uint32_t r = 0; r < set.length_2D(); ++r)
            records.push_back(r);

    const std::vector<std::string> files = exportFiles(o, records.size());
    // The whole list is checked before anything is written: if the third of five files exists, the
    // first two are not created either.
    for (const std::string& file : files) {
        if (const auto problem = fileOutputProblem(file)) {
            err << "znmr: " << *problem << '\n';
            return 2;
        }
        std::error_code ec;
        if (!o.overwrite && fs::exists(file, ec)) {
            err << "znmr: " << quotedPath(file)
                << " already exists: give --overwrite to replace it\n";
            return 2;
        }
    }
    if (const int status = guarded(err, [&] {
            const std::vector<JcampParameter> parameters = acquisitionParameters(o.input);
            const std::string program = programOf(o.input);
            if (o.format == "jcamp") {
                JcampOptions options;
                options.title = fs::path(o.input).stem().string();
                options.form = o.compress ? JcampForm::difdup : JcampForm::affn;
                options.nucleus = o.nucleus;
                // The program name is put ahead of the acquisition parameters, and its label is
                // left out when no name was found.
                if (!program.empty())
                    options.parameters.push_back({"ZNMR PROGRAM", program, ""});
                options.parameters.insert(options.parameters.end(), parameters.begin(),
                                          parameters.end());
                writeFileBytes(files.front(), jcampText(set, records, options));
            } else if (o.format == "npy") {
                // Both texts are built before the first write, so a failure while building either
                // leaves neither file behind.
                const std::string bytes = npyBytes(set, records);
                const std::string json = parametersJson(set, records, parameters, program).dump(2);
                writeFileBytes(files[0], bytes);
                writeFileBytes(files[1], json + "\n");
            } else if (files.size() == 1) {
                writeFileBytes(files.front(), csvText(set, records));
            } else {
                // files[k] belongs to records[k]: exportFiles made one name per record, in the
                // same order.
                for (std::size_t k = 0; k < files.size(); ++k)
                    writeFileBytes(files[k], csvText(set, {records[k]}));
            }
            return 0;
        }))
        return status;
    // Printed only after the whole export has succeeded; a failure part way names no file as
    // written.
    for (const std::string& file : files)
        out << "wrote " << printableText(file) << '\n';
    return 0;
}

void addExportCommand(CLI::App& app, int& status) {
    // Shared with the callback, which runs during parsing, after this function has returned.
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "export", "write a data set as JCAMP-DX, CSV or NumPy .npy for other programs");
    cmd->add_option("FILE", o->input, ".sm2p file (its .sm2d beside it)")->required();
    cmd->add_option("--format", o->format, "jcamp, csv or npy")
        ->required()
        ->check(CLI::IsMember({"jcamp", "csv", "npy"}));
    cmd->add_option("-o,--output", o->output, "the file to write")->required();
    cmd->add_option("--record", o->record, "only this record, counted from 1");
    cmd->add_flag("--all", o->all,
                  "every record (CSV: one column pair per record in one file, instead of a file "
                  "per record)");
    cmd->add_flag("--compress", o->compress,
                  "JCAMP-DX: the compressed form (SQZ, DIF, DUP): integers times a factor, each "
                  "point within half the factor");
    cmd->add_option("--nucleus", o->nucleus, "JCAMP-DX: the observed nucleus, e.g. 1H or 13C");
    cmd->add_flag("--overwrite", o->overwrite, "replace files already there");
    cmd->callback([o, &status] { status = runExport(*o, std::cout, std::cerr); });
}

} // namespace znmr::cli
