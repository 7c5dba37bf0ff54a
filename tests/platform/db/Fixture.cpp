/*
 * Each openFresh() call gets a connection to its own file, because a process-wide counter numbers
 * the paths; freshDatabasePath() only builds the path and creates no file.
 */
#include "Fixture.h"

#include "TestSupport.h"

#include <QDir>

namespace morvane::db::test {

QString freshDatabasePath()
{
    static int counter = 0;
    return QDir(morvane::test::scratchDir()).filePath(QStringLiteral("fixture%1.db").arg(++counter));
}

std::unique_ptr<Connection> openFresh(Clock clock)
{
    return std::make_unique<Connection>(QStringLiteral("Provider=SQLite;Data Source=") + freshDatabasePath(),
                                        std::move(clock));
}

} // namespace morvane::db::test
