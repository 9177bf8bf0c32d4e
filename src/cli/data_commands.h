#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace znmr {
class TFID_2D;
}

namespace znmr::cli {

// Reads a data set as the data-process page does: parameters, an empty set, the data; records
// saved as spectra ("domain=frequency") are spectra again. Throws FileError and
// ConversionError.
void readDataSet(TFID_2D& set, const std::string& file);

// Reads the set for a command that works on one of its records, `record` counted from 1: 0, or 2
// with the one line on err where the set cannot be read, holds no data or has no such record.
int readSetForRecord(const std::string& file, long long record, TFID_2D& set, std::ostream& err);

// znmr info FILE: AL, DW, SF1 and the record count of a .sm2p/.sm2d pair.
int runInfo(const std::string& file, bool json, std::ostream& out, std::ostream& err);

// znmr import bruker|vnmr DIR -o OUT.sm2p [--remove-group-delay]: with removeGroupDelay the
// records are shifted earlier by the Bruker filter's delay (grpdly) before they are saved.
int runImport(const std::string& kind, const std::string& dir, const std::string& output,
              std::ostream& out, std::ostream& err, bool removeGroupDelay = false);

// znmr process IN.sm2p -o OUT.sm2p OP...; origins[k], when given and not empty, says where
// operation k was written ("FILE, line N" for a recipe file's), and a fault of it begins so.
int runProcess(const std::string& input, const std::string& output,
               const std::vector<std::string>& operations, std::ostream& out, std::ostream& err,
               const std::vector<std::string>& origins = {});

void addDataCommands(CLI::App& app, int& status);

} // namespace znmr::cli
