#pragma once

#include "Connection.h"

#include <QString>

#include <memory>

namespace morvane::db::test {

// A new SQLite database file with the fixture schema, in the test's scratch folder.
QString freshDatabasePath();
std::unique_ptr<Connection> openFresh(Clock clock = {});

} // namespace morvane::db::test
