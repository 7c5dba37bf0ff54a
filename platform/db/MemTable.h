#pragma once

#include "Types.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace morvane::db {

// Field types of the in-memory table stream, numbered as the stream numbers them.
enum class MemFieldType : qint16 {
    String = 1,   // QString of at most `size` characters
    SmallInt = 2, // int, 16 bits
    Integer = 3,  // int
    Word = 4,     // int, 16 bits unsigned
    Boolean = 5,  // bool
    Float = 6,    // double
    AutoInc = 12, // int
    Blob = 13,    // QByteArray
    Memo = 14,    // QString, unbounded
    LargeInt = 21 // qint64
};

struct MemField
{
    QString name;
    MemFieldType type = MemFieldType::Integer;
    int size = 0; // a string's maximum length; ignored by the other types
    bool operator==(const MemField &) const = default;
};

// The value a cell holds when it holds a T that is not null, read in place without a call into
// QVariant; nullptr for a null, an empty cell or one of another type.
template <typename T> const T *heldValue(const QVariant &cell)
{
    const QVariant::Private &d = cell.data_ptr();
    return d.type() == QMetaType::fromType<T>() && !d.is_null ? &d.template get<T>() : nullptr;
}

// A table as the stream carries it: fields in order and rows of values in field order.
// A null value is an invalid QVariant.
struct MemTable
{
    std::vector<MemField> fields;
    std::vector<Row> rows;

    // The field's index by name without regard to letter case, -1 when absent.
    int indexOf(QStringView name) const;
    // A row of nulls, one per field.
    Row emptyRow() const { return Row(fields.size()); }
    bool operator==(const MemTable &) const = default;
};

} // namespace morvane::db
