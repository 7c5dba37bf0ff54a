#pragma once

#include "Field.h"
#include "RowArena.h"
#include "Types.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace morvane::db {

class Connection;
class DataSource;
class FilterExpression;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// In-memory client dataset: a query's rows with typed fields, a cursor, edit states,
// events, locate, filters and bookmarks. Posting changes only the rows in memory; the
// BeforePost/BeforeDelete handlers write to the database.
class DataSet : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(DataSet &)>;
    using Bookmark = quint64;

    enum LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // The query the dataset opens.
    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }
    void setSql(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    const Params &params() const { return m_params; }
    void clearParams() { m_params.clear(); }

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    // Refuses edit, insert and delete.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }
    // Key field Refresh() uses to find the current row again (default "id").
    void setKeyField(const QString &name) { m_keyField = name; }

    // Fields. Fields added before Open keep their properties across Close/Open; a data field
    // that the query does not return makes Open fail. Other columns get default fields.
    Field &addField(const QString &name, FieldType type, FieldKind kind = FieldKind::Data);
    int fieldCount() const { return int(m_fields.size()); }
    Field &fieldAt(int index) const;
    Field &field(const QString &name) const; // throws DbError when absent
    Field *findField(const QString &name) const;

    void open();
    void close();
    void setActive(bool on) { on ? open() : close(); }
    bool isActive() const { return m_state != DataSetState::Inactive; }
    // Reopens the query and returns to the row with the same key.
    void refresh();
    DataSetState state() const { return m_state; }
    bool modified() const { return m_modified; }

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const; // 1-based position of the current row; 0 when empty
    void setRecNo(int recNo);
    int recordCount() const; // posted rows that pass the filter

    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove(); // Delete
    // Posts a pending edit or insert.
    void checkBrowseMode();

    // Moves to the first row whose fields ("a;b") equal the values; false (and no move) if none.
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &field, const QVariant &value, LocateOptions options = {});
    // resultField of the first row whose keyFields equal the values, without moving; null if none.
    QVariant lookup(const QString &keyFields, const QVariantList &values, const QString &resultField) const;

    // Filter: "Field = value", <>, <, >, <=, >=, AND, OR, NOT, parentheses, LIKE with * or %,
    // IS [NOT] NULL; values 'text', numbers, #m/d/yyyy#. Applies while filtered() is on,
    // together with onFilterRecord. Throws DbError for a malformed expression.
    void setFilter(const QString &expression);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);

    // While disabled (counted), views get no notifications; enabling resends everything.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    Bookmark bookmark() const; // 0 when there is no current row
    bool bookmarkValid(Bookmark bookmark) const;
    bool gotoBookmark(Bookmark bookmark);

    // Rows as views see them (0-based, the row being inserted included).
    int rowCount() const { return int(m_view.size()); }
    int currentRow() const { return m_view.empty() ? -1 : m_cursor; }
    QVariant valueAt(int row, int fieldIndex) const;

    // Events. A handler cancels the operation silently by throwing Abort; any exception
    // leaves the dataset as it was before the operation and reaches the caller.
    Handler beforeOpen, afterOpen;
    Handler beforeInsert, afterInsert; // afterInsert: defaults of a new row
    Handler beforeEdit, afterEdit;
    Handler beforePost, afterPost;
    Handler beforeDelete, afterDelete;
    Handler afterScroll;
    Handler onCalcFields; // sets the calculated fields of the current record
    std::function<bool(DataSet &)> onFilterRecord;

private:
    friend class Field;
    friend class DataSource;

    enum class Note { Reset, RowChanged, RowInserted, RowRemoved, Scrolled, State, FieldChanged };
    void notify(Note note, int row = -1, Field *field = nullptr);
    void attach(DataSource *source);
    void detach(DataSource *source);

    int activeIndex() const; // storage row that field values refer to; -1 when none
    QVariant cell(int index, int slot) const;
    Row &materialize(int index);
    void keepRows();
    Row &rowAt(std::size_t index);
    void keepIds();
    quint64 idOf(std::size_t index) const;
    void checkActive() const;
    void checkWritable() const;
    void setState(DataSetState state);
    void bindFields(const std::vector<Column> &columns);
    void calculate(int index);
    void rebuildView();
    bool passesFilter(int index) const;
    bool matches(int index, const std::vector<Field *> &fields, const QVariantList &values,
                 LocateOptions options) const;
    std::vector<Field *> fieldList(const QString &names) const;
    void moveTo(int row);
    void scrolled();
    void fieldChanged(Field &field);
    void addRow(bool atEnd);
    int eraseCurrentRow(); // the view row it was at
    void refilter();

    Connection *m_connection = nullptr;
    QString m_sql;
    Params m_params;
    qint64 m_tag = 0;
    bool m_readOnly = false;
    QString m_keyField = QStringLiteral("id");

    std::vector<std::unique_ptr<Field>> m_fields;
    int m_slotCount = 0;
    // Rows in storage order: packed as read (m_packed) until a row is edited or calculated,
    // then as values (m_rows: data fields by column, then calculated fields). m_rows stays empty
    // until a row is kept as values, and m_ids until a row is added or removed: until then a
    // row's bookmark is m_firstId plus its index.
    RowArena m_arena;
    std::vector<const char *> m_packed;
    std::vector<Row> m_rows;
    std::vector<quint64> m_ids; // bookmark of each row
    quint64 m_firstId = 1;
    int m_columnCount = 0;
    std::vector<int> m_view; // record indexes that pass the filter, in order
    quint64 m_nextId = 1;
    int m_cursor = 0;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;
    Row m_backup;         // the row before Edit
    int m_calcIndex = -1; // row whose calculated fields are being set
    int m_readIndex = -1; // row a filter handler is looking at

    QString m_filterText;
    std::unique_ptr<FilterExpression> m_filter;
    bool m_filtered = false;
    bool m_filterCaseInsensitive = false;

    int m_disableCount = 0;
    std::vector<DataSource *> m_sources;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataSet::LocateOptions)

} // namespace morvane::db
