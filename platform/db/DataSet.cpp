/*
 * Keeps a query's rows in memory behind a cursor and lets callers edit, filter and search them.
 * Rows stand in storage order, packed in the arena until one has to change; m_view lists the
 * storage indexes that pass the filter, and m_cursor is a position in m_view, not in storage.
 * open() loads the rows, binds fields to slots and builds the view. edit() and addRow() start a
 * change made in place, which post() keeps and cancel() undoes. Cursor moves and refilters post a
 * pending change first, and notify() passes events to the attached sources.
 */
#include "DataSet.h"

#include "Connection.h"
#include "DataSource.h"
#include "DbError.h"
#include "FilterExpression.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace morvane::db {

namespace {

// Clears an index member when the scope ends, also by an exception.
struct ResetOnExit
{
    // A reference to the dataset's own member, so the destructor resets that and not a copy.
    // activeIndex() takes -1 as "no row set here".
    int &index;
    ~ResetOnExit() { index = -1; }
};

} // namespace

DataSet::DataSet(QObject *parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // Sources may outlive the dataset, so their back pointers are cleared before it goes.
    for (DataSource *s : m_sources)
        s->m_dataSet = nullptr;
}

void DataSet::setParam(const QString &name, const QVariant &value)
{
    // Names are stored in lower case without the leading colon, so ":ID" and "id" are the same
    // parameter. param() must reduce names in the same way.
    QString key = name.toLower();
    if (key.startsWith(u':'))
        key.remove(0, 1);
    m_params.insert(key, value);
}

QVariant DataSet::param(const QString &name) const
{
    QString key = name.toLower();
    if (key.startsWith(u':'))
        key.remove(0, 1);
    return m_params.value(key);
}

Field &DataSet::addField(const QString &name, FieldType type, FieldKind kind)
{
    // Slots are handed out by bindFields() during open(), so a field added later would have no
    // place in the rows.
    if (isActive())
        throw DbError(QStringLiteral("Field %1 must be added before the dataset is opened").arg(name));
    if (findField(name))
        throw DbError(QStringLiteral("Field %1 already exists").arg(name));
    m_fields.push_back(std::make_unique<Field>(*this, name, type, kind));
    m_fields.back()->m_persistent = true;
    return *m_fields.back();
}

Field &DataSet::fieldAt(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("Field index %1 out of range").arg(index));
    return *m_fields[std::size_t(index)];
}

Field *DataSet::findField(const QString &name) const
{
    for (const auto &f : m_fields) {
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field &DataSet::field(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw DbError(QStringLiteral("Field %1 not found").arg(name));
    return *f;
}

std::vector<Field *> DataSet::fieldList(const QString &names) const
{
    std::vector<Field *> out;
    // Empty parts are skipped and names trimmed, so "a; b;" gives the fields a and b. A list
    // without any name throws below.
    for (const QString &name : names.split(u';', Qt::SkipEmptyParts))
        out.push_back(&field(name.trimmed()));
    if (out.empty())
        throw DbError(QStringLiteral("No field named"));
    return out;
}

void DataSet::bindFields(const std::vector<Column> &columns)
{
    // This check runs before m_fields is taken apart, so a missing column throws with the field
    // list still intact.
    for (const auto &f : m_fields) {
        if (!f->m_persistent || f->m_kind != FieldKind::Data)
            continue;
        const bool found = std::any_of(columns.begin(), columns.end(), [&](const Column &c) {
            return c.name.compare(f->m_name, Qt::CaseInsensitive) == 0;
        });
        if (!found)
            throw DbError(QStringLiteral("Field %1 not found in the query").arg(f->m_name));
    }
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QString name = columns[c].name;
        // m_fields now holds just the fields bound so far, so a repeated column gets a number: two
        // columns "name" become "name" and "name_1".
        for (int n = 1; findField(name); ++n)
            name = columns[c].name + u'_' + QString::number(n);
        std::unique_ptr<Field> f;
        // An earlier field of the same name is moved over, not rebuilt, so its properties and
        // pointers to it survive a reopen. Its type is filled in only if it was still unknown.
        for (auto &candidate : old) {
            if (candidate && candidate->m_kind == FieldKind::Data &&
                candidate->m_name.compare(name, Qt::CaseInsensitive) == 0) {
                f = std::move(candidate);
                break;
            }
        }
        if (!f) {
            f = std::make_unique<Field>(*this, name, columns[c].type, FieldKind::Data);
            // The sort keys beside a text column (see TextColumns.h) are no value to show.
            if (columns[c].type == FieldType::Blob && name.endsWith(u"SortKey", Qt::CaseInsensitive))
                f->setVisible(false);
        } else if (f->m_type == FieldType::Unknown)
            f->m_type = columns[c].type;
        f->m_slot = int(c);
        m_fields.push_back(std::move(f));
    }
    // Calculated fields take the slots behind the columns: with 3 columns and 2 calculated fields
    // they get 3 and 4, and m_slotCount becomes 5. Other kinds have no slot in the row and get -1.
    int slot = int(columns.size());
    for (auto &f : old) {
        if (!f || f->m_kind == FieldKind::Data)
            continue; // default fields of columns the query no longer returns go away
        f->m_slot = f->m_kind == FieldKind::Calculated ? slot++ : -1;
        m_fields.push_back(std::move(f));
    }
    m_slotCount = slot;
}

void DataSet::open()
{
    if (isActive())
        return;
    if (!m_connection)
        throw DbError(QStringLiteral("Dataset has no connection"));
    if (beforeOpen)
        beforeOpen(*this);
    // Rows go straight from the statement into the arena.
    struct Loader final : RowSink
    {
        DataSet &ds;
        std::vector<Column> columns_;
        explicit Loader(DataSet &d) : ds(d) {}
        std::size_t untyped = 0; // expression columns take the type of their first value
        void columns(const std::vector<Column> &columns) override
        {
            columns_ = columns;
            untyped = std::size_t(std::count_if(columns.begin(), columns.end(), [](const Column &c) {
                return c.type == FieldType::Unknown;
            }));
        }
        std::vector<RowReader::Cell> cells;
        void row(const RowReader &row) override
        {
            cells.resize(columns_.size());
            row.read(cells.data(), int(cells.size()));
            // A cell whose kind gives no type leaves its column waiting for a later row. Once
            // untyped reaches 0 the loop costs nothing more.
            for (std::size_t c = 0; untyped && c < columns_.size(); ++c) {
                if (columns_[c].type == FieldType::Unknown &&
                    (columns_[c].type = typeOfKind(cells[c].kind)) != FieldType::Unknown)
                    --untyped;
            }
            ds.m_packed.push_back(ds.m_arena.add(cells.data(), int(cells.size())));
        }
    } loader(*this);
    auto clearRows = [this] {
        m_arena.clear();
        m_packed.clear();
        m_rows.clear();
        m_ids.clear();
        m_view.clear();
    };
    try {
        m_connection->scan(m_sql, m_params, loader);
        for (Column &c : loader.columns_) {
            // No row gave this column a type, as with an empty result, so it falls back to text.
            if (c.type == FieldType::Unknown)
                c.type = FieldType::String;
        }
        m_arena.shrink();
        // Fields must have their slots before calculate() and rebuildView() below read or write
        // values through them.
        bindFields(loader.columns_);
        m_columnCount = int(loader.columns_.size());
        // Ids run on across opens, so a bookmark from an earlier load matches no new row: after 3
        // rows with ids 1 to 3, the next load starts at 4.
        m_firstId = m_nextId;
        m_nextId += m_packed.size();
        // The state changes before the handlers below run, so that they meet a dataset that counts
        // as open.
        m_state = DataSetState::Browse;
        m_modified = false;
        if (onCalcFields) {
            for (int i = 0; i < int(m_packed.size()); ++i)
                calculate(i);
        }
        rebuildView();
    } catch (...) {
        // A failure in the query, the binding or a handler drops all rows, so no half-loaded
        // dataset stays behind.
        clearRows();
        m_state = DataSetState::Inactive;
        throw;
    }
    m_cursor = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notify(Note::Reset);
    notify(Note::State);
    if (afterOpen)
        afterOpen(*this);
    scrolled();
}

void DataSet::close()
{
    if (!isActive())
        return;
    // A pending change is dropped here, not posted. The fields stay, and the next open() binds
    // them again by name.
    m_state = DataSetState::Inactive;
    m_arena.clear();
    m_packed.clear();
    m_rows.clear();
    m_ids.clear();
    m_view.clear();
    m_backup.clear();
    m_cursor = 0;
    m_bof = m_eof = true;
    m_modified = false;
    notify(Note::Reset);
    notify(Note::State);
}

void DataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // The key must be read before close() discards the rows. With no such field or a null key, the
    // cursor stays on the first row after reopening.
    const Field *key = findField(m_keyField);
    const QVariant value = key ? key->value() : QVariant();
    disableControls();
    // Declared after the disabling call, this guard also enables the controls again when open()
    // throws. Unless an outer caller has disabled them too, views get one Reset at the end, after
    // locate() has moved the cursor.
    struct Enable
    {
        DataSet *d;
        ~Enable() { d->enableControls(); }
    } enable{this};
    close();
    open();
    if (!value.isNull())
        locate(m_keyField, value);
}

int DataSet::activeIndex() const
{
    // The row a handler is working on goes before the cursor, so fields read in onCalcFields or
    // onFilterRecord refer to that row without a move. The calculated row goes first when both are
    // set.
    if (m_calcIndex >= 0)
        return m_calcIndex;
    if (m_readIndex >= 0)
        return m_readIndex;
    if (!isActive() || m_view.empty())
        return -1;
    return m_view[std::size_t(m_cursor)];
}

// A non-null packed pointer means the arena still holds the row. Such a row has only the query's
// columns, so a calculated slot reads as null.
QVariant DataSet::cell(int index, int slot) const
{
    if (const char *packed = m_packed[std::size_t(index)])
        return slot < m_columnCount ? RowArena::cell(packed, slot) : QVariant();
    return m_rows[std::size_t(index)][std::size_t(slot)];
}

// Once filled, m_rows runs parallel to m_packed, one entry for each row. Entries of rows that are
// still packed stay empty until materialize().
void DataSet::keepRows()
{
    if (m_rows.empty())
        m_rows.resize(m_packed.size());
}

Row &DataSet::rowAt(std::size_t index)
{
    keepRows();
    return m_rows[index];
}

// While m_ids is empty the id follows from the position: with m_firstId 10, index 2 has id 12.
quint64 DataSet::idOf(std::size_t index) const
{
    return m_ids.empty() ? m_firstId + index : m_ids[index];
}

void DataSet::keepIds()
{
    // Must run before a row is inserted or erased, because the ids derived from positions would
    // then shift to other rows.
    if (!m_ids.empty() || m_packed.empty())
        return;
    m_ids.resize(m_packed.size());
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        m_ids[i] = m_firstId + i;
}

// Copies a packed row into m_rows and clears its packed pointer, after which cell() reads only the
// copy. The row gets m_slotCount entries, so calculated fields have room too. A second call
// returns the row as it stands, edits included.
Row &DataSet::materialize(int index)
{
    Row &row = rowAt(std::size_t(index));
    if (const char *packed = m_packed[std::size_t(index)]) {
        row.resize(std::size_t(m_slotCount));
        for (int c = 0; c < m_columnCount; ++c)
            row[std::size_t(c)] = RowArena::cell(packed, c);
        m_packed[std::size_t(index)] = nullptr;
    }
    return row;
}

void DataSet::checkActive() const
{
    if (!isActive())
        throw DbError(QStringLiteral("Dataset is not open"));
}

void DataSet::checkWritable() const
{
    if (m_readOnly)
        throw DbError(QStringLiteral("Dataset is read-only"));
}

void DataSet::setState(DataSetState state)
{
    m_state = state;
    notify(Note::State);
}

void DataSet::calculate(int index)
{
    if (!onCalcFields)
        return;
    // The handler writes into the row, so it can't stay packed. With onCalcFields set, open()
    // therefore turns each row into values.
    Row &record = materialize(index);
    // Calculated values start as null on each run, so one the handler doesn't set can't linger
    // from an earlier run.
    for (const auto &f : m_fields) {
        if (f->m_kind == FieldKind::Calculated)
            record[std::size_t(f->m_slot)] = QVariant();
    }
    m_calcIndex = index;
    ResetOnExit reset{m_calcIndex};
    onCalcFields(*this);
}

bool DataSet::passesFilter(int index) const
{
    // The expression goes first, so onFilterRecord is asked only about rows that the expression
    // accepts.
    if (m_filter) {
        const bool ok = m_filter->evaluate([&](const QString &name) { return field(name).valueIn(index); },
                                           m_filterCaseInsensitive);
        if (!ok)
            return false;
    }
    if (onFilterRecord) {
        // The handler takes a non-const dataset, and m_readIndex has to point it at this row while
        // it runs.
        auto *self = const_cast<DataSet *>(this);
        self->m_readIndex = index;
        ResetOnExit reset{self->m_readIndex};
        return onFilterRecord(*self);
    }
    return true;
}

void DataSet::rebuildView()
{
    // Built aside and moved in at the end, so a handler or field lookup that throws leaves the
    // current view as it was.
    std::vector<int> view;
    if (!m_filtered || (!m_filter && !onFilterRecord)) {
        view.resize(m_packed.size());
        std::iota(view.begin(), view.end(), 0);
    } else {
        // Resolving the names up front reports an unknown field even when there are no rows to
        // test.
        if (m_filter) {
            for (const QString &name : m_filter->fieldNames())
                field(name);
        }
        view.reserve(m_packed.size());
        for (std::size_t i = 0; i < m_packed.size(); ++i) {
            if (passesFilter(int(i)))
                view.push_back(int(i));
        }
    }
    m_view = std::move(view);
}

void DataSet::scrolled()
{
    notify(Note::Scrolled, currentRow());
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::moveTo(int row)
{
    // The inner max() keeps the upper bound at 0 for an empty view, since std::clamp needs bounds
    // in order. A move to the current row sends no scroll event.
    row = std::clamp(row, 0, std::max(0, rowCount() - 1));
    if (row == m_cursor)
        return;
    m_cursor = row;
    scrolled();
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    moveTo(0);
    m_bof = true;
    m_eof = m_view.empty();
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    moveTo(rowCount() - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void DataSet::next()
{
    checkActive();
    checkBrowseMode();
    // Tested after the pending post, which can change the number of rows in view. On the last row
    // the cursor stays and only m_eof is set, so a loop on eof() still handles that row.
    if (m_cursor + 1 < rowCount()) {
        moveTo(m_cursor + 1);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_cursor > 0) {
        moveTo(m_cursor - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

int DataSet::recNo() const
{
    return m_view.empty() ? 0 : m_cursor + 1;
}

void DataSet::setRecNo(int recNo)
{
    checkActive();
    if (recNo < 1 || recNo > rowCount())
        throw DbError(QStringLiteral("Record number %1 out of range").arg(recNo));
    // Naming the current row returns before checkBrowseMode(), so a pending edit stays open.
    if (recNo - 1 == m_cursor)
        return;
    checkBrowseMode();
    moveTo(recNo - 1);
    m_bof = m_eof = false;
}

int DataSet::recordCount() const
{
    // The row being inserted is already in the view but isn't posted, so it is taken off.
    return rowCount() - (m_state == DataSetState::Insert ? 1 : 0);
}

void DataSet::checkBrowseMode()
{
    // post() can throw, for instance on an empty required field; the caller's move then doesn't
    // happen and the edit stays open.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

void DataSet::edit()
{
    checkActive();
    checkWritable();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_view.empty())
        return insert();
    if (beforeEdit)
        beforeEdit(*this);
    // This copies the row for cancel(). It is taken after beforeEdit, so a handler that throws
    // leaves the dataset in browse state.
    m_backup = materialize(activeIndex());
    m_modified = false;
    setState(DataSetState::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::addRow(bool atEnd)
{
    checkActive();
    checkWritable();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    // A new row needs a place in storage and one in the view. Appending, or an empty view, uses
    // both ends; inserting uses the current row's places. With view {1,3,4} and cursor 1, viewPos
    // is 1 and storage is 3.
    std::size_t storage = m_packed.size();
    std::size_t viewPos = m_view.size();
    if (!atEnd && !m_view.empty()) {
        viewPos = std::size_t(m_cursor);
        storage = std::size_t(m_view[viewPos]);
    }
    // Both lists must be filled while m_packed still has its old size, so that the three inserts
    // below keep them parallel.
    keepRows(); // the new row is kept as values
    keepIds();
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(storage), Row(std::size_t(m_slotCount)));
    m_packed.insert(m_packed.begin() + std::ptrdiff_t(storage), nullptr);
    m_ids.insert(m_ids.begin() + std::ptrdiff_t(storage), m_nextId++);
    // Rows at or behind the new one moved up by one: {1,3,4} becomes {1,4,5}, and inserting 3 at
    // position 1 gives {1,3,4,5}.
    for (int &v : m_view) {
        if (v >= int(storage))
            ++v;
    }
    m_view.insert(m_view.begin() + std::ptrdiff_t(viewPos), int(storage));
    m_cursor = int(viewPos);
    m_bof = m_eof = false;
    m_modified = false;
    m_state = DataSetState::Insert;
    // Calculated before the notices go out, so views that read the new row find its calculated
    // fields filled.
    calculate(int(storage));
    notify(Note::RowInserted, m_cursor);
    notify(Note::State);
    if (afterInsert)
        afterInsert(*this);
    scrolled();
}

void DataSet::append()
{
    addRow(true);
}
void DataSet::insert()
{
    addRow(false);
}

void DataSet::post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const int current = activeIndex();
    // Required data fields are checked before beforePost, and an empty string counts as missing. A
    // throw here or in that handler leaves the edit or insert open.
    for (const auto &f : m_fields) {
        if (f->m_kind != FieldKind::Data || !f->m_required)
            continue;
        const QVariant v = f->valueIn(current);
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            throw DbError(QStringLiteral("Field %1 must have a value").arg(f->displayLabel()));
    }
    if (beforePost)
        beforePost(*this);
    // The id is kept because rebuildView() can shift the row to another view position or drop it.
    const quint64 id = idOf(std::size_t(m_view[std::size_t(m_cursor)]));
    m_state = DataSetState::Browse;
    m_backup.clear();
    m_modified = false;
    calculate(activeIndex());
    notify(Note::State);
    if (m_filtered && (m_filter || onFilterRecord)) {
        rebuildView();
        const auto it =
            std::find_if(m_view.begin(), m_view.end(), [&](int r) { return idOf(std::size_t(r)) == id; });
        // If the row no longer passes the filter, the cursor keeps its position, limited to the
        // last row, and so lands on a neighbour.
        m_cursor = it != m_view.end() ? int(it - m_view.begin())
                                      : std::clamp(m_cursor, 0, std::max(0, rowCount() - 1));
        notify(Note::Reset);
    } else {
        notify(Note::RowChanged, m_cursor);
    }
    if (afterPost)
        afterPost(*this);
}

int DataSet::eraseCurrentRow()
{
    const int row = m_cursor;
    const int storage = m_view[std::size_t(row)];
    // Ids must be fixed before the erase; see keepIds().
    keepIds();
    if (!m_rows.empty())
        m_rows.erase(m_rows.begin() + storage);
    m_packed.erase(m_packed.begin() + storage);
    m_ids.erase(m_ids.begin() + storage);
    m_view.erase(m_view.begin() + row);
    // Rows behind the removed one moved down by one: view {1,3,4} at row 1 loses storage row 3,
    // leaving {1,4}, which becomes {1,3}. The cursor stays at 1, now on the following row, or
    // steps back if the last row went.
    for (int &v : m_view) {
        if (v > storage)
            --v;
    }
    m_cursor = std::clamp(row, 0, std::max(0, rowCount() - 1));
    m_eof = m_view.empty();
    return row;
}

void DataSet::cancel()
{
    if (m_state == DataSetState::Insert) {
        const int row = eraseCurrentRow();
        m_modified = false;
        m_state = DataSetState::Browse;
        notify(Note::RowRemoved, row);
        notify(Note::State);
        scrolled();
    } else if (m_state == DataSetState::Edit) {
        // The row was materialized by edit(), so putting the saved values back into m_rows is
        // enough; it stays unpacked.
        rowAt(std::size_t(activeIndex())) = std::move(m_backup);
        m_backup.clear();
        m_modified = false;
        m_state = DataSetState::Browse;
        notify(Note::RowChanged, m_cursor);
        notify(Note::State);
    }
}

void DataSet::remove()
{
    checkActive();
    // A row that was never posted is just dropped, without the delete handlers.
    if (m_state == DataSetState::Insert)
        return cancel();
    checkWritable();
    if (m_view.empty())
        throw DbError(QStringLiteral("Cannot delete from an empty dataset"));
    // The edit is undone first, so beforeDelete sees the row's values from before it. That handler
    // runs ahead of the erase and can stop it by throwing.
    if (m_state == DataSetState::Edit)
        cancel();
    if (beforeDelete)
        beforeDelete(*this);
    const int row = eraseCurrentRow();
    notify(Note::RowRemoved, row);
    if (afterDelete)
        afterDelete(*this);
    scrolled();
}

bool DataSet::matches(int index, const std::vector<Field *> &fields, const QVariantList &values,
                      LocateOptions options) const
{
    const Qt::CaseSensitivity cs =
        options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const QVariant fv = fields[k]->valueIn(index);
        const QVariant &v = values[qsizetype(k)];
        // Null matches only null; two nulls count as equal and the next field is compared.
        if (v.isNull() || fv.isNull()) {
            if (v.isNull() != fv.isNull())
                return false;
            continue;
        }
        // The field's type decides how to compare, not the value's: an integer field holding 5
        // matches the text "5", because both become doubles.
        switch (fields[k]->dataType()) {
        case FieldType::Integer:
        case FieldType::Float: {
            bool ok = false;
            const double wanted = v.toDouble(&ok);
            if (!ok || fv.toDouble() != wanted)
                return false;
            break;
        }
        case FieldType::Currency: {
            const std::optional<Money> stored = Money::tryFromVariant(fv), wanted = Money::tryFromVariant(v);
            if (!stored || !wanted || *stored != *wanted)
                return false;
            break;
        }
        // Text is read in the canonical date form, and both sides pass through wallClock() so that
        // they are compared on the same basis.
        case FieldType::DateTime: {
            const QDateTime wanted = v.typeId() == QMetaType::QString ? parseCanonicalDateTime(v.toString())
                                                                      : wallClock(v.toDateTime());
            if (wallClock(fv.toDateTime()) != wanted)
                return false;
            break;
        }
        // Only this branch honours the options: with PartialKey, "Smi" finds "Smith".
        default: {
            const QString a = fv.toString(), b = v.toString();
            if (options.testFlag(PartialKey) ? !a.startsWith(b, cs) : a.compare(b, cs) != 0)
                return false;
        }
        }
    }
    return true;
}

bool DataSet::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    checkActive();
    checkBrowseMode();
    const std::vector<Field *> list = fieldList(fields);
    // matches() indexes the values by field position, so the counts must agree.
    if (list.size() != std::size_t(values.size()))
        throw DbError(QStringLiteral("Locate: %1 fields but %2 values").arg(list.size()).arg(values.size()));
    // Searches in view order, so rows hidden by the filter are not found and the first match wins.
    for (std::size_t i = 0; i < m_view.size(); ++i) {
        if (matches(m_view[i], list, values, options)) {
            moveTo(int(i));
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

bool DataSet::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return locate(field, QVariantList{value}, options);
}

QVariant DataSet::lookup(const QString &keyFields, const QVariantList &values,
                         const QString &resultField) const
{
    if (!isActive())
        return {};
    const std::vector<Field *> list = fieldList(keyFields);
    if (list.size() != std::size_t(values.size()))
        throw DbError(QStringLiteral("Lookup: %1 fields but %2 values").arg(list.size()).arg(values.size()));
    // Resolved before the search, so an unknown result field throws even when no row matches.
    // Unlike locate(), this posts nothing and compares whole text with case.
    const Field &result = field(resultField);
    for (int r : m_view) {
        if (matches(r, list, values, {}))
            return result.valueIn(r);
    }
    return {};
}

void DataSet::setFilter(const QString &expression)
{
    // Parsed and checked before anything changes, so a bad expression leaves the old filter in
    // force. On a closed dataset the field names are checked later, by rebuildView() in open().
    std::unique_ptr<FilterExpression> parsed;
    if (!expression.trimmed().isEmpty()) {
        parsed = std::make_unique<FilterExpression>(expression);
        if (isActive()) {
            for (const QString &name : parsed->fieldNames())
                field(name);
        }
    }
    // A pending edit is posted under the old filter, before the new one replaces it.
    if (isActive() && m_filtered)
        checkBrowseMode();
    m_filter = std::move(parsed);
    m_filterText = expression;
    if (m_filtered)
        refilter();
}

void DataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (isActive())
        checkBrowseMode();
    // Set after the pending post, because post() itself looks at m_filtered.
    m_filtered = on;
    refilter();
}

void DataSet::setFilterCaseInsensitive(bool on)
{
    m_filterCaseInsensitive = on;
    if (m_filtered)
        refilter();
}

void DataSet::refilter()
{
    if (!isActive())
        return;
    // setFilterCaseInsensitive() arrives here without having posted. The cursor then returns to
    // the first row instead of following the current one.
    checkBrowseMode();
    rebuildView();
    m_cursor = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notify(Note::Reset);
    scrolled();
}

void DataSet::disableControls()
{
    ++m_disableCount;
}

void DataSet::enableControls()
{
    // Calls nest, so only the last matching one sends the Reset; a surplus call does nothing.
    if (m_disableCount > 0 && --m_disableCount == 0)
        notify(Note::Reset);
}

DataSet::Bookmark DataSet::bookmark() const
{
    // Ids start at 1, which leaves 0 free to mean "no row".
    return isActive() && !m_view.empty() ? idOf(std::size_t(m_view[std::size_t(m_cursor)])) : 0;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const
{
    return bookmark &&
           std::any_of(m_view.begin(), m_view.end(), [&](int r) { return idOf(std::size_t(r)) == bookmark; });
}

bool DataSet::gotoBookmark(Bookmark bookmark)
{
    checkActive();
    checkBrowseMode();
    // Only the view is searched, so the bookmark of a row the filter hides gives false and the
    // cursor stays.
    const auto it =
        std::find_if(m_view.begin(), m_view.end(), [&](int r) { return idOf(std::size_t(r)) == bookmark; });
    if (it == m_view.end())
        return false;
    moveTo(int(it - m_view.begin()));
    m_bof = m_eof = false;
    return true;
}

QVariant DataSet::valueAt(int row, int fieldIndex) const
{
    // A row out of range gives null, while a bad field index throws in fieldAt().
    if (row < 0 || row >= rowCount())
        return {};
    return fieldAt(fieldIndex).valueIn(m_view[std::size_t(row)]);
}

void DataSet::fieldChanged(Field &field)
{
    m_modified = true;
    // Calculated fields are brought up to date before the notices, so views redraw with matching
    // values.
    if (const int index = activeIndex(); index >= 0 && onCalcFields)
        calculate(index);
    notify(Note::FieldChanged, m_cursor, &field);
    notify(Note::RowChanged, m_cursor);
}

void DataSet::attach(DataSource *source)
{
    // Attaching a source twice must not double its signals.
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void DataSet::detach(DataSource *source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void DataSet::notify(Note note, int row, Field *field)
{
    // Events are dropped while disabled, not queued; the Reset from enableControls() stands in for
    // them.
    if (m_disableCount > 0)
        return;
    // Iterates over a copy, because a slot may attach or detach a source and so change m_sources
    // during the loop.
    const std::vector<DataSource *> sources = m_sources;
    for (DataSource *s : sources) {
        if (!s->m_enabled)
            continue;
        switch (note) {
        case Note::Reset:
            emit s->dataSetChanged();
            break;
        case Note::RowChanged:
            emit s->rowChanged(row);
            break;
        case Note::RowInserted:
            emit s->rowInserted(row);
            break;
        case Note::RowRemoved:
            emit s->rowRemoved(row);
            break;
        case Note::Scrolled:
            emit s->scrolled(row);
            break;
        case Note::State:
            emit s->stateChanged(m_state);
            break;
        case Note::FieldChanged:
            emit s->recordChanged(field);
            break;
        }
    }
}

} // namespace morvane::db
