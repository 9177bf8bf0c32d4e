#pragma once

// The process elements that work record by record: cuts, zero fill, phase, baseline, scalar
// arithmetic, windows, extrapolation and the Laplace transforms. Setters only store their
// value; Process checks it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/fid.h"
#include "data/process_element.h"

namespace znmr {

enum class TZeroFillMode { zfPrepend, zfAppend };
// The sine bells take `width` as their phase offset in degrees rather than a width in Hz.
enum class TapodizationType { Gaussian, Lorenzian, Sinc, SineBell, SquaredSineBell };

// Drops the first `points` samples of every channel.
class TFIDCutHead : public TProcessElement {
public:
    TFIDCutHead() : TProcessElement(TProcessMode::cutHead) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::uint32_t points() const { return FPoints; }
    void setPoints(std::uint32_t p) { FPoints = p; }

private:
    std::uint32_t FPoints = 0;
};

// Drops the last `points` samples of every channel.
class TFIDCutTail : public TProcessElement {
public:
    TFIDCutTail() : TProcessElement(TProcessMode::cutTail) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::uint32_t points() const { return FPoints; }
    void setPoints(std::uint32_t p) { FPoints = p; }

private:
    std::uint32_t FPoints = 0;
};

// Zero-order phase: TFID::rotate by `angle` degrees.
class TFIDPhase0 : public TProcessElement {
public:
    TFIDPhase0() : TProcessElement(TProcessMode::phaseZero) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    double angle() const { return FAngle; }
    void setAngle(double ph) { FAngle = ph; }

private:
    double FAngle = 0;
};

// Adds `points` zero points at the end or, with zfPrepend, at the start.
class TFIDZeroFill : public TProcessElement {
public:
    TFIDZeroFill() : TProcessElement(TProcessMode::ZeroFill) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::uint32_t points() const { return FPoints; }
    void setPoints(std::uint32_t p) { FPoints = p; }

    TZeroFillMode zeroFillMode = TZeroFillMode::zfAppend;

private:
    std::uint32_t FPoints = 0;
};

// Sets the point about which first-order phase turns.
class TPivot : public TProcessElement {
public:
    TPivot() : TProcessElement(TProcessMode::Pivot) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::uint32_t point() const { return FPoint; }
    void setPoint(std::uint32_t p) { FPoint = p; }

private:
    std::uint32_t FPoint = 0;
};

// First-order phase: `angle` degrees across the record, zero at the record's pivot.
class TFIDPhase1 : public TProcessElement {
public:
    TFIDPhase1() : TProcessElement(TProcessMode::phaseFirst) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    double angle() const { return FAngle; }
    void setAngle(double ph) { FAngle = ph; }

private:
    double FAngle = 0;
};

// Subtracts the mean of the last `points` points from every point.
class TFIDdcOffsetCut : public TProcessElement {
public:
    TFIDdcOffsetCut() : TProcessElement(TProcessMode::DCOffsetCut) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::uint32_t points() const { return FPoints; }
    void setPoints(std::uint32_t p) { FPoints = p; }

private:
    std::uint32_t FPoints = 0;
};

// Subtracts the straight line through (x1, y1) and (x2, y2) from the points x1..x2.
class TFIDlinearBaselineCorrection : public TProcessElement {
public:
    TFIDlinearBaselineCorrection() : TProcessElement(TProcessMode::linearBaselineCorrection) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::int32_t x1() const { return Fx1; }
    float y1Re() const { return Fy1Re; }
    float y1Im() const { return Fy1Im; }
    std::int32_t x2() const { return Fx2; }
    float y2Re() const { return Fy2Re; }
    float y2Im() const { return Fy2Im; }
    void setInitialPoint(std::int32_t x, float yRe, float yIm);
    void setFinalPoint(std::int32_t x, float yRe, float yIm);

private:
    std::int32_t Fx1 = 0;
    std::int32_t Fx2 = 0;
    float Fy1Re = 0;
    float Fy1Im = 0;
    float Fy2Re = 0;
    float Fy2Im = 0;
};

// Damps the record by exp(-a k/AL), then transforms it with a scaled FFT.
class TFIDLT : public TProcessElement {
public:
    TFIDLT() : TProcessElement(TProcessMode::LT) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    float a() const { return FA; }
    void setA(float a) { FA = a; }

private:
    float FA = 0;
};

// The inverse of TFIDLT: an inverse FFT, then exp(+a k/AL).
class TFIDILT : public TProcessElement {
public:
    TFIDILT() : TProcessElement(TProcessMode::ILT) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    float a() const { return FA; }
    void setA(float a) { FA = a; }

private:
    float FA = 0;
};

// Lengthens the record by `addPoints` points holding the mean of its last `averagePoints`.
class TFIDExtrapolate : public TProcessElement {
public:
    TFIDExtrapolate() : TProcessElement(TProcessMode::extrapolate) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    std::uint32_t addPoints() const { return FAddPoints; }
    void setAddPoints(std::uint32_t p) { FAddPoints = p; }
    std::uint32_t averagePoints() const { return FAveragePoints; }
    void setAveragePoints(std::uint32_t p) { FAveragePoints = p; }

private:
    std::uint32_t FAddPoints = 0;
    std::uint32_t FAveragePoints = 0;
};

// Multiplies the record by a window whose spectral width is `width` Hz, or by a sine bell
// sin(offset + (pi - offset) t / tmax), squared for SquaredSineBell, that runs from the phase
// offset of `width` degrees (0 a pure sine bell, 90 a cosine bell) to 0 at the last point and
// needs no dwell time.
class TFIDApodization : public TProcessElement {
public:
    TFIDApodization() : TProcessElement(TProcessMode::apodization) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    float width() const { return FWidth; }
    void setWidth(float w) { FWidth = w; }
    TapodizationType apType() const { return FApType; }
    void setApType(TapodizationType ap) { FApType = ap; }

private:
    std::vector<double> window(std::uint32_t al, float dwell) const;
    bool isSineBell() const;
    // The failure message of a width or offset out of range.
    std::optional<std::string> invalidParameter() const;

    float FWidth = 0;
    TapodizationType FApType = TapodizationType::Gaussian;
};

class TFIDMultiplyScalar : public TProcessElement {
public:
    TFIDMultiplyScalar() : TProcessElement(TProcessMode::multiplyScalar) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    float scalar() const { return FScalar; }
    void setScalar(float a) { FScalar = a; }

private:
    float FScalar = 1;
};

class TFIDDivideScalar : public TProcessElement {
public:
    TFIDDivideScalar() : TProcessElement(TProcessMode::divideScalar) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    float scalar() const { return FScalar; }
    void setScalar(float a) { FScalar = a; }

private:
    float FScalar = 1;
};

} // namespace znmr
