#pragma once

// Where a command's output may go, checked before any work: a run may take hours and a
// transform minutes, and what is found only at the save is lost. Each answers why the output
// cannot be written there, in the words "cannot save to "PATH": ..." that follow "znmr: ", or
// nothing when it can.

#include <optional>
#include <string>

namespace znmr::cli {

// A file the command writes whole (a PNG, a listing): its name must name a file, whatever is
// there must be a regular file (a FIFO would block the write, and a device would be replaced by
// the rename that makes the write safe), and its folder must be there and writable.
std::optional<std::string> fileOutputProblem(const std::string& target);
// A data set given by its base name OUT, written as OUT.sm2p and OUT.sm2d (and the exports):
// the base must name a file ("DIR/" would write the hidden DIR/.sm2p), and OUT itself, when
// something is there, must be a regular file too (-o /dev/null meant no output, not
// /dev/null.sm2p).
std::optional<std::string> dataSetOutputProblem(const std::string& base);
// A folder the command fills (--dataset): what is there must be a folder, and its parent must
// be there and writable.
std::optional<std::string> folderOutputProblem(const std::string& folder);

} // namespace znmr::cli
