#pragma once

#include <QByteArray>
#include <QString>

namespace morvane::test {

// A folder private to this test process, removed when the process ends.
QString scratchDir();

// The folder holding the built programs, libTeleveer.so and MorvaneCRM.mld.
QString binDir();

// Runs the scope in the given local time zone ("Europe/Berlin") and restores the previous one.
class LocalZone
{
public:
    explicit LocalZone(const char *zone);
    ~LocalZone();
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace morvane::test
