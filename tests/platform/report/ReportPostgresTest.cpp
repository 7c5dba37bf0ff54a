// Report datasets on a throwaway PostgreSQL server (skipped when the server programs are missing).
#include "ReportEngine.h"
#include "ReportError.h"

#include "Connection.h"
#include "PostgresServer.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::report;

// A query that starts with SELECT can still change data through a function it calls, so looking at
// the query text is not enough to keep a dataset read-only.
TEST(ReportPostgres, ADatasetCannotWriteThroughAFunction)
{
    test::PostgresServer server;
    if (!server.problem().isEmpty())
        GTEST_SKIP() << server.problem().toStdString();
    db::Connection c(server.connectionString());
    c.execScript(QStringLiteral(
        "CREATE TABLE xr_Sale (id integer PRIMARY KEY, Amount integer);"
        "INSERT INTO xr_Sale VALUES (1, 10), (2, 20);"
        "CREATE FUNCTION wipe() RETURNS integer LANGUAGE sql AS 'DELETE FROM xr_Sale; SELECT 0';"));

    ReportTemplate t;
    // This dataset is read on its own first, so the failure below can only come from the one added
    // after it.
    t.datasets.push_back({QStringLiteral("Sales"), QStringLiteral("SELECT id, Amount FROM xr_Sale")});
    EXPECT_EQ(readDatasets(c, t, {}).at(0).rows.size(), 2u);

    t.datasets.push_back({QStringLiteral("Wipe"), QStringLiteral("SELECT wipe() AS n")});
    EXPECT_THROW(readDatasets(c, t, {}), ReportError);
    // Both rows are still there, and depth 0 shows that the failed read left no transaction open
    // on the connection.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM xr_Sale")).toInt(), 2);
    EXPECT_EQ(c.transactionDepth(), 0);
    // The connection writes again afterwards.
    EXPECT_EQ(c.exec(QStringLiteral("UPDATE xr_Sale SET Amount = 1 WHERE id = 1")), 1);
}
