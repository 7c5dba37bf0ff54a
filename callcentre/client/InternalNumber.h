#pragma once

// Free of the call-centre binding: the phone rows of the program use it too.

#include <QString>

// 1 to 4 characters once blanks and control characters are trimmed: an internal number.
bool IsInternalNumber(const QString &number);
