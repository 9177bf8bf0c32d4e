#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace znmr::cli {

struct ExportOptions {
    std::string input;  // the .sm2p (its .sm2d beside it)
    std::string format; // jcamp, csv or npy
    std::string output;
    long long record = 0; // 1-based; 0: every record
    bool all = false;     // CSV: every record in one file
    bool compress = false;
    bool overwrite = false;
    std::string nucleus;
};

// The files `export` writes for these options, in order: for CSV of several records without
// --all one per record (OUT-1.csv, OUT-2.csv, ...), for .npy the array and its JSON.
std::vector<std::string> exportFiles(const ExportOptions& o, std::size_t records);

// znmr export FILE.sm2p --format jcamp|csv|npy -o OUT [--record K | --all]: 0, or 2 with the one
// line on err when an option, the data set or an output path is refused.
int runExport(const ExportOptions& o, std::ostream& out, std::ostream& err);

void addExportCommand(CLI::App& app, int& status);

} // namespace znmr::cli
