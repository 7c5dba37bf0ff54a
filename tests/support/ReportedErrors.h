#pragma once

#include "Error.h"

#include <QStringList>

namespace morvane::test {

// Collects what reportError shows the user while it exists.
struct ReportedErrors
{
    QStringList texts;
    ReportedErrors()
    {
        setErrorReporter([this](const QString &text) { texts << text; });
    }
    ~ReportedErrors() { setErrorReporter({}); }
    ReportedErrors(const ReportedErrors &) = delete;
    ReportedErrors &operator=(const ReportedErrors &) = delete;
};

} // namespace morvane::test
