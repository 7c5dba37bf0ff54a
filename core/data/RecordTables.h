#pragma once

// The tables the main program writes, their rights tables and the record section codes.
// Table names are spliced into SQL texts, so every such name is checked against these lists.

#include <QString>
#include <QStringList>

#include <optional>

// Record section code: the kind of a main record.
enum TRecordSection : int {
    rsNone = 0,
    rsCompany = 1,
    rsContact = 2,
    rsSale = 3,
    rsTask = 4,
    rsProduct = 5,
    rsInvoice = 6,
    rsMarketingEvent = 7,
    rsMailMessage = 8,
};

struct RecordSectionInfo
{
    TRecordSection section;
    QString table;
    QString rightsTable;
    QString responsibleField; // empty when the section names no responsible person
};

// The section's tables; nothing for codes outside 1 to 8.
std::optional<RecordSectionInfo> FindRecordSection(int section);

// One of the seven tables whose rows need the delete permission (any letter case).
bool IsMainRecordTable(const QString &table);

// Throws std::runtime_error (translated "msgTableNotWritable") unless the name is a table the
// writer may change; returns the name as passed.
const QString &CheckWritableTable(const QString &table);
// Throws unless the name is one of the rights tables or xr_admDefaultRight.
const QString &CheckRightsTable(const QString &table);
// Throws unless the text is a plain column name (letters, digits and '_', not starting with a digit).
const QString &CheckColumnName(const QString &name);

// Adds the detail tables a later subsystem writes through the generic writer (called at start-up).
void RegisterWritableTables(const QStringList &tables);
