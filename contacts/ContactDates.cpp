/*
 * Folds the rows in one pass, remembering for each month and day the year last written to its
 * caption.
 */
#include "ContactDates.h"

using namespace Qt::StringLiterals;

TContactDayIndex BuildContactDayIndex(const std::vector<TContactDateRow> &rows,
                                      const std::function<QString(QDate)> &dateText)
{
    TContactDayIndex index;
    std::map<int, int> lastYear;
    for (const TContactDateRow &row : rows) {
        // An invalid date has month and day 0 and would land under key 0.
        if (!row.date.isValid())
            continue;
        const int key = ContactDayKey(row.date);
        QString &caption = index[key];
        QString part;
        if (caption.isEmpty()) {
            part = dateText(row.date) + u": "_s;
        } else {
            part = u" "_s;
            // Rows of 1990, 1990 and 2001 on one day read date, type, type, date, type.
            if (lastYear[key] != row.date.year())
                part += dateText(row.date) + u": "_s;
        }
        part += row.typeName;
        if (!row.description.isEmpty())
            part += u" ("_s + row.description + u')';
        caption += part + u"; "_s;
        lastYear[key] = row.date.year();
    }
    return index;
}
