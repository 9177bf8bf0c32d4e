#pragma once

// Reading 1-D NMR JCAMP-DX files, those this program writes (jcamp_writer.h) and the common ones
// of other programs: an FID ("NMR FID") or a spectrum ("NMR SPECTRUM"), as an XYDATA table
// (X++(Y..Y)) or tables of real and imaginary parts (X++(R..R)), (X++(I..I)), or as an NTUPLES
// block of such pages, one record per real and imaginary pair; points in AFFN or in the
// compressed forms (SQZ, DIF, DUP, PAC); the axis from FIRST and LAST (seconds, hertz or ppm),
// the observe frequency and the ppm offset labels.

#include <string>
#include <string_view>
#include <vector>

#include "data/fid.h"

namespace znmr {

// The points of one data table's lines (each with its line number, 1-based, for the errors):
// the x of each line is read and passed over, the Y check of a DIF line is compared and dropped.
// Throws ConversionError naming the file, the line and its text for anything that is not a
// number of these forms and for a Y check that fails.
std::vector<double> decodeAsdf(const std::vector<std::string_view>& lines, std::size_t firstLine,
                               const std::string& shownFile);

// Replaces the set's parameters and records with the file's: AL, DW, SF1, the carrier and
// reference when the file gives them, each record's domain, and the arrayed delays of a table
// whose pages step a time. Every point is held as a 32-bit float, as the data file will.
// Throws FileError (a file that cannot be read, is not a regular file or is larger than a text
// file may be) and ConversionError (what the file says cannot be read, with the line); the set
// is left as it was.
void readJcampFile(TFID_2D& set, const std::string& path);
// The same on the file's text; `shownFile` names it in the errors.
void readJcampText(TFID_2D& set, std::string_view text, const std::string& shownFile);

} // namespace znmr
