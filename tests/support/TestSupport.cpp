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
    return QString::fromUtf8(MORVANE_BIN_DIR);
}

} // namespace morvane::test
