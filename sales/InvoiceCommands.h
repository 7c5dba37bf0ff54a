#pragma once

// What the invoices section works out without a window: the period presets, the list statement,
// the amount from the product lines and the copy of an invoice's lines.

#include "Money.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>

namespace morvane::db {
class Connection;
}

// From and To of a period preset (1 "Today" .. 12 "Next year"); nothing for 0 or another index.
std::optional<std::pair<QDate, QDate>> InvoicePeriodRange(int index, const QDate &today);
// The first preset whose range is exactly from .. to, else 0.
int InvoicePeriodIndex(const QDate &from, const QDate &to, const QDate &today);

// The list statement over base: the invoices of :StartDate .. :EndDate by payment or invoice
// date, with allOpen also every invoice whose state is not final; for a non-administrator only
// what he may read (bind :Contact_id to him).
QString InvoiceListStatement(const QString &base, bool byPaymentDate, bool allOpen, bool administrator);

// The exact sum of the invoice's lines with tax; nothing when a line has no currency. An invoice
// without lines sums to 0.
std::optional<morvane::db::Money> InvoiceLinesSum(morvane::db::Connection &connection, qint64 invoiceId);

// Copies every product line of source onto target; returns the number of lines.
int CopyInvoiceLines(morvane::db::Connection &connection, qint64 source, qint64 target);
