#pragma once

// The models the "NMR" page and its tabs render and drive.

#include "acquisition/digital_filter_panel.h"
#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/usb_link.h"

namespace znmr::app {

// What the page shows and drives; all of it outlives the page.
struct NmrModels {
    acquisition::RunController& run;
    acquisition::VariablesPanel& variables;
    link::PulserLink& pulser;
    link::ReceiverLink& receiver;
    acquisition::DigitalFilterPanel& filter;
    link::UsbLink& usb;
};

} // namespace znmr::app
