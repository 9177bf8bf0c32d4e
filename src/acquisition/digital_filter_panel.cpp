/*
 * Keeps the filter's cutoff, the trackbar, the label and the coefficient text in step. A new
 * cutoff goes through useCutoff into FCutoff and the filter, then showFilter refreshes what is
 * displayed. Moving the trackbar leads back into both, and that cycle ends when moveTrackbar finds
 * the position unchanged.
 */
#include "acquisition/digital_filter_panel.h"

namespace znmr::acquisition {

DigitalFilterPanel::DigitalFilterPanel() {
    FFilter.setBitLength(link::TDigitalFilter::defaultBitLength);
}

bool DigitalFilterPanel::setAutomaticCutoff() {
    if (FManual || !FDw)
        return false;
    const auto c = link::automaticCutoff(*FDw);
    if (!c)
        return false;
    useCutoff(*c);
    showFilter();
    return true;
}

void DigitalFilterPanel::showFilter() {
    // Must come before the texts are built: if the position changes, trackbarChanged replaces
    // FCutoff with the cutoff of that trackbar step, and the label has to show the final value.
    moveTrackbar(link::trackbarPositionFor(FCutoff));
    FLabel = link::cutoffLabel(FCutoff);
    FCoefficientText = FFilter.HexCoeffArray();
}

void DigitalFilterPanel::moveTrackbar(int position) {
    position = position < link::trackbarMin
                   ? link::trackbarMin
                   : (position > link::trackbarMax ? link::trackbarMax : position);
    if (position == FTrackbar)
        return;
    FTrackbar = position;
    trackbarChanged();
}

void DigitalFilterPanel::trackbarChanged() {
    useCutoff(link::cutoffForTrackbar(FTrackbar));
    showFilter();
}

void DigitalFilterPanel::useCutoff(double cutoff) {
    // Trackbar cutoffs are at least 0.005 and automatic ones at least 0.55 / FLT_MAX / 4, above
    // the smallest single: the filter takes every one.
    FCutoff = cutoff;
    FFilter.setCutOff(static_cast<float>(cutoff));
}

bool DigitalFilterPanel::setCutOff(double cutoff) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(cutoff > 0 && cutoff <= link::TDigitalFilter::maxCutOff))
        return false;
    useCutoff(cutoff);
    showFilter();
    return true;
}

void DigitalFilterPanel::chooseOn() {
    FFilter.setTaps(link::TDigitalFilter::defaultTaps);
    setAutomaticCutoff();
}

void DigitalFilterPanel::chooseOff() {
    FFilter.setTaps(0);
}

void DigitalFilterPanel::chooseAutomatic() {
    FManual = false;
    setAutomaticCutoff();
}

void DigitalFilterPanel::chooseManual() {
    FManual = true;
}

} // namespace znmr::acquisition
