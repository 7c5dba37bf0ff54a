#pragma once

// Contact dates are yearly events: a day of any year is marked when a date of the contact falls
// on its month and day. The index holds one caption per marked month and day.

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <vector>

struct TContactDateRow
{
    QDate date;
    QString typeName;
    QString description;
};

// Key month * 100 + day -> caption. Rows in date order; a caption lists the rows of its day, each
// after "; ", a row of another year than the one before it with its own date text.
using TContactDayIndex = std::map<int, QString>;
TContactDayIndex BuildContactDayIndex(const std::vector<TContactDateRow> &rows,
                                      const std::function<QString(QDate)> &dateText);

inline int ContactDayKey(QDate date)
{
    return date.month() * 100 + date.day();
}
