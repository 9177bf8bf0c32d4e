#pragma once

// The operations that need a whole data set: reshaping it (flatten, transpose, average over
// the array, appending zero records) and combining it point by point with a saved data set.

#include <cstdint>
#include <optional>
#include <string>

#include "data/fid.h"
#include "data/process_element.h"

namespace znmr {

// What the file-arithmetic kinds share: the saved data set they combine with, named by its
// parameter file (.sm2p, read for the points per record) and its data file (.sm2d).
class TFIDFileArithmetic : public TProcessElement {
public:
    using TProcessElement::Process;

    const std::string& parFilename() const { return FParFilename; }
    const std::string& datFilename() const { return FDatFilename; }
    void setParFilename(const std::string& fn) { FParFilename = fn; }
    void setDatFilename(const std::string& fn) { FDatFilename = fn; }

protected:
    explicit TFIDFileArithmetic(TProcessMode mode) : TProcessElement(mode) {}

    // Clears error, checks the files against the set and reads the saved set. After a failure
    // it has set error and errorMessage and returns nothing; the set is never changed here.
    std::optional<TFID_2D> readOperand(const TFID_2D& set);

private:
    std::string FParFilename;
    std::string FDatFilename;
};

// The kinds that scale the saved set by a weight first.
class TFIDWeightedFileArithmetic : public TFIDFileArithmetic {
public:
    float weight() const { return FWeight; }
    void setWeight(float w) { FWeight = w; }

protected:
    TFIDWeightedFileArithmetic(TProcessMode mode, float w) : TFIDFileArithmetic(mode), FWeight(w) {}
    std::string weightText() const;

private:
    float FWeight;
};

// Appends the weighted points of each saved record to the end of the matching record.
class TFIDJoinFID : public TFIDWeightedFileArithmetic {
public:
    TFIDJoinFID() : TFIDJoinFID(1) {}
    explicit TFIDJoinFID(float w) : TFIDWeightedFileArithmetic(TProcessMode::JoinFID, w) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// x := x + weight * y.
class TFIDAddFID : public TFIDWeightedFileArithmetic {
public:
    TFIDAddFID() : TFIDAddFID(1) {}
    explicit TFIDAddFID(float w) : TFIDWeightedFileArithmetic(TProcessMode::AddFID, w) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// x := x - weight * y.
class TFIDSubtractFID : public TFIDWeightedFileArithmetic {
public:
    TFIDSubtractFID() : TFIDSubtractFID(1) {}
    explicit TFIDSubtractFID(float w) : TFIDWeightedFileArithmetic(TProcessMode::subtractFID, w) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// Complex product x * y, in single precision operands.
class TFIDMultiplyFID : public TFIDFileArithmetic {
public:
    TFIDMultiplyFID() : TFIDFileArithmetic(TProcessMode::multiplyFID) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// Complex quotient x / y, in single precision operands; refused when y has a zero point.
class TFIDDivideFID : public TFIDFileArithmetic {
public:
    TFIDDivideFID() : TFIDFileArithmetic(TProcessMode::divideFID) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// Every record becomes one point: its mean.
class TFlatten : public TProcessElement {
public:
    TFlatten() : TProcessElement(TProcessMode::Flatten) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// Exchanges records and points: record j, point k becomes old record k, point j.
class TTranspose : public TProcessElement {
public:
    TTranspose() : TProcessElement(TProcessMode::Transpose) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// The array reduced to one record: the mean of all records, point by point.
class TaverageOverT1 : public TProcessElement {
public:
    TaverageOverT1() : TProcessElement(TProcessMode::averageOverT1) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// Appends `points` records of zeros to the array (the "2D Zero-fill" command); not listed among
// the process operations, so it is no process element.
class TFIDLongitudinalZeroFill {
public:
    // 1, with error set and no message, when the set would grow beyond 65536 records.
    int Process(TFID_2D& set);

    bool error = false;
    std::string errorMessage;
    std::uint32_t points = 0;
};

} // namespace znmr
