#pragma once

// Removal of the group delay of a Bruker digital filter.

#include <optional>

#include "data/process_added.h"

namespace znmr {

// The group delay in points of a Bruker digital filter of firmware version DSPFVS (10 to 13)
// and decimation factor DECIM, from the published table; nothing for a pair the table does not
// hold (later firmware gives the delay itself, as GRPDLY).
std::optional<double> brukerGroupDelay(int dspfvs, double decim);

// Moves a time signal `points` earlier (0 <= points < AL; whole and fractional): the sample at
// time t + points DW comes to time t, and the last points, for which the record holds nothing,
// become 0. The magnitude channel follows.
void shiftEarlier(TFID& record, double points);

// grpdly[=POINTS]: shifts every record earlier in time by POINTS, or by the set's own delay
// (groupDelayPoints) when none is given, so that the spectrum after fft needs only small
// phases. The set's delay is 0 afterwards.
class TGroupDelay : public AddedElementOf<TGroupDelay> {
public:
    TGroupDelay() : AddedElementOf(TProcessMode::groupDelay) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TGroupDelay> fromRecipe(const std::string& arg);

    // The delay given in the step; nothing: the set's own.
    std::optional<double> points() const { return FPoints; }
    void setPoints(std::optional<double> p) { FPoints = p; }

private:
    // 0 when `points` can be removed from `fid`; otherwise the failure, set on the element.
    int refuse(const TFID& fid, double points);

    std::optional<double> FPoints;
    // The delay the last Process removed, for the caption.
    std::optional<double> FApplied;
};

} // namespace znmr
