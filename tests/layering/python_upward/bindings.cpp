// A front end beside the command line must not use it: this include is refused.
#include "cli/data_commands.h"
// What stands below the front ends is allowed.
#include "data/fid.h"
#include "simulator/spectrometer.h"
