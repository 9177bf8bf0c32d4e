#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/plot_style.h"

namespace znmr {

enum class TDomain { dmTime, dmFrequency };
enum class TFIDPart { FIDReal, FIDImag, FIDAbs };
enum class TplotMode { pmNormal, pmPolar };
enum class TsaveMode { smAsci, smBinary, smBoth, smAbs };
enum class FpenStyle { line, circle };

// Shows how far a long read has come (the window's progress bar; nothing in znmr).
class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual void show(std::uint32_t maximum) = 0;
    virtual void position(std::uint32_t value) = 0;
    virtual void hide() = 0;
};

// One real channel of samples. `sig` always holds AL() samples.
class THalfFID {
public:
    explicit THalfFID(std::uint32_t k = 0);

    std::uint32_t AL() const { return FAL; }
    // Keeps the samples there are; new ones are 0.
    void setAL(std::uint32_t k);
    void initialize();

    // Ranges are inclusive at both ends; see each for how it treats a range outside the
    // channel. Max and Min with bounds expect valid bounds.
    double Max() const;
    double Max(long long kini, long long kfin) const;
    double Min() const;
    double Min(long long kini, long long kfin) const;
    double AbsMax() const;
    double AbsMax(long long kini, long long kfin) const;
    std::int32_t AbsMaxPoint() const;
    std::int32_t AbsMaxPoint(long long kini, long long kfin) const;
    double Sum() const;
    double Sum(long long kini, long long kfin) const;
    double Average() const;
    double Average(long long kini, long long kfin) const;
    double standardDeviation() const;
    double standardDeviation(long long kini, long long kfin) const;

    void DCOffsetCut();
    void squareRoot();

    std::vector<double> sig;

private:
    // The first sample of the range, replaced by each later one that `beats` it. The callers
    // pass bounds inside the channel; clamping only keeps a wrong pair from reading past it.
    template <class Beats> double extreme(long long kini, long long kfin, Beats beats) const {
        if (FAL == 0)
            return 0;
        const long long last = static_cast<long long>(FAL) - 1;
        kini = kini < 0 ? 0 : (kini > last ? last : kini);
        kfin = kfin > last ? last : kfin;
        double result = sig[static_cast<std::size_t>(kini)];
        for (long long i = kini + 1; i <= kfin; ++i)
            if (beats(sig[static_cast<std::size_t>(i)], result))
                result = sig[static_cast<std::size_t>(i)];
        return result;
    }

    std::uint32_t FAL;
};

// One complex record: a time signal or, after a transform, a spectrum.
class TFID {
public:
    explicit TFID(std::uint32_t k = 0);

    std::uint32_t AL() const { return FAL; }
    // Resizes the three channels; data kept, new points 0.
    void setAL(std::uint32_t k);
    float DW() const { return FDW; }
    void setDW(float dw) { FDW = dw; }

    void initialize();
    void updateAbs();
    // Zero-order rotation by e^{i phi}; the magnitude channel is left as it is.
    void rotate(double phiDeg);

    double Max() const;
    double Max(long long kini, long long kfin) const;
    double Min() const;
    double Min(long long kini, long long kfin) const;
    double AbsMax() const;
    double AbsMax(long long kini, long long kfin) const;
    // atan2(im, re) in radians.
    double phase(std::uint32_t k) const;
    double averagePhase() const;
    double averagePhase(long long kini, long long kfin) const;
    double phaseStandardDeviation() const;
    double phaseStandardDeviation(long long kini, long long kfin) const;
    double averageIntensity() const;
    double averageIntensity(long long kini, long long kfin) const;
    double intensityStandardDeviation() const;
    double intensityStandardDeviation(long long kini, long long kfin) const;
    // Points with i1 <= magnitude < i2.
    std::int32_t intensityCount(double i1, double i2) const;
    std::int32_t intensityCount(double i1, double i2, long long kini, long long kfin) const;

    // Transforms (transforms.cpp): unscaled, positive exponent forward, halves exchanged.
    void FFT();
    void inverseFFT();
    void LT();
    void InverseLT();

    THalfFID real;
    THalfFID imag;
    THalfFID abs;
    TDomain domain = TDomain::dmTime;
    double phase0 = 0;         // degrees, sum of all rotations
    std::uint32_t pivot = 0;   // point about which first-order phase turns
    std::int32_t actualNA = 0; // scans accumulated into this record

private:
    std::uint32_t FAL;
    float FDW = 0;
};

// An ordered set of records of one length and dwell time, with the acquisition parameters and
// the display state of the plot that shows it.
class TFID_2D {
public:
    TFID_2D(float r, std::uint32_t k);

    std::uint32_t al() const { return FAL; }
    void setAl(std::uint32_t k); // every record's AL, then the set's
    float dw() const { return FDW; }
    void setDw(float r); // every record's DW, then the set's
    float sf1() const { return FSF1; }
    void setSf1(float f) { FSF1 = f; }
    float acqPhase() const { return FAcqPhase; }
    void setAcqPhase(float p) { FAcqPhase = p; }
    int axisFonrSize() const { return FAxisFontSize; }
    // The ppm axis: the carrier (the frequency at the centre of a spectrum) and the frequency
    // of 0 ppm, in MHz, in double precision since a float holds a 500 MHz frequency only to
    // about 30 Hz. 0 when not known; see spectral_axis.h for what stands in for them.
    double carrierMHz = 0;
    double referenceMHz = 0;
    // The group delay of a Bruker digital filter, in points (whole and fractional) from the
    // start of each record; -1 when not known, 0 once it has been removed (grpdly).
    double groupDelayPoints = -1;
    // Whether the parameter file read last said its records are spectra ("domain=frequency"):
    // the data file keeps no domain.
    bool savedAsSpectra = false;
    // Whether the plot labels a spectrum's axis in ppm rather than kHz (when the set has a ppm
    // axis). SaveToFile writes the four values above after the parameter lines it is given
    // (the domain line when any record is a spectrum, the others when known), then the indirect
    // axis below, and Readsm2pFile reads them back; this display choice is not saved.
    bool ppmAxisShown = false;
    // The arrayed delay of each record, in seconds, and the name of the parameter that stepped
    // it (an inversion recovery's VD, Bruker's vdlist, a Varian array): what a relaxation fit
    // takes as its time axis. Empty when not known. They describe the records as acquired, so
    // the steps that change the number, order or meaning of the records drop them; saved as
    // the parameter file's "delays=" line (arrayed_delays.h).
    std::string arrayedDelayName;
    std::vector<double> arrayedDelaysSeconds;
    void dropArrayedDelays() {
        arrayedDelayName.clear();
        arrayedDelaysSeconds.clear();
    }

    // The other dimension of a 2-D set, the one along its records (t1 of a COSY before the
    // transpose, t2 after it): what the records' points would be if the set were transposed.
    // A transpose exchanges these with the set's own dwell time, axis, group delay and record
    // kind, so that the new records are what they are and a second transpose restores both.
    struct IndirectAxis {
        float dwellUs = 0;            // the time between records; 0 when it is not a time
        double carrierMHz = 0;        // 0: not known, the set's own stands in (one nucleus)
        double referenceMHz = 0;      // 0: not known, likewise
        double groupDelayPoints = -1; // as groupDelayPoints, counted along the records
        TDomain domain = TDomain::dmTime;
    };
    IndirectAxis indirect;
    // The records the parameter file read last calls spectra when not all are ("domain=
    // frequency:1-3,7"): 1-based first and last record of each run.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> savedSpectrumRuns;
    // Gives every record the kind the parameter file read last says it has.
    void applySavedDomains();

    std::uint32_t length_2D() const { return static_cast<std::uint32_t>(FID.size()); }
    // Appends a record of AL zero points (DW 0, time domain).
    void add();
    // Removes record k; later records move down.
    void deleteRecord(std::uint32_t k);
    // Removes every record, last first.
    void clear();
    // Exchanges the sample data of two records; their other fields stay.
    void swap(std::uint32_t i, std::uint32_t j);
    void reverse();

    // Transforms (transforms.cpp): 0, or -1 for an index out of range.
    int horizontalFFT();
    int horizontalFFT(std::uint32_t k);
    int longitudinalFFT();
    int longitudinalFFT(std::uint32_t k);

    // Own files (data_files.cpp). Throw FileError and ConversionError.
    void SaveToFile(const std::string& fn) const;
    // The same files and the parameter file (.sm2p) of these lines, each ended by CR LF; all are
    // replaced together or, on a failure, none is.
    void SaveToFile(const std::string& fn,
                    const std::optional<std::vector<std::string>>& parameterLines) const;
    void Readsm2pFile(const std::string& fn);
    void Readsm2dFile(const std::string& fn, ProgressIndicator& progress);
    void Readsm2dFile(const std::string& fn);

    // Foreign files (foreign_import.cpp). Throw FileError and ConversionError.
    void ReadAvanceParFile(const std::string& fn);
    void ReadAvanceDataFile(const std::string& fn, ProgressIndicator& progress);
    void ReadAvanceDataFile(const std::string& fn);
    void ReadVnmrFile(const std::string& fn);
    void ReadVnmrDataFile(const std::string& fn);

    std::vector<TFID> FID;

    // Display and saving state.
    std::int32_t oldx = 0;
    std::uint16_t lMargin = 20, rMargin = 20, tMargin = 45, bMargin = 45;
    bool cursorOn = false;
    bool cursorWasOff = false;
    bool busy = false;
    std::uint32_t Fxini = 0;
    std::uint32_t Fxfin = 0;
    std::int32_t FxRange = 0;
    std::uint32_t xPointLeft = 0;
    std::uint32_t latestClickedXPosition = 0;
    std::uint32_t currentFID = 0;
    float FvOffset = 0;
    std::uint32_t pivot = 0;
    std::uint16_t cursorX = 0;
    bool autoscale = true;
    bool receiverScale = false;
    bool repeatScan = false;
    float plotScale = 1;
    float plotOffset = 0;
    bool plotReal = true, plotImag = true, plotAbs = true; // plotOption
    TplotMode plotMode = TplotMode::pmNormal;
    TsaveMode saveMode = TsaveMode::smBinary;
    bool saveReImSeparately = false;
    std::string fileName;
    // BYTORDA (0 little-endian, 1 big-endian) and DTYPA (0 int32, 2 float64) of the Bruker
    // parameter file read last; nothing when it did not give them. Any value a file gives is
    // kept as given, so that one the reader does not know is refused rather than read as absent.
    std::optional<int> brukerByteOrder;
    std::optional<int> brukerDataType;
    // Whether the parameter file read last gave the number of points and the dwell time. The
    // parameter readers keep the earlier values of keys a file leaves out; reading a whole set
    // afresh must not (see requirePointsAndDwell).
    bool pointsGiven = false;
    bool dwellGiven = false;
    // AQ_mod of that file: how its quadrature pairs were acquired (0 qf, 1 qsim, 2 qseq, 3 DQD);
    // nothing when it did not say.
    std::optional<int> brukerAcquisitionMode;
    // Its colours, pen widths and fonts.
    PlotStyle style;
    FpenStyle penStyle = FpenStyle::line;

private:
    std::uint32_t FAL;
    float FDW;
    float FSF1 = 0;
    float FAcqPhase = 0;
    std::int32_t FAxisFontSize = 0;
};

// Whole-set parameter reads, for an import or a load that starts the set afresh: each reads its
// file as the member reader does, but refuses one that does not give the number of points or
// the dwell time, naming the file and the key, since the member readers would leave the set
// with the values it had before (a fresh set's 0). A refusal, of these or of any value, leaves
// the set as it was.
void readOwnParameters(TFID_2D& set, const std::string& sm2p);
void readAvanceParameters(TFID_2D& set, const std::string& acqus);
void readVnmrParameters(TFID_2D& set, const std::string& procpar);

// The check the three share; the keys are named as the file spells them.
void requirePointsAndDwell(const TFID_2D& set, const std::string& fn, const std::string& pointsKey,
                           const std::string& dwellKey);

} // namespace znmr
