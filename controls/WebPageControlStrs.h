#pragma once

// The page control's own message text.

#include <QString>

inline QString SPageIndexError()
{
    return QStringLiteral("%1 is an invalid PageIndex value.  PageIndex must be between 0 and %2");
}
