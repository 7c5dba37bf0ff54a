#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <ctime>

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

LocalZone::LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

LocalZone::~LocalZone()
{
    if (m_had)
        qputenv("TZ", m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

QString binDir()
{
    return QString::fromUtf8(MORVANE_BIN_DIR);
}

} // namespace morvane::test
