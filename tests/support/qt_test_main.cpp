// main() of the window tests: the application object set up as the program sets it up.
#include "app/startup.h"
#include "support/test_environment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    orbela::test::prepareTestEnvironment();
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        orbela::ApplicationSetup setup;
        result = RUN_ALL_TESTS();
    }
    orbela::test::cleanupTestEnvironment();
    return result;
}
