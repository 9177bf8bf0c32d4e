#include "sequence/listing.h"
#include "compiler/gates.h"
#include "acquisition/run_controller.h"
