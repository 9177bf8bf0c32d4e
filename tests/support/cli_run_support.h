#pragma once

// What the commands that run the spectrometer print, and what they leave, read back the same
// way by their tests: the status and the two streams, the printed lines without their times,
// a data set's report, the compiled listing of a saved program copy, and the command line as
// main() parses it.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "compiler/ppg_compiler.h"

namespace znmr::test {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// Runs a command on its options, as znmr does once it parsed them, the two streams caught.
template <typename Options>
CommandResult runCaught(int (*command)(const Options&, std::ostream&, std::ostream&),
                        const Options& options) {
    std::ostringstream out, err;
    const int status = command(options, out, err);
    return {status, out.str(), err.str()};
}

inline std::string spinEcho() {
    return std::string(ZNMR_SOURCE_DIR) + "/examples/spin-echo.ppg";
}

// The printed lines, with the date and time of every run message replaced by "<time>".
inline std::vector<std::string> withoutTimes(const std::string& text) {
    static const std::regex time(R"(\d+/\d+/\d+ \d+:\d+:\d+)");
    std::vector<std::string> lines = splitLines(text);
    for (std::string& line : lines)
        line = std::regex_replace(line, time, "<time>");
    return lines;
}

// The compiled listing of a program file, for comparing a data set's copy with its original.
inline std::vector<TStrings> listing(const std::string& file) {
    TnmrPPG ppg(3, file);
    EXPECT_EQ(ppg.loadFromFile(file), 0) << file;
    ppg.compile();
    EXPECT_TRUE(ppg.compiled) << file;
    return ppg.compiledPPG;
}

// The printed report of a data set save: its folder, then the files written into it, in the
// order of their names.
inline std::vector<std::string> dataSetLines(const std::string& folder, const std::string& base,
                                             const std::string& ppg) {
    const std::string stem = std::filesystem::path(ppg).stem().string();
    std::vector<std::string> files = {base + ".log", base + ".sm2d", base + ".sm2p", stem + ".exp",
                                      ppg};
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines = {"data set: " + folder};
    for (const std::string& f : files)
        lines.push_back("  " + f);
    return lines;
}

// Runs `znmr command args...` through the command as add puts it on main()'s parser: what
// std::cout and std::cerr get, and the status the command set. The parser's refusals are
// thrown, as main() gets them.
inline CommandResult parseCommandLine(void (*add)(CLI::App&, int&), const std::string& command,
                                      std::vector<std::string> args) {
    CLI::App app;
    int status = -1;
    add(app, status);
    args.insert(args.begin(), {"znmr", command});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    std::streambuf* const cout = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const cerr = std::cerr.rdbuf(err.rdbuf());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (...) {
        std::cout.rdbuf(cout);
        std::cerr.rdbuf(cerr);
        throw;
    }
    std::cout.rdbuf(cout);
    std::cerr.rdbuf(cerr);
    return {status, out.str(), err.str()};
}

} // namespace znmr::test
