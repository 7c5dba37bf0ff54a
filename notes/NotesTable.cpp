#include "NotesTable.h"

#include "DbError.h"
#include "MemTableStream.h"
#include "NoteGeometry.h"

#include <QSet>

using namespace morvane::db;
using namespace Qt::StringLiterals;

std::vector<MemField> TNotesTable::noteFields()
{
    using T = MemFieldType;
    return {{u"Caption"_s, T::String, 255}, {u"NoteText"_s, T::Memo},      {u"Left"_s, T::Integer},
            {u"Top"_s, T::Integer},         {u"Height"_s, T::Integer},     {u"Width"_s, T::Integer},
            {u"Color"_s, T::Integer},       {u"StayOnTop"_s, T::Boolean},  {u"FntName"_s, T::String, 100},
            {u"FontBold"_s, T::Boolean},    {u"FontItalic"_s, T::Boolean}, {u"FontUnderline"_s, T::Boolean},
            {u"FontSize"_s, T::Integer},    {u"visible"_s, T::Boolean},    {u"ID"_s, T::Integer}};
}

TNotesTable::TNotesTable(QObject *parent) : QObject(parent), m_table{noteFields(), {}} {}

int TNotesTable::locate(int id) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (this->id(row) == id)
            return row;
    return -1;
}

int TNotesTable::highestId() const
{
    int highest = 0;
    for (int row = 0; row < rowCount(); ++row)
        highest = qMax(highest, id(row));
    return highest;
}

int TNotesTable::append(Row row)
{
    row.resize(nfFieldCount);
    m_table.rows.push_back(std::move(row));
    emit changed();
    return rowCount() - 1;
}

void TNotesTable::setValue(int row, NoteField field, const QVariant &value)
{
    m_table.rows.at(row).at(field) = value;
    emit changed();
}

void TNotesTable::remove(int row)
{
    m_table.rows.erase(m_table.rows.begin() + row);
    emit changed();
}

void TNotesTable::clear()
{
    m_table.rows.clear();
    emit changed();
}

void TNotesTable::clampRow(Row &row, const TNoteBounds &bounds)
{
    const QRect r =
        bounds.clamp(row[nfLeft].toInt(), row[nfTop].toInt(), row[nfWidth].toInt(), row[nfHeight].toInt());
    row[nfLeft] = r.left();
    row[nfTop] = r.top();
    row[nfWidth] = r.width();
    row[nfHeight] = r.height();
    if (!row[nfFontSize].isNull())
        row[nfFontSize] = bounds.clampFontSize(row[nfFontSize].toInt());
}

bool TNotesTable::load(const QString &fileName, const TNoteBounds &bounds, CutShort cutShort)
{
    MemTable loaded{noteFields(), {}};
    const bool complete = loadMemTableFromFile(fileName, loaded, cutShort);
    // Notes are found by their identifiers, so each must be there once.
    QSet<int> ids;
    for (const Row &row : loaded.rows) {
        const int id = row[nfID].isNull() ? 0 : row[nfID].toInt();
        if (id <= 0 || ids.contains(id))
            throw DbError(
                u"\"%1\": The data is incorrect: the note identifier %2 is missing or repeated"_s.arg(
                    fileName, row[nfID].toString()));
        ids.insert(id);
    }
    for (Row &row : loaded.rows)
        clampRow(row, bounds);
    m_table.rows = std::move(loaded.rows);
    emit changed();
    return complete;
}

void TNotesTable::save(const QString &fileName) const
{
    saveMemTableToFile(m_table, fileName);
}
