#pragma once

#include <QVariant>

namespace morvane::db {

// What counts as a number besides the integer types and Money: filters, reports and exports
// draw the line at different places.
struct NumberOptions
{
    bool boolIsNumber = true;      // true and false are 1 and 0
    bool nonFiniteIsNumber = true; // infinity and NaN
    // Any other non-null value that converts to double (but text and dates), in place of Money
    // only: a Money counts when its conversion is registered.
    bool anyConvertible = false;
};

// Whether the variant holds a number (its type, not its text: "12" is no number).
bool isNumber(const QVariant &value, const NumberOptions &options = {});

} // namespace morvane::db
