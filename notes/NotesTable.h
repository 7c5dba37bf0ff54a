#pragma once

#include "MemTable.h"
#include "MemTableStream.h"

class TNoteBounds;

#include <QObject>

// The fields of a note, in the order the notes file keeps them.
enum NoteField {
    nfCaption,
    nfNoteText,
    nfLeft,
    nfTop,
    nfHeight,
    nfWidth,
    nfColor,
    nfStayOnTop,
    nfFntName,
    nfFontBold,
    nfFontItalic,
    nfFontUnderline,
    nfFontSize,
    nfVisible,
    nfID,
    nfFieldCount
};

// The notes in memory, one row per note in the order they were created. Changing a row does not
// write the file; the owner saves after each change.
class TNotesTable : public QObject
{
    Q_OBJECT
public:
    static std::vector<morvane::db::MemField> noteFields();
    // Brings the note's bounds and font size within what the desktop can show.
    static void clampRow(morvane::db::Row &row, const TNoteBounds &bounds);

    explicit TNotesTable(QObject *parent = nullptr);

    const morvane::db::MemTable &table() const { return m_table; }
    int rowCount() const { return int(m_table.rows.size()); }
    QVariant value(int row, NoteField field) const { return m_table.rows.at(row).at(field); }
    int id(int row) const { return value(row, nfID).toInt(); }
    int locate(int id) const; // the row of the note, -1 when there is none
    int highestId() const;    // 0 without notes

    int append(morvane::db::Row row); // returns its row
    void setValue(int row, NoteField field, const QVariant &value);
    void remove(int row);
    void clear();

    // Replaces the rows with the file's, bounded to the desktop; a damaged file, or one whose
    // identifiers are missing or repeated, throws DbError and changes nothing. With complete rows
    // asked for, a file cut short loads them and returns false.
    bool load(const QString &fileName, const TNoteBounds &bounds,
              morvane::db::CutShort cutShort = morvane::db::CutShort::Refuse);
    void save(const QString &fileName) const; // throws DbError

signals:
    void changed();

private:
    morvane::db::MemTable m_table;
};
