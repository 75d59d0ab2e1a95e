/*
 * Checks that a newly built diagram holds no objects.
 */
#include <gtest/gtest.h>
#include "need/diagram/diagram.h"
TEST(Diagram, builds) { diagram::TDiagram d; EXPECT_EQ(d.ObjectCount(), 0); }
