/*
 * One empty test, which passes once the test program builds and starts.
 */
#include <gtest/gtest.h>
TEST(AcquisitionPlaceholder, Builds) {}
