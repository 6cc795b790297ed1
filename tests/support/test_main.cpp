// main() of the test executables that need no window.
#include "support/test_environment.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    orbela::test::prepareTestEnvironment();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    orbela::test::cleanupTestEnvironment();
    return result;
}
