// One main for every test program: a QApplication on the offscreen platform and a private
// home, config and runtime folder, so parallel tests never share the user's registry file or sockets.
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const bool listing = testing::GTEST_FLAG(list_tests);
    QString home;
    if (!listing) {
        // The scratch folder lives under the real temporary folder; create it before TMPDIR moves.
        home = morvane::test::scratchDir();
        const QString runtime = home + QStringLiteral("/run");
        QDir().mkpath(home + QStringLiteral("/config"));
        QDir().mkpath(home + QStringLiteral("/tmp"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toLocal8Bit());
    }

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
