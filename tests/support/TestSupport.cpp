#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace morvane::test {

namespace {
QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/morvane-test-XXXXXX"));
    return dir;
}
} // namespace

QString scratchDir()
{
    return scratch().path();
}

QString binDir()
{
    const QByteArray fromEnv = qgetenv("MORVANE_BIN_DIR");
    return fromEnv.isEmpty() ? QString() : QString::fromLocal8Bit(fromEnv);
}

} // namespace morvane::test
