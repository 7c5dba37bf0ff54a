/*
 * Keeps notes as rows of plain numbers plus spans into one shared byte store, and exchanges them
 * with the notes file through a source and a sink that work in stream cells. Loading and decoding
 * fill a separate sink, which bounds each note as it arrives; replaceWith then checks the
 * identifiers and moves the result into the table, so a refused file leaves the old rows alone.
 * Edits go through put, which adds new text at the end of the store and counts the old bytes as
 * unused until compact rebuilds it.
 */
#include "NotesTable.h"

#include "AnsiCodePage.h"
#include "DbError.h"
#include "MemTableStream.h"
#include "NoteGeometry.h"

#include <QSet>

using namespace morvane::db;
using namespace Qt::StringLiterals;

namespace {

enum class Kind { Text, Integer, Boolean };

// The default covers the bounds, colour, font size and identifier. A new text or Boolean field
// needs its own case here, or put would store it as an integer.
Kind kindOf(NoteField field)
{
    switch (field) {
    case nfCaption:
    case nfNoteText:
    case nfFntName:
        return Kind::Text;
    case nfStayOnTop:
    case nfFontBold:
    case nfFontItalic:
    case nfFontUnderline:
    case nfVisible:
        return Kind::Boolean;
    default:
        return Kind::Integer;
    }
}

// The slot of a text field among a note's texts.
int slotOf(NoteField field)
{
    // Everything but the caption and the note text lands in slot 2, so callers check kindOf first
    // and pass text fields only.
    return field == nfCaption ? 0 : field == nfNoteText ? 1 : 2;
}

void setNull(TNote &note, NoteField field, bool null)
{
    // One bit per field: the font size is field 12, so its bit is 4096. The stored number or span
    // is not touched here.
    if (null)
        note.nulls |= 1u << field;
    else
        note.nulls &= ~(1u << field);
}

QByteArrayView spanOf(const QByteArray &texts, TNote::Span span)
{
    return QByteArrayView(texts).sliced(span.at, span.size);
}

// The notes as the stream's cells, in field order.
class NotesSource final : public MemStreamSource
{
public:
    // Both arguments are held by reference, so a source must not outlive them; encode and save
    // keep it on the stack for a single write.
    NotesSource(const std::vector<TNote> &notes, const QByteArray &texts) : m_notes(notes), m_texts(texts) {}
    std::size_t rowCount() const override { return m_notes.size(); }
    bool textsInCodePage() const override { return true; }
    void row(std::size_t index, MemStreamCell *cells) override
    {
        const TNote &note = m_notes[index];
        for (int f = 0; f < nfFieldCount; ++f) {
            // A null field still hands over its stored number; this flag is what marks it as null.
            cells[f].present = !note.isNull(NoteField(f));
            cells[f].integer = note.numbers[std::size_t(f)];
        }
        cells[nfCaption].bytes = spanOf(m_texts, note.texts[0]);
        cells[nfNoteText].bytes = spanOf(m_texts, note.texts[1]);
        cells[nfFntName].bytes = spanOf(m_texts, note.texts[2]);
    }

private:
    const std::vector<TNote> &m_notes;
    const QByteArray &m_texts;
};

} // namespace

// Notes from the stream's cells. Their texts stay where the stream has them: the notes keep
// the stream's bytes as their store.
class NotesSink final : public MemStreamSink
{
public:
    explicit NotesSink(const TNoteBounds &bounds) : m_bounds(bounds) {}

    void expectRows(std::size_t count, const QByteArray &data) override
    {
        notes.reserve(count);
        // Offsets are measured from the caller's bytes even when the store becomes a copy below: a
        // text 40 bytes in lies at 40 in both.
        m_base = data.constData();
        texts = data;
        // Bytes only lent (QByteArray::fromRawData) are copied, as the notes outlive the loan.
        if (!texts.data_ptr().isMutable())
            texts = QByteArray(data.constData(), data.size());
    }
    void row(const MemStreamCell *cells) override
    {
        TNote &note = notes.emplace_back();
        quint32 nulls = 0;
        for (int f = 0; f < nfFieldCount; ++f) {
            const MemStreamCell &cell = cells[f];
            // A null field's number stays at the 0 it starts with, so a null identifier reads as 0
            // in the checks that follow.
            if (!cell.present)
                nulls |= 1u << f;
            else if (f != nfCaption && f != nfNoteText && f != nfFntName)
                note.numbers[std::size_t(f)] = int(cell.integer);
        }
        note.nulls = nulls;
        // The texts apart: the loop above stays free of calls.
        if (cells[nfCaption].present)
            note.texts[0] = spanIn(cells[nfCaption].bytes);
        if (cells[nfNoteText].present)
            note.texts[1] = spanIn(cells[nfNoteText].bytes);
        if (cells[nfFntName].present)
            note.texts[2] = spanIn(cells[nfFntName].bytes);
        // While the note is at hand. The file keeps the notes in the order they were made, so
        // their identifiers rise; only another order needs them checked one by one.
        TNotesTable::clampNote(note, m_bounds);
        // The previous identifier starts at 0, so the first must be positive: 4, 9, 12 keep the
        // flag, while 4, 9, 9 or a leading 0 clear it for good.
        rising = rising && note.numbers[nfID] > m_previousId;
        m_previousId = note.numbers[nfID];
        m_used += note.texts[0].size + note.texts[1].size + note.texts[2].size;
    }
    // The bytes of the store that are not texts of the notes.
    qsizetype unused() const { return texts.size() - m_used; }

    std::vector<TNote> notes;
    QByteArray texts;
    bool rising = true;

private:
    // The bytes must lie inside the data given to expectRows, so that call has to come before the
    // first row.
    TNote::Span spanIn(QByteArrayView bytes) const { return {bytes.data() - m_base, bytes.size()}; }

    const TNoteBounds &m_bounds;
    const char *m_base = nullptr; // the data the cells' bytes lie in
    int m_previousId = 0;
    qsizetype m_used = 0;
};

namespace {

// Built once, on first use, and shared by reading and writing, so that both follow one layout.
const std::vector<MemField> &fields()
{
    static const std::vector<MemField> fields = TNotesTable::noteFields();
    return fields;
}

} // namespace

// Cells are indexed by NoteField, so the order here must match the enumeration: FontSize stands at
// index 12 because nfFontSize is 12.
std::vector<MemField> TNotesTable::noteFields()
{
    using T = MemFieldType;
    return {{u"Caption"_s, T::String, 255}, {u"NoteText"_s, T::Memo},      {u"Left"_s, T::Integer},
            {u"Top"_s, T::Integer},         {u"Height"_s, T::Integer},     {u"Width"_s, T::Integer},
            {u"Color"_s, T::Integer},       {u"StayOnTop"_s, T::Boolean},  {u"FntName"_s, T::String, 100},
            {u"FontBold"_s, T::Boolean},    {u"FontItalic"_s, T::Boolean}, {u"FontUnderline"_s, T::Boolean},
            {u"FontSize"_s, T::Integer},    {u"visible"_s, T::Boolean},    {u"ID"_s, T::Integer}};
}

TNotesTable::TNotesTable(QObject *parent) : QObject(parent) {}

QByteArrayView TNotesTable::textOf(const TNote &note, NoteField field) const
{
    return spanOf(m_texts, note.texts[std::size_t(slotOf(field))]);
}

// A row out of range throws std::out_of_range from at. Text is converted from the code page on
// each call.
QVariant TNotesTable::value(int row, NoteField field) const
{
    const TNote &note = m_notes.at(std::size_t(row));
    if (note.isNull(field))
        return {};
    switch (kindOf(field)) {
    case Kind::Text:
        return fromAnsi(textOf(note, field));
    case Kind::Boolean:
        return note.numbers[field] != 0;
    case Kind::Integer:
        break;
    }
    return note.numbers[field];
}

void TNotesTable::put(TNote &note, NoteField field, const QVariant &value)
{
    const bool null = !value.isValid() || value.isNull();
    setNull(note, field, null);
    switch (kindOf(field)) {
    case Kind::Text: {
        TNote::Span &span = note.texts[std::size_t(slotOf(field))];
        // The old text stays in the store until the unused part outweighs the rest.
        m_unused += span.size;
        // A null text gets an empty span; only the null bit tells it from a text that is merely
        // empty.
        const QByteArray text = null ? QByteArray() : toAnsi(value.toString());
        span = {m_texts.size(), text.size()};
        m_texts += text;
        // Both limits must be passed: 4500 unused bytes of 10000 are left alone, as half is 5000,
        // while 5100 of 10100 start a rebuild.
        if (m_unused > 4096 && m_unused > m_texts.size() / 2)
            compact();
        break;
    }
    case Kind::Integer:
        note.numbers[field] = null ? 0 : value.toInt();
        break;
    case Kind::Boolean:
        note.numbers[field] = !null && value.toBool() ? 1 : 0;
        break;
    }
}

void TNotesTable::compact()
{
    QByteArray texts;
    texts.reserve(std::max<qsizetype>(m_texts.size() - m_unused, 0));
    for (TNote &note : m_notes)
        for (TNote::Span &span : note.texts) {
            // The new offset is the store's size before the text is added: texts of 5, 8 and 2
            // bytes land at 0, 5 and 13.
            const qsizetype at = texts.size();
            texts += spanOf(m_texts, span);
            span.at = at;
        }
    m_texts = std::move(texts);
    m_unused = 0;
}

// Searches from the first row on, so the cost grows with the number of notes.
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

// Fields beyond the end of a short row become null: a row of 3 cells sets the caption, text and
// left edge and leaves the other 12 null.
int TNotesTable::append(const Row &row)
{
    TNote note;
    for (int f = 0; f < nfFieldCount; ++f)
        put(note, NoteField(f), std::size_t(f) < row.size() ? row[std::size_t(f)] : QVariant());
    m_notes.push_back(std::move(note));
    emit changed();
    return rowCount() - 1;
}

void TNotesTable::setValue(int row, NoteField field, const QVariant &value)
{
    put(m_notes.at(std::size_t(row)), field, value);
    emit changed();
}

void TNotesTable::remove(int row)
{
    // Counted before the erase, while the spans can still be read. Later rows move up by one, so
    // row numbers held elsewhere shift, while identifiers do not.
    for (const TNote::Span &span : m_notes.at(std::size_t(row)).texts)
        m_unused += span.size;
    m_notes.erase(m_notes.begin() + row);
    emit changed();
}

void TNotesTable::clear()
{
    m_notes.clear();
    m_texts.clear();
    m_unused = 0;
    emit changed();
}

// A null position or size counts as 0 and comes back as a number, while a null font size stays
// null. The row must have its cells up to nfFontSize.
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

void TNotesTable::clampNote(TNote &note, const TNoteBounds &bounds)
{
    auto &n = note.numbers;
    // The bounds take width before height, the reverse of the field order.
    const QRect r = bounds.clamp(n[nfLeft], n[nfTop], n[nfWidth], n[nfHeight]);
    n[nfLeft] = r.left();
    n[nfTop] = r.top();
    n[nfWidth] = r.width();
    n[nfHeight] = r.height();
    // The four bounds now have values whatever the stream held, so their null bits go: fields 2 to
    // 5 make the mask 60.
    note.nulls &= ~(1u << nfLeft | 1u << nfTop | 1u << nfWidth | 1u << nfHeight);
    if (!note.isNull(nfFontSize))
        n[nfFontSize] = bounds.clampFontSize(n[nfFontSize]);
}

bool TNotesTable::load(const QString &fileName, const TNoteBounds &bounds, CutShort cutShort)
{
    NotesSink sink(bounds);
    const bool complete = loadMemStreamFromFile(fileName, fields(), sink, cutShort);
    return replaceWith(sink, fileName, complete);
}

bool TNotesTable::decode(const QByteArray &bytes, const TNoteBounds &bounds, CutShort cutShort)
{
    NotesSink sink(bounds);
    const bool complete = readMemStream(bytes, fields(), sink, cutShort);
    return replaceWith(sink, {}, complete);
}

bool TNotesTable::replaceWith(NotesSink &sink, const QString &fileName, bool complete)
{
    // Notes are found by their identifiers, so each must be there once; a null counts as 0.
    if (!sink.rising) {
        // Falling identifiers are allowed as long as they are positive and distinct: 5, 2, 9 pass,
        // 5, 2, 5 throw. The throw comes before the table's members are touched.
        QSet<int> ids;
        for (const TNote &note : sink.notes) {
            const int id = note.numbers[nfID];
            if (id <= 0 || ids.contains(id)) {
                const QString shown = note.isNull(nfID) ? QString() : QString::number(id);
                const QString where = fileName.isEmpty() ? QString() : u"\""_s + fileName + u"\": "_s;
                throw DbError(
                    where +
                    u"The data is incorrect: the note identifier %1 is missing or repeated"_s.arg(shown));
            }
            ids.insert(id);
        }
    }
    m_notes = std::move(sink.notes);
    m_texts = std::move(sink.texts);
    m_unused = sink.unused();
    emit changed();
    return complete;
}

QByteArray TNotesTable::encode() const
{
    // The source reads the live rows and writing alters none of them, so no changed signal
    // follows.
    NotesSource source(m_notes, m_texts);
    return writeMemStream(fields(), source);
}

void TNotesTable::save(const QString &fileName) const
{
    NotesSource source(m_notes, m_texts);
    saveMemStreamToFile(fields(), source, fileName);
}
