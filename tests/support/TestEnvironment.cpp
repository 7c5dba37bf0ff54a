#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A private home, config, runtime and temporary folder, so parallel tests never share the user's
// registry file or sockets; widgets on the offscreen platform.
void morvane::test::useTestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (!testing::GTEST_FLAG(list_tests)) {
        // The scratch folder lives under the real temporary folder; create it before TMPDIR moves.
        const QString home = morvane::test::scratchDir();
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
}
