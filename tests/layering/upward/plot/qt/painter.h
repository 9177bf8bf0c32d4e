#pragma once

#include "plot/canvas.h"
#include "simulator/pulser_executor.h"
