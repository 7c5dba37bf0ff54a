#pragma once

#include <QString>

namespace morvane::db {

// LIKE-style matching of the whole text: a pattern character from `many` stands for any run,
// one from `one` for a single character; `escape` makes the next pattern character literal.
// Characters are compared as given (fold both sides for a case-insensitive match).
bool wildcardMatch(QStringView pattern, QStringView text, QStringView many, QStringView one,
                   QChar escape = {});

} // namespace morvane::db
