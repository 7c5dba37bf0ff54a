#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace morvane::db {

// The 8-bit code page of the suite's files (Windows-1251, the Russian ANSI code page).
// A character the code page lacks is written as '?', as the system's own conversion does.
QByteArray toAnsi(QStringView text);
// Writes the bytes to out, which has room for text.size() bytes; returns how many were written.
qsizetype toAnsi(QStringView text, char *out);
QString fromAnsi(QByteArrayView bytes);

} // namespace morvane::db
