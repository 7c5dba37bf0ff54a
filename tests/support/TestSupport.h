#pragma once

#include <QString>

namespace morvane::test {

// A folder private to this test process, removed when the process ends.
QString scratchDir();

// The folder holding the built programs, libTeleveer.so and MorvaneCRM.mld.
QString binDir();

} // namespace morvane::test
