#include "sequence/listing.h"
#include <vector>
