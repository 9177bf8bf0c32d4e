/*
 * Compiles a pulse program and shows the result as text or as one JSON object, on request also
 * writing a listing file per channel. runCompile loads, compiles, exports and then prints, all
 * from the one TnmrPPG object that the helpers only read. A program that does not compile is still
 * printed, because its messages are the result the user needs. Status 1 means the compiler refused
 * the program, status 2 that the file could not be loaded or the output folder is missing.
 */
#include "cli/compile_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/json_output.h"
#include "cli/program_loading.h"
#include "common/text_file.h"
#include "compiler/ppg_compiler.h"

namespace znmr::cli {

namespace {

constexpr int channelCount = 3;

// whereUsed and gateIndex are parallel: the outer index is the channel, the inner one the use. A
// variable used twice on the first of three channels and nowhere else gives two entries, then two
// empty arrays, so that the position always tells the channel.
nlohmann::json variableJson(const TVariable& v, int channels) {
    nlohmann::json whereUsed = nlohmann::json::array();
    nlohmann::json gateIndex = nlohmann::json::array();
    for (int k = 0; k < channels; ++k) {
        nlohmann::json w = nlohmann::json::array();
        nlohmann::json g = nlohmann::json::array();
        for (int m = 0; m < v.Count(k); ++m) {
            w.push_back(v.whereIs(k, m));
            g.push_back(v.gateIndex(k, m));
        }
        whereUsed.push_back(w);
        gateIndex.push_back(g);
    }
    return {{"name", v.Name},
            {"caption", v.Caption},
            {"type", typeName(v.typeOfVar)},
            {"value", v.Value},
            {"numeric", v.Numeric},
            {"unit", v.unitOfTimeString},
            {"declarationPosition", v.declarationPosition},
            {"whereUsed", whereUsed},
            {"gateIndex", gateIndex}};
}

// The JSON carries the enumerators' own spelling, so a renamed enumerator needs its text changed
// here too. The switch has no default, which lets a compiler warn about a kind not listed; a value
// outside the enumeration gives an empty string.
const char* shapeKindName(TKindOfShape k) {
    switch (k) {
    case TKindOfShape::shAmplitude:
        return "shAmplitude";
    case TKindOfShape::shPhase:
        return "shPhase";
    case TKindOfShape::shAP:
        return "shAP";
    }
    return "";
}

// The tables of phase lists, shapes and asynchronous sequences.
void addListTables(const TnmrPPG& ppg, nlohmann::json& j) {
    // Each table starts as an array, so a program without phase lists, shapes or sequences still
    // has these keys, with [] as the value.
    nlohmann::json phaseLists = nlohmann::json::array();
    for (const TPhaseList& l : ppg.phListArray.phaseList)
        phaseLists.push_back({{"name", l.Name()},
                              {"channel", l.Channel()},
                              {"order", l.Order()},
                              {"phases", l.Phase}});
    nlohmann::json shapes = nlohmann::json::array();
    for (const TShapedPulse& sp : ppg.shapedPulseArray.Shape)
        shapes.push_back({{"name", sp.Name()},
                          {"channel", sp.Channel()},
                          {"order", sp.Order()},
                          {"kind", shapeKindName(sp.KindOfShape())},
                          {"points", sp.Count()},
                          {"address", sp.address},
                          {"updateCount", sp.updateCount}});
    nlohmann::json sequences = nlohmann::json::array();
    for (const TAsyncPPG& a : ppg.asyncPPGList.asyncPPG) {
        nlohmann::json whereIs = nlohmann::json::array();
        for (int k = 0; k < a.Count(); ++k)
            whereIs.push_back(a.whereIs(k));
        // Every mode other than asContinue is reported as asStandby, so a third mode would need
        // its own case here.
        sequences.push_back(
            {{"name", a.name},
             {"channel", a.channel},
             {"mode", a.asyncMode == TAsyncMode::asContinue ? "asContinue" : "asStandby"},
             {"address", a.address},
             {"whereIs", whereIs}});
    }
    j["phaseLists"] = phaseLists;
    j["acqPhases"] = ppg.acqPhaseList.Phase;
    j["shapes"] = shapes;
    j["async"] = sequences;
}

// Also called for a program that failed to compile; the reader tells by "compiled" and finds the
// reasons in "messages".
nlohmann::json resultJson(const TnmrPPG& ppg) {
    nlohmann::json channels = nlohmann::json::array();
    for (int c = 0; c < ppg.NOFChannels(); ++c) {
        const auto k = static_cast<std::size_t>(c);
        // The three lists run in parallel: the same index in lines, counts and mnemonics describes
        // one instruction.
        channels.push_back({{"lines", ppg.compiledPPG[k]},
                            {"counts", ppg.NOfLinesPerCommand[k]},
                            {"mnemonics", ppg.mnemonic[k]}});
    }
    nlohmann::json variables = nlohmann::json::array();
    for (const auto& v : ppg.Variables.Variable)
        variables.push_back(variableJson(v, ppg.NOFChannels()));
    nlohmann::json j = {{"compiled", ppg.compiled},
                        {"messages", ppg.Messages},
                        {"warnings", ppg.Warnings},
                        {"info", ppg.info},
                        {"clk", ppg.CLK},
                        {"aux",
                         {{"PD", ppg.auxParams.PD},
                          {"NA", ppg.auxParams.NA},
                          {"AL", ppg.auxParams.AL()},
                          {"DW", ppg.auxParams.DW()},
                          {"ACQTIME", ppg.auxParams.ACQTIME()}}},
                        {"channels", channels},
                        {"variables", variables}};
    // Adds its keys to the object built above, so it has to follow that.
    addListTables(ppg, j);
    return j;
}

void printText(const TnmrPPG& ppg, std::ostream& out) {
    // Looping over pointers avoids copying the three lists. They print before the test for
    // success, so a failed compile still shows why.
    for (const auto& list : {&ppg.Messages, &ppg.Warnings, &ppg.info})
        for (const auto& line : *list)
            out << line << '\n';
    // Without a successful compile no channel listing is printed.
    if (!ppg.compiled)
        return;
    for (int c = 0; c < ppg.NOFChannels(); ++c) {
        const auto k = static_cast<std::size_t>(c);
        out << "CH" << (c + 1) << '\n';
        // The loop is bounded by the compiled lines alone, so the other two lists must be at least
        // as long. Each row reads: instruction, count, mnemonic.
        for (std::size_t i = 0; i < ppg.compiledPPG[k].size(); ++i)
            out << ppg.compiledPPG[k][i] << "  | " << ppg.NOfLinesPerCommand[k][i] << " |  "
                << ppg.mnemonic[k][i] << '\n';
    }
}

// The export files: one per channel, "<name>.ch1" ..., instruction lines only.
void exportListings(const TnmrPPG& ppg, const std::string& program, const std::string& outDir) {
    // Only the folder and the last extension are dropped: "lib/echo.v2.ppg" exported to "out"
    // becomes out/echo.v2.ch1, out/echo.v2.ch2 and so on. Programs that share a stem share these
    // file names.
    const std::string stem = std::filesystem::path(program).stem().string();
    for (int c = 0; c < ppg.NOFChannels(); ++c) {
        const auto file = std::filesystem::path(outDir) / (stem + ".ch" + std::to_string(c + 1));
        writeLines(file, ppg.compiledPPG[static_cast<std::size_t>(c)]);
    }
}

} // namespace

int runCompile(const CompileOptions& options, std::ostream& out, std::ostream& err) {
    TnmrPPG ppg(channelCount, options.program);
    // Loading is kept apart from compiling so that an unreadable file gives status 2 and one line
    // on err, while compile errors go to out with status 1.
    if (ppg.loadFromFile(options.program) != 0) {
        err << "znmr: " << programLoadFailure(ppg, options.program) << '\n';
        return 2;
    }
    ppg.compile();
    // The folder is looked at only after a successful compile, so with a faulty program and a
    // wrong folder the user sees the compile errors.
    if (ppg.compiled && !options.outDir.empty()) {
        // With an error code these file system queries return false instead of throwing, so a path
        // that cannot be examined ends in the message below.
        std::error_code ec;
        if (!std::filesystem::is_directory(options.outDir, ec)) {
            err << "znmr: output folder \"" << options.outDir << "\" "
                << (std::filesystem::exists(options.outDir, ec)
                        ? "is not a folder: --out names the folder the listings go into"
                        : "does not exist")
                << '\n';
            return 2;
        }
        // Comes before the printing, so a wrong folder leaves out empty.
        exportListings(ppg, options.program, options.outDir);
    }
    if (options.json)
        out << jsonText(resultJson(ppg)) << '\n';
    else
        printText(ppg, out);
    // Reached after a failed compile too, once its messages are out; scripts can tell that case by
    // the 1.
    return ppg.compiled ? 0 : 1;
}

// The options live in a shared pointer that the callback copies, since parsing starts after this
// function returns; status is written through a reference that must still be valid then.
void addCompileCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<CompileOptions>();
    CLI::App* cmd = app.add_subcommand(
        "compile", "Compile a pulse program into its per-channel instruction listings");
    cmd->add_option("PROGRAM", options->program, "pulse program file")->required();
    cmd->add_option("--out", options->outDir,
                    "write the listings to DIR/<name>.ch1 .. .ch3 (instruction lines only)");
    cmd->add_flag("--json", options->json, "print one JSON object instead of text");
    cmd->callback([options, &status] { status = runCompile(*options, std::cout, std::cerr); });
}

} // namespace znmr::cli
