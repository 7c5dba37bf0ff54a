// One main for every widget test program: a QApplication on the offscreen platform in the
// private folders of the test environment.
#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    morvane::test::useTestEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
