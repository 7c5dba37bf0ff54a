#pragma once

#include "MemTable.h"
#include "MemTableStream.h"

class TNoteBounds;
class NotesSink;

#include <QObject>

#include <array>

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

// One note as the notes file keeps it: where its texts lie in its table's text store, the
// integer and Boolean fields by field (Booleans as 0 or 1), and a bit for each field whose value
// is null.
struct TNote
{
    struct Span
    {
        qsizetype at = 0, size = 0;
    };
    std::array<Span, 3> texts; // caption, note text, font name
    std::array<int, nfFieldCount> numbers{};
    quint32 nulls = (1u << nfFieldCount) - 1;
    bool isNull(NoteField field) const { return nulls & (1u << field); }
};

// The notes in memory, one row per note in the order they were created. Changing a row does not
// write the file; the owner saves after each change. The values are kept as their own types and
// go to and from the file without a QVariant. The texts are kept as the file keeps them, 8-bit
// in the ANSI code page, and all of them in one store, so that loading thousands of notes
// neither converts nor allocates a string for each; a character the code page lacks is a '?'
// from the moment it is set, as it would be after the next load.
class TNotesTable : public QObject
{
    Q_OBJECT
public:
    static std::vector<morvane::db::MemField> noteFields();
    // Brings the note's bounds and font size within what the desktop can show.
    static void clampRow(morvane::db::Row &row, const TNoteBounds &bounds);
    static void clampNote(TNote &note, const TNoteBounds &bounds);

    explicit TNotesTable(QObject *parent = nullptr);

    const std::vector<TNote> &notes() const { return m_notes; }
    int rowCount() const { return int(m_notes.size()); }
    // Null as an invalid QVariant; texts as QString, integers as int, Booleans as bool.
    QVariant value(int row, NoteField field) const;
    int id(int row) const { return m_notes.at(std::size_t(row)).numbers[nfID]; }
    int locate(int id) const; // the row of the note, -1 when there is none
    int highestId() const;    // 0 without notes

    int append(const morvane::db::Row &row); // returns its row
    // An invalid or null value makes the field null; another is converted to the field's type.
    void setValue(int row, NoteField field, const QVariant &value);
    void remove(int row);
    void clear();

    // Replaces the rows with the file's, bounded to the desktop; a damaged file, or one whose
    // identifiers are missing or repeated, throws DbError and changes nothing. With complete rows
    // asked for, a file cut short loads them and returns false.
    bool load(const QString &fileName, const TNoteBounds &bounds,
              morvane::db::CutShort cutShort = morvane::db::CutShort::Refuse);
    void save(const QString &fileName) const; // throws DbError
    // The file's bytes for the notes, and the notes of such bytes (the rules of load).
    QByteArray encode() const;
    bool decode(const QByteArray &bytes, const TNoteBounds &bounds,
                morvane::db::CutShort cutShort = morvane::db::CutShort::Refuse);

signals:
    void changed();

private:
    bool replaceWith(NotesSink &sink, const QString &fileName, bool complete);
    void put(TNote &note, NoteField field, const QVariant &value);
    QByteArrayView textOf(const TNote &note, NoteField field) const;
    void compact(); // drops the texts that no note refers to

    std::vector<TNote> m_notes;
    QByteArray m_texts;     // the texts of the notes, back to back
    qsizetype m_unused = 0; // bytes of m_texts that no note refers to any more
};
