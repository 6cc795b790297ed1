#include <gtest/gtest.h>
TEST(Smoke, Data) { }
