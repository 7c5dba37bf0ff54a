#pragma once

#include <QString>
#include <QVariantList>

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

// Puts the companies or contacts of ids (memberField "Company_id" or "Contact_id") into a
// campaign through its members list, in one transaction: a refused row leaves none of them in it
// and the list as it was. Throws what the refusal threw.
void AddEventMembers(morvane::db::Connection &connection, morvane::db::DataSet &members,
                     const QString &memberField, const QVariantList &ids, const QVariant &eventId,
                     bool responded);
