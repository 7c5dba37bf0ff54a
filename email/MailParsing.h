#pragma once

// What the receiving and sending runs read from a server's answers: the date and priority texts of
// a fetched message and the error text of a result code.

#include <QDateTime>
#include <QString>

// "Tue, 1 Mar 2005 10:20:30 +0300" gives 1 March 2005 10:20:30 as a wall-clock value (the zone is
// ignored). An empty or unreadable text gives now.
QDateTime ParseMailDate(const QString &text, const QDateTime &now);
// 1 high, 5 low, 3 normal.
int ParseMailPriority(const QString &text);

// The translated error texts of a connect or fetch result.
QString Pop3ConnectErrorText(int code);
QString Pop3FetchErrorText(int code);
QString SmtpErrorText(int code);
