#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/gates.h"

namespace znmr {

// One shaped pulse: the amplitude/phase points the pulser plays out one after another while
// the pulse runs, as they are loaded into the channel's shape memory.
class TShapedPulse {
public:
    // The name is kept in upper case, as the pulse program's identifiers are.
    TShapedPulse(std::string name, int channel, int order,
                 TKindOfShape koShape = TKindOfShape::shAmplitude);

    TKindOfShape KindOfShape() const { return FKindOfShape; }
    int Channel() const { return FChannel; }
    // The number of points. amp and phase are open to the compiler; should one of them be
    // shorter, its missing values count as 0 rather than being read out of range.
    int Count() const;
    const std::string& Name() const { return FName; }
    int Order() const { return FOrder; }

    // Appends a point. For an amplitude-only shape the caller passes phase 0, for a phase-only
    // shape amplitude 0.
    void Add(float ra, float rp);
    // Removes point k (nothing when k is out of range), or every point.
    void Delete(int k);
    void Delete();

    // Data lines: five points each, so the point count divided by 5, rounded up.
    int nOfLines() const;
    // The 26 hexadecimal digits of data line k split 10 / 8 / 8 with single blanks:
    // "OOOOOOOOOO UUUUUUUU LLLLLLLL" (operand, upper, lower), ready to follow "{index} = 24 ".
    // The digits are "0" and points 5k+4 down to 5k, five digits each; points past the end of
    // the shape (and every point of a line past the last) are zero.
    std::string genBin(int k) const;
    // Data line k as the line's fields hold it: the 104-bit number of its five points, point
    // 5k lowest, split into the operand (the top 40 bits) and the output word (the low 64).
    struct DataFields {
        std::uint64_t operand = 0;
        std::uint64_t word = 0;
    };
    DataFields dataFields(int k) const;
    // The 20-bit word of point i: bits 0..9 amplitude, 10..19 phase; 0 when i is out of range.
    std::uint32_t pointWord(int i) const;

    std::vector<float> amp, phase;
    int address = 0;     // first point's address in the channel's shape memory
    int updateCount = 1; // counts per point of the last pulse that used it

private:
    friend class TShapedPulseArray; // renumbers the orders when a shape is deleted
    TKindOfShape FKindOfShape;
    int FChannel;
    std::string FName;
    int FOrder;
};

// The shaped pulses a pulse program declares, for all channels.
class TShapedPulseArray {
public:
    explicit TShapedPulseArray(int nChannels);

    int count() const { return static_cast<int>(Shape.size()); }
    // The number of shapes of a channel (1-based).
    int NOfLists(int channel) const;
    // Reads one declaration as the compiler collected it, e.g. "S1=(CH1;0,100,200,100,0,-50)"
    // (upper case already; blanks may be present and are dropped), and appends the shape.
    // 0 on success; -1 with msg on failure, and the table is left as it was.
    int Add(const std::string& s, TKindOfShape kos);
    // By name (exact comparison, names are upper case); -1 when absent.
    int index(const std::string& name) const;
    // By channel and order; -1 when absent.
    int index(int channel, int order) const;
    // Removes shape k (nothing when out of range). The later shapes of its channel move up: their
    // order and address are renumbered so that the channel's orders stay 0, 1, ... and its shape
    // memory stays packed; placeholder gates holding the old orders must follow.
    void deleteShape(int k);
    void clear() { Shape.clear(); }

    std::vector<TShapedPulse> Shape;
    std::string msg; // why the last Add failed; empty after one that succeeded

private:
    int FNOfChannels;
};

} // namespace znmr
