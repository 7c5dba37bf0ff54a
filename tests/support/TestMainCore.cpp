// The main of the test programs of the data side: a QCoreApplication, so nothing there can lean
// on widgets, in the private folders of the test environment.
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    morvane::test::useTestEnvironment();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
