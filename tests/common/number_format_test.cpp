#include "common/number_format.h"

#include <gtest/gtest.h>

TEST(Smoke, General)
{
    EXPECT_EQ(orbela::formatGeneral(0.18L), "0.18");
}
