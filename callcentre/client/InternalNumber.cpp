/*
 * Moves two indexes inwards instead of copying the text; inner blanks count, and a blank text
 * leaves 0.
 */
#include "InternalNumber.h"

bool IsInternalNumber(const QString &number)
{
    qsizetype begin = 0, end = number.size();
    auto blank = [](QChar c) { return c.isSpace() || c.unicode() < 32; };
    while (begin < end && blank(number[begin]))
        ++begin;
    while (end > begin && blank(number[end - 1]))
        --end;
    return end - begin >= 1 && end - begin <= 4;
}
