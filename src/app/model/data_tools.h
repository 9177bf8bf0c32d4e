#pragma once

// The tools of the Data Process tab that act on the processed data directly, without their
// widgets: creating data (an FID typed as text, artificial noise), the single-number tools
// (field at the peak, signal-to-noise), the hidden test tools, and the output and direct edits
// that are applied at once and never enter the operation list, so that a replay of the list
// never repeats them.
//
// A refusal comes back as its message text, with the data unchanged. Integer edits that are no
// integer and the locale conversions of "Get Field" throw ConversionError, file failures
// FileError; both leave the data unchanged. Tools that make new data return it rather than
// overwrite: the caller replaces its processed data and empties its operation list, as a read
// of new data without replay does. Drawing, labels, trackbars and file dialogs are the
// caller's. Everything here except the root matrix runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fid.h"

namespace znmr::app {

namespace data_tools_text {
inline constexpr std::string_view sf1Empty = "sf1 is Empty.";
inline constexpr std::string_view dwEmpty = "dw is empty.";
inline constexpr std::string_view textEmpty = "Text data is empty.";
inline constexpr std::string_view sf1Invalid = "sf1: Invalid expression.";
inline constexpr std::string_view dwInvalid = "dw: Invalid expression.";
inline constexpr std::string_view invalidColumnPrefix = "Invalid expression: ";
inline constexpr std::string_view tooManyColumns = "Too many columns?";
inline constexpr std::string_view columnMissing = "Data column missing?";
inline constexpr std::string_view noiseAmplitudeInvalid =
    "Invalid expression for the noise amplitude.";
inline constexpr std::string_view outOfRange = "out of range";
inline constexpr std::string_view squareMatrixOnly =
    "This operation is applicable to a square matrix";
inline constexpr std::string_view nonArrayedOnly =
    "Sorry, this operation can be used only for non-arrayed data.";
inline constexpr std::string_view invalidExpression = "Invalid expression.";
inline constexpr std::string_view differentAL = "Cannot append data with different AL.";
} // namespace data_tools_text

// The texts the edits of the tools start with.
namespace data_tools_default {
inline constexpr std::string_view textSf1 = "100.0";
inline constexpr std::string_view textDw = "1.0";
inline constexpr std::string_view aliasNumber = "1";
inline constexpr std::string_view noiseAL = "1024";
inline constexpr std::string_view noiseLength2D = "1";
inline constexpr std::string_view noiseAmplitude = "1.0";
inline constexpr std::string_view carrierFrequency = "63.87";  // MHz
inline constexpr std::string_view gyromagneticRatio = "42.58"; // MHz/T
inline constexpr std::string_view appendImag = "0.0";
} // namespace data_tools_default

// A tool that makes a new data set: either the set or the message that refused it.
struct NewData {
    std::optional<TFID_2D> data;
    std::optional<std::string> message;

    // New data always comes with an empty operation list.
    bool clearsOperations() const { return data.has_value(); }
};

// "<currentFID + 1>/<number of FIDs>", the label beside the FID selector.
std::string currentFIDLabelText(const TFID_2D& set);

// ---------------------------------------------------------------------------- creating data

// One FID from text rows, one point a row: real and imaginary part separated by blanks (an
// empty row is the point 0); the rows as splitLines gives them, none for an empty memo. sf1 in MHz,
// dw in µs, "." as decimal point. The set has its display range over all points; autoscale and
// style are the caller's.
NewData createFIDFromText(std::string_view sf1Text, std::string_view dwText,
                          const std::vector<std::string>& rows);

// Where the noise generator takes the seed of each FID from; called once per FID.
using SeedSource = std::function<std::uint64_t()>;
// The clock, so that every FID and every run differ.
SeedSource clockSeedSource();

// Complex noise of Rayleigh-distributed magnitude (parameter σ = amplitude, cut at 5σ) and
// uniform phase: `length2DText` FIDs (1 to 8192) of `alText` points (1 to 32768), dw 1 µs,
// sf1 100 MHz. The generator is reseeded from `seeds` for every FID.
NewData generateNoise(std::string_view alText, std::string_view length2DText,
                      std::string_view amplitudeText, const SeedSource& seeds);

// ------------------------------------------------------------------------------ small tools

// A single FID becomes an array of n identical FIDs. False, and nothing changed, for an array
// or n <= 1.
bool aliasFID(TFID_2D& set, std::string_view numberText);

// "Get Field": for each FID in array order the field in tesla at which its largest-magnitude
// point is in resonance, (f0 + 0.5/dw - c/(dw·AL)) / γ, one line each. f0 in MHz, γ in MHz/T,
// both with the locale's decimal separator.
std::vector<std::string> fieldAtPeakLines(const TFID_2D& set, std::string_view carrierText,
                                          std::string_view gyromagneticRatioText);
// Writes lines each ended by CR LF (the field and the phase deviation files). Throws FileError.
void saveTextLines(const std::vector<std::string>& lines, const std::string& path);

// "average: a standard deviation: s SNR: a/s" over the real part of a single FID; nothing for
// an array.
std::optional<std::string> snrLine(const TFID_2D& set);

// For k from 1 to AL-1: k+1, three blanks and the phase standard deviation of the current FID
// over points 0 to k.
std::vector<std::string> phaseDeviationLines(const TFID_2D& set);

// Every FID's real and imaginary parts replaced by the roots of their magnitudes.
void squareRootParts(TFID_2D& set);

// The real parts of a square array replaced by their matrix square.
std::optional<std::string> squareTest(TFID_2D& set);

// ------------------------------------------------------------------------------------ output

// The data file (name with ".sm2d", and the text exports asked for) and the parameter file
// (".sm2p") of the set; a name without extension gets both. Sets the set's saving options.
void saveProcessedDataFiles(TFID_2D& set, const std::string& path, bool textData,
                            bool separateReIm);

// The export file of FID i (1-based) among `count`: the chosen name itself for a single FID,
// otherwise the name followed by "_" and i.
std::string amplitudePhaseFileName(const std::string& chosen, std::uint32_t i, std::uint32_t count);
// Amplitude and phase in degrees of every point, "A   P", each with 2 decimals (phase 0 where
// the amplitude is 0; negated with reversePhase).
std::vector<std::string> amplitudePhaseLines(const TFID& fid, bool reversePhase);
// One file per FID, in array order. Throws FileError.
void exportAmplitudeAndPhase(const TFID_2D& set, const std::string& chosen, bool reversePhase);

// ------------------------------------------------------------------------------ direct edits

enum class PointPlace { prepend, append };

// One point typed by hand added before the first or after the last point of a single FID.
std::optional<std::string> addPoint(TFID_2D& set, std::string_view realText,
                                    std::string_view imagText, PointPlace place);

// The FIDs of a saved data set appended to the array, when its AL is the set's. Throws
// FileError for a file that cannot be read.
std::optional<std::string> appendFIDsFromFile(TFID_2D& set, const std::string& path);

// Every FID's domain flips between time and frequency; the values stay.
void toggleTimeFrequency(TFID_2D& set);
void reverseArrayOrder(TFID_2D& set);
// One zero FID appended to the array; false when the array is at its largest.
bool longitudinalZeroFill(TFID_2D& set);
// The two-dimensional transform: every FID, then across the array.
void mriTransform(TFID_2D& set);

// ------------------------------------------------------------------------------ root matrix

// Threading contract: rootMatrixRefusal runs on the main thread before anything starts. Then
// computeRootMatrix may run on a worker thread: it owns the copy of the set it is given and
// touches nothing else, calls `progress` on that thread (the caller marshals it to its widgets)
// and reads `stop` at every progress point. The caller must not change its own set until the
// outcome is back, and then, on the main thread, replaces its set with `data` when there is
// one. A stopped computation gives neither data nor message.
using RootProgress = std::function<void(std::uint32_t position, std::uint32_t maximum)>;

struct RootMatrixOutcome {
    std::optional<TFID_2D> data;
    std::optional<std::string> message;
    bool stopped = false;
};

std::optional<std::string> rootMatrixRefusal(const TFID_2D& set);
RootMatrixOutcome computeRootMatrix(TFID_2D set, const RootProgress& progress,
                                    const std::atomic<bool>& stop);

} // namespace znmr::app
