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

namespace {

// Cells the notes file loads hold ints, which are read and compared in place.
int intOf(const QVariant &cell)
{
    const int *held = heldValue<int>(cell);
    return held ? *held : cell.toInt();
}

void putInt(QVariant &cell, int value)
{
    const int *held = heldValue<int>(cell);
    if (!held || *held != value)
        cell = value;
}

} // namespace

void TNotesTable::clampRow(Row &row, const TNoteBounds &bounds)
{
    const QRect r =
        bounds.clamp(intOf(row[nfLeft]), intOf(row[nfTop]), intOf(row[nfWidth]), intOf(row[nfHeight]));
    putInt(row[nfLeft], r.left());
    putInt(row[nfTop], r.top());
    putInt(row[nfWidth], r.width());
    putInt(row[nfHeight], r.height());
    QVariant &size = row[nfFontSize];
    if (const int *points = heldValue<int>(size))
        putInt(size, bounds.clampFontSize(*points));
    else if (!size.isNull())
        size = bounds.clampFontSize(size.toInt());
}

bool TNotesTable::load(const QString &fileName, const TNoteBounds &bounds, CutShort cutShort)
{
    MemTable loaded{noteFields(), {}};
    const bool complete = loadMemTableFromFile(fileName, loaded, cutShort);
    // Notes are found by their identifiers, so each must be there once; a null reads as 0. The
    // file keeps the notes in the order they were made, so their identifiers rise, and only
    // another order needs the set.
    int previous = 0;
    bool rising = true;
    for (const Row &row : loaded.rows) {
        const int id = intOf(row[nfID]);
        rising = rising && id > previous;
        previous = id;
    }
    if (!rising) {
        QSet<int> ids;
        for (const Row &row : loaded.rows) {
            const int id = intOf(row[nfID]);
            if (id <= 0 || ids.contains(id))
                throw DbError(
                    u"\"%1\": The data is incorrect: the note identifier %2 is missing or repeated"_s.arg(
                        fileName, row[nfID].toString()));
            ids.insert(id);
        }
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
