/*
 * Holds the rules by which a column's value is read, converted and written. A read goes from value
 * through activeIndex to valueIn, which either asks the lookup dataset or takes the stored cell
 * through fromStorage; the typed accessors start from value. A write goes through setValue, which
 * checks the state, converts, stores and then notifies. The two directions treat bad data
 * differently: fromStorage returns what it cannot interpret as it is stored, while convert throws
 * DbError.
 */
#include "Field.h"

#include "DataSet.h"
#include "DbError.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <stdexcept>

namespace morvane::db {

namespace {

Q_LOGGING_CATEGORY(lcField, "morvane.db.field")

// A stored amount that cannot be read exactly, logged once per field name (cells are read on
// every paint).
void logUnreadableAmount(const QString &field, const std::exception &error)
{
    static QMutex mutex;
    // The set is shared by all threads and datasets, so equal field names in two datasets log once
    // between them.
    static QSet<QString> logged;
    const QMutexLocker lock(&mutex);
    if (!logged.contains(field)) {
        logged.insert(field);
        qCWarning(lcField).noquote() << "Amount of" << field << "shown as stored:" << error.what();
    }
}

// An amount typed the way the user's locale writes numbers ("1 234,5") or plainly ("1234.5").
Money moneyFromText(const QString &text)
{
    // Plain text is tried first, so what Money accepts as typed does not depend on the locale.
    // With German separators "1.234,5" is refused at first, then loses its dot, gets a dot for the
    // comma and is read as 1234.5.
    try {
        return Money::fromString(text);
    } catch (const std::invalid_argument &) {
        // Not plain: read it with the locale's separators.
        const QLocale locale;
        QString plain;
        for (const QChar c : text) {
            if (c == locale.groupSeparator().front() || c.isSpace())
                continue;
            plain += c == locale.decimalPoint().front() ? QChar(u'.') : c;
        }
        return Money::fromString(plain);
    }
}

} // namespace

Field::Field(DataSet &dataSet, const QString &name, FieldType type, FieldKind kind)
    : m_dataSet(dataSet), m_name(name), m_type(type), m_kind(kind)
{}

int Field::index() const
{
    for (int i = 0; i < m_dataSet.fieldCount(); ++i) {
        if (&m_dataSet.fieldAt(i) == this)
            return i;
    }
    return -1;
}

void Field::setLookup(DataSet *lookupDataSet, const QString &keyFields, const QString &lookupKeyFields,
                      const QString &resultField)
{
    m_lookupDataSet = lookupDataSet;
    m_keyFields = keyFields;
    m_lookupKeyFields = lookupKeyFields;
    m_lookupResultField = resultField;
}

QVariant Field::valueIn(int index) const
{
    if (m_kind == FieldKind::Lookup) {
        if (!m_lookupDataSet || !m_lookupDataSet->isActive())
            return {};
        // The keys come from the same storage row, through valueIn, so a key can itself be a
        // lookup or calculated field. One null key ends the search with null.
        QVariantList keys;
        for (Field *key : m_dataSet.fieldList(m_keyFields)) {
            keys << key->valueIn(index);
            if (keys.back().isNull())
                return {};
        }
        return m_lookupDataSet->lookup(m_lookupKeyFields, keys, m_lookupResultField);
    }
    if (m_slot < 0)
        return {};
    return fromStorage(m_dataSet.cell(index, m_slot));
}

QVariant Field::value() const
{
    const int index = m_dataSet.activeIndex();
    return index >= 0 ? valueIn(index) : QVariant();
}

QVariant Field::fromStorage(const QVariant &v) const
{
    // Dates arrive from SQLite as canonical text; they are read as date-times.
    if (m_type == FieldType::DateTime && v.typeId() == QMetaType::QString) {
        const QDateTime dt = parseCanonicalDateTime(v.toString());
        if (dt.isValid())
            return dt;
    }
    // Amounts arrive as REAL (SQLite), numeric text (PostgreSQL) or whole numbers.
    if (m_type == FieldType::Currency && !v.isNull()) {
        try {
            return v.typeId() == QMetaType::QString ? Money::fromString(v.toString()).toVariant()
                                                    : Money::fromVariant(v).toVariant();
        } catch (const std::exception &e) {
            // Stored with more decimals or beyond the range of an amount: shown as stored.
            logUnreadableAmount(m_name, e);
        }
    }
    return v;
}

QVariant Field::oldValue() const
{
    switch (m_dataSet.state()) {
    case DataSetState::Insert:
        return {};
    case DataSetState::Edit:
        if (m_slot < 0 || std::size_t(m_slot) >= m_dataSet.m_backup.size())
            return {};
        // m_backup holds raw stored values, so they need the same fromStorage step as a cell to be
        // comparable with value().
        return fromStorage(m_dataSet.m_backup[std::size_t(m_slot)]);
    default:
        return value();
    }
}

bool Field::isNull() const
{
    return value().isNull();
}

QVariant Field::convert(const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    auto bad = [&](const char *what) {
        return DbError(QStringLiteral("\"%1\" is not a valid %2 for field %3")
                           .arg(v.toString(), QLatin1String(what), displayLabel()));
    };
    const bool text = v.typeId() == QMetaType::QString;
    // Blank input means null for numbers, amounts, dates and blobs; text and memo fields keep it
    // as typed.
    if (text && v.toString().trimmed().isEmpty() && m_type != FieldType::String && m_type != FieldType::Memo)
        return {};
    switch (m_type) {
    case FieldType::Integer: {
        // The double 2.6 is rounded to 3, whereas the text "2.6" is refused below because
        // toLongLong takes no decimals.
        if (v.typeId() == QMetaType::Double)
            return QVariant(qlonglong(qRound64(v.toDouble())));
        bool ok = false;
        const qlonglong n = text ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok)
            throw bad("integer");
        return QVariant(n);
    }
    case FieldType::Float: {
        bool ok = false;
        double d = text ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        // The first try uses the C locale, so "1.5" works everywhere; "1,5" gets its second chance
        // where the user's locale has a decimal comma.
        if (!ok && text)
            d = QLocale().toDouble(v.toString().trimmed(), &ok);
        if (!ok)
            throw bad("number");
        return QVariant(d);
    }
    case FieldType::Currency:
        try {
            return text ? moneyFromText(v.toString().trimmed()).toVariant()
                        : Money::fromVariant(v).toVariant();
        } catch (const std::exception &) {
            throw bad("amount");
        }
    case FieldType::String:
    case FieldType::Memo: {
        const QString s =
            v.typeId() == QMetaType::QDateTime ? canonicalDateTime(v.toDateTime()) : v.toString();
        // size() counts UTF-16 units, so a character outside the basic plane uses up two.
        if (m_size > 0 && s.size() > m_size)
            throw DbError(QStringLiteral("The value is too long for field %1 (at most %2 characters)")
                              .arg(displayLabel())
                              .arg(m_size));
        return QVariant(s);
    }
    case FieldType::DateTime: {
        // A value of another type, a number for instance, leaves dt invalid and is refused like
        // unreadable text.
        QDateTime dt;
        if (v.typeId() == QMetaType::QDateTime)
            dt = wallClock(v.toDateTime());
        else if (v.typeId() == QMetaType::QDate)
            dt = wallClock(v.toDate());
        else if (text)
            dt = parseCanonicalDateTime(v.toString().trimmed());
        if (!dt.isValid())
            throw bad("date");
        return QVariant(dt);
    }
    case FieldType::Blob:
        return QVariant(text ? v.toString().toUtf8() : v.toByteArray());
    default:
        return v;
    }
}

void Field::setValue(const QVariant &v)
{
    DataSet &ds = m_dataSet;
    if (m_kind == FieldKind::Lookup)
        throw DbError(QStringLiteral("Lookup field %1 cannot be modified").arg(m_name));
    int index = -1;
    if (m_kind == FieldKind::Calculated) {
        if (ds.m_calcIndex < 0)
            throw DbError(QStringLiteral("Calculated field %1 can only be set while fields are calculated")
                              .arg(m_name));
        // m_calcIndex, not activeIndex, names the target row here, and the read-only flag is not
        // consulted.
        index = ds.m_calcIndex;
    } else {
        if (ds.m_state != DataSetState::Edit && ds.m_state != DataSetState::Insert)
            throw DbError(QStringLiteral("Dataset is not in edit or insert mode (field %1)").arg(m_name));
        if (m_readOnly)
            throw DbError(QStringLiteral("Field %1 cannot be modified").arg(displayLabel()));
        index = ds.activeIndex();
    }
    // Conversion comes before materialize, so a value that is refused leaves the record untouched.
    const QVariant converted = convert(v);
    ds.materialize(index)[std::size_t(m_slot)] = converted;
    // The notifications below are for edits of a record; a calculated value triggers neither.
    if (m_kind == FieldKind::Calculated)
        return;
    ds.fieldChanged(*this);
    // The new value is already stored, so the handler can read it and set other fields. Setting
    // this same field there calls the handler again from within itself.
    if (onChange)
        onChange(*this);
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    // Rounded to no decimals first, so that units() is a whole multiple of Scale and the division
    // drops nothing.
    if (isMoney(v))
        return v.value<Money>().rounded(0).units() / Money::Scale;
    return v.typeId() == QMetaType::Double ? qRound64(v.toDouble()) : v.toLongLong();
}

int Field::asInteger() const
{
    return int(asLargeInt());
}
double Field::asFloat() const
{
    return value().toDouble();
}
Money Field::asMoney() const
{
    try {
        return Money::fromVariant(value());
    } catch (const std::exception &) {
        throw DbError(
            QStringLiteral("\"%1\" is not a valid amount for field %2").arg(asString(), displayLabel()));
    }
}

bool Field::asBoolean() const
{
    // A nonzero number or the word "true" in any case: "1" and "TRUE" give true; "yes", "0" and
    // null give false.
    return value().toLongLong() != 0 || value().toString().compare(u"true", Qt::CaseInsensitive) == 0;
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDateTime)
        return canonicalDateTime(v.toDateTime());
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString)
        return parseCanonicalDateTime(v.toString());
    return wallClock(v.toDateTime());
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Text goes out as UTF-8, matching what convert stores for text put into a blob and what
    // asString decodes.
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

} // namespace morvane::db
