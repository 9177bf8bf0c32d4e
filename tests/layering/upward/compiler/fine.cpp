#include "common/text_file.h"
#include "gtest/gtest.h"
