#pragma once

#include <optional>
#include <string>

#include "link/digital_filter.h"
#include "link/receiver_settings.h"

namespace znmr::acquisition {

// The "Digital Filter" tab without its controls: the filter, the On/Off and Automatic/Manual
// choices, the trackbar, the label and the coefficient text ("RCVR Com." page). Each operation
// does what the control's handler does, including the trackbar's change handler running when
// code moves it.
class DigitalFilterPanel {
public:
    DigitalFilterPanel();

    const link::TDigitalFilter& filter() const { return FFilter; }
    // The window's cutoff c; the filter has it rounded to single.
    double cutoff() const { return FCutoff; }
    bool on() const { return FFilter.Taps() != 0; }
    bool manual() const { return FManual; }
    bool trackbarEnabled() const { return FManual; }
    int trackbarPosition() const { return FTrackbar; }
    const std::string& label() const { return FLabel; }
    const std::string& coefficientText() const { return FCoefficientText; }

    // The compiled program's DW variable in microseconds; nullopt while no program is compiled.
    void setCompiledDw(std::optional<float> dw) { FDw = dw; }

    // Only with a compiled program with a positive DW and in automatic mode; returns whether
    // it ran.
    bool setAutomaticCutoff();
    void showFilter();
    // The operator drags the trackbar (or code moves it): kept within 5 .. 500; the change
    // handler runs when the position changes.
    void moveTrackbar(int position);
    // An experiment file's normalised cutoff: the cutoff, then showFilter. Refuses (returns
    // false, changes nothing) a cutoff that TDigitalFilter::setCutOff refuses.
    bool setCutOff(double cutoff);

    void chooseOn();        // dfOnRadioButtonClick
    void chooseOff();       // dfOffRadioButtonClick
    void chooseAutomatic(); // dFilterRadioButton1Click
    void chooseManual();    // dFilterRadioButton2Click

private:
    void trackbarChanged();
    void useCutoff(double cutoff);

    link::TDigitalFilter FFilter;
    double FCutoff = link::TDigitalFilter::defaultCutOff;
    bool FManual = false;
    int FTrackbar = link::trackbarMax;
    std::optional<float> FDw;
    std::string FLabel;
    std::string FCoefficientText;
};

} // namespace znmr::acquisition
