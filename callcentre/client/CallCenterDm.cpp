/*
 * Stores the phone numbers of contacts and companies and finds their owners by number or name.
 * Phone kind 0 is contacts and 1 is companies; the kind picks the table and column names, so both
 * share one path. Saving goes through WritePhoneRow(), which edits the owner's phone dataset,
 * whose beforePost handler derives OptimizedPhone and writes the record. The searches build a
 * condition, add the current user's read rights where they apply, and pass SQL and parameters to
 * matches().
 */
#include "CallCenterDm.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "Field.h"
#include "InternalNumber.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;
using namespace list_types;

// Starts as null and is not set by the constructor. The dial tab reads subjects and table names
// through it, so it has to be set before a tab loads them.
TdmCallCenter *dmCallCenter = nullptr;

// Keeps the ASCII digits and drops the rest: "+7 (900) 12-34" becomes "79001234". A text without
// digits gives an empty string, which WritePhoneRow() refuses to store.
QString NormalisePhone(const QString &phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

namespace {

// A typed text inside a LIKE pattern matches itself: its wildcards and the escape are escaped.
QString likeText(const QString &text)
{
    // "50%_a" becomes "50\%\_a". The result fits only a LIKE that names the backslash in its
    // ESCAPE clause, as the patterns below do.
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// Restores the status bar also when a step fails.
struct StatusReset
{
    TdmCallCenter &module;
    ~StatusReset()
    {
        if (module.SetStatusText)
            module.SetStatusText(QString());
        if (module.SetStatusProgress)
            module.SetStatusProgress(0, 0);
    }
};

} // namespace

// The order of m_kinds gives the kind numbers their meaning, so the entries must not be swapped.
// The two datasets are built in the same order from these names.
TdmCallCenter::TdmCallCenter(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), m_connection(connection),
      m_modify(modify), m_kinds{
                            {{u"xr_Contact"_s, u"xr_ContactPhone"_s, u"cdContactPhone"_s, u"Contact_id"_s},
                             {u"xr_Company"_s, u"xr_CompanyPhone"_s, u"cdCompanyPhone"_s, u"Company_id"_s}}}
{
    setObjectName(u"dmCallCenter"_s);
    const std::array<const char *, 2> deleteMessages = {"msgDeleteContactPhone", "msgDeleteCompanyPhone"};
    std::array<DataSet *, 2> lists{};
    for (size_t kind = 0; kind < 2; ++kind) {
        const PhoneKind &names = m_kinds[kind];
        lists[kind] = CreateList(
            this, kind == 0 ? "cdContactPhone" : "cdCompanyPhone",
            u"SELECT * FROM %1 WHERE %2 = :ContactID ORDER BY id"_s.arg(names.phoneTable, names.keyField),
            {{"Phone", Str, 255},
             {"PhoneType_id", Int},
             {"OptimizedPhone", Str, 255},
             {kind == 0 ? "Contact_id" : "Company_id", Int, 0, true}});
        WireWriter(*lists[kind], modify, names.phoneTable, QString::fromLatin1(deleteMessages[kind]));
        // Assigned after WireWriter(), so this handler is the one in force. It recomputes
        // OptimizedPhone from Phone at each post, so the two cannot drift apart whatever the
        // caller has put in the field. It holds modify by reference, so that object must outlive
        // the datasets.
        lists[kind]->beforePost = [&modify, table = names.phoneTable](DataSet &ds) {
            ds.field(u"OptimizedPhone"_s).setValue(NormalisePhone(ds.field(u"Phone"_s).asString()));
            modify.SaveRecordSql(table, ds);
        };
    }
    cdContactPhone = lists[0];
    cdCompanyPhone = lists[1];
    dsContactPhone = new morvane::db::DataSource(cdContactPhone, this);
    dsContactPhone->setObjectName(u"dsContactPhone"_s);
    dsCompanyPhone = new morvane::db::DataSource(cdCompanyPhone, this);
    dsCompanyPhone->setObjectName(u"dsCompanyPhone"_s);
}

void TdmCallCenter::OpenPhones(int kind, qint64 ownerId)
{
    DataSet *phones = PhoneDataSet(kind);
    // Bound controls would otherwise follow the closing and reopening. They are enabled again on
    // both ways out, since a failed open must not leave them frozen.
    phones->disableControls();
    try {
        phones->close();
        // The parameter is called ContactID in both lists, for a company's id too.
        phones->setParam(u"ContactID"_s, ownerId);
        OpenList(m_connection, *phones);
    } catch (...) {
        phones->enableControls();
        throw;
    }
    phones->enableControls();
}

qint64 TdmCallCenter::FindPhoneRow(int kind, qint64 ownerId, bool byOptimized, const QString &number)
{
    const PhoneKind &names = Kind(kind);
    // Matching by the ending finds a number stored with a prefix: "9001234" matches "79001234".
    // The other way round it does not match. Without byOptimized the phone must be equal as
    // written. Of several matches the lowest id wins, and -1 means none.
    const QString condition =
        byOptimized ? u"OptimizedPhone LIKE '%' || :Number ESCAPE '\\'"_s : u"Phone = :Number"_s;
    const QVariant id = m_connection.ADOConnection().scalar(
        u"SELECT id FROM %1 WHERE %2 = :Owner AND %3 ORDER BY id LIMIT 1"_s.arg(names.phoneTable,
                                                                                names.keyField, condition),
        {{u"Owner"_s, ownerId}, {u"Number"_s, byOptimized ? likeText(number) : number}});
    return id.isValid() && !id.isNull() ? id.toLongLong() : -1;
}

bool TdmCallCenter::PhoneTypeExists(qint64 id)
{
    return m_connection.ADOConnection()
               .scalar(u"SELECT COUNT(*) FROM xr_PhoneType WHERE id = :Id"_s, {{u"Id"_s, id}})
               .toLongLong() > 0;
}

// Updates the owner's row for this number or adds one, and returns its id, or -1 when there is
// nothing to store. The values are taken by copy because the type entry may be removed or changed
// on the way.
qint64 TdmCallCenter::WritePhoneRow(int kind, QVariantMap values, bool setTypeOfExisting, bool byOptimized)
{
    const PhoneKind &names = Kind(kind);
    const qint64 ownerId = values.value(names.keyField).toLongLong();
    const QString oldPhone = values.value(u"OldPhone"_s).toString();
    const QString phone = values.value(u"Phone"_s).toString();
    const QString optimized = values.value(u"OptimizedPhone"_s).toString();
    const QString key = byOptimized ? optimized : phone;
    // A phone without digits has an empty optimized form and is not stored either.
    if (key.isEmpty() || optimized.isEmpty())
        return -1;

    // With an old number the search goes by that one first: changing "111" to "222" finds the row
    // of "111" and rewrites it, rather than adding a second row.
    qint64 row = FindPhoneRow(kind, ownerId, byOptimized, oldPhone.isEmpty() ? key : oldPhone);
    // A number the owner had before that never became a row: the new number may have one.
    if (row == -1 && !oldPhone.isEmpty())
        row = FindPhoneRow(kind, ownerId, byOptimized, key);
    // A call's number that the owner already has, perhaps with a prefix, stays as it is.
    if (row != -1 && byOptimized)
        return row;

    // Opened only now, so a call that returns early leaves the dataset as it was.
    OpenPhones(kind, ownerId);
    DataSet &phones = *PhoneDataSet(kind);
    if (row == -1) {
        phones.append();
    } else {
        if (!phones.locate(u"id"_s, row)) {
            AskUser(msg(u"Can't find specified phone for updating"_s), mtError, {mbOK}, 0, mbOK);
            return row;
        }
        if (!setTypeOfExisting)
            values.remove(u"PhoneType_id"_s);
        phones.edit();
    }
    // A type id of zero or below means no type and is stored as null; null and empty values pass
    // through as they are.
    if (auto type = values.find(u"PhoneType_id"_s); type != values.end()) {
        const QVariant &value = type.value();
        if (value.isValid() && !value.isNull() && !value.toString().isEmpty() && value.toLongLong() <= 0)
            type.value() = QVariant();
    }
    try {
        // Keys without a field of that name are skipped, so a helper entry such as OldPhone can
        // travel in the same map.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (morvane::db::Field *field = phones.findField(it.key()))
                field->setValue(it.value());
        phones.post();
    } catch (...) {
        // Takes the dataset out of its insert or edit state, so that the failed row does not stay
        // pending.
        phones.cancel();
        throw;
    }
    return phones.field(u"id"_s).value().toLongLong();
}

// The lists go by position and the last two may be shorter. A number with no type given gets null,
// and since existing rows take the type as well, that clears the type they had. Empty numbers are
// passed over and the result is still true.
bool TdmCallCenter::SavePhones(int kind, qint64 ownerId, const QStringList &phones,
                               const QVariantList &phoneTypes, const QStringList &oldPhones)
{
    const PhoneKind &names = Kind(kind);
    for (qsizetype i = 0; i < phones.size(); ++i) {
        QVariantMap values{{names.keyField, ownerId},
                           {u"Phone"_s, phones[i]},
                           {u"PhoneType_id"_s, i < phoneTypes.size() ? phoneTypes[i] : QVariant()},
                           {u"OptimizedPhone"_s, NormalisePhone(phones[i])}};
        if (i < oldPhones.size())
            values.insert(u"OldPhone"_s, oldPhones[i]);
        WritePhoneRow(kind, values, true, false);
    }
    return true;
}

bool TdmCallCenter::OptimizeEntityPhones(int kind)
{
    // Declared first, so the status bar is cleared on return and also when a query or a save
    // throws.
    const StatusReset reset{*this};
    if (SetStatusText)
        SetStatusText(msg(kind == 0 ? u"Optimizing contacts phone numbers"_s
                                    : u"Optimizing companies phone numbers"_s));
    const morvane::db::ResultSet owners =
        m_connection.ADOConnection().query(u"SELECT * FROM %1 ORDER BY id"_s.arg(Kind(kind).ownerTable));
    // Contact rows have the columns Phone1 to Phone4, company rows Phone1 to Phone3, each with its
    // PhoneType column.
    const int columns = kind == 0 ? 4 : 3;
    bool result = true;
    for (size_t row = 0; row < owners.rows.size(); ++row) {
        if (SetStatusProgress)
            SetStatusProgress(static_cast<int>(owners.rows.size()), static_cast<int>(row + 1));
        QStringList phones;
        QVariantList types;
        for (int i = 1; i <= columns; ++i) {
            phones << owners.value(row, u"Phone%1"_s.arg(i)).toString();
            types << owners.value(row, u"PhoneType%1_id"_s.arg(i));
        }
        // SavePhones() stands before the &&, so it runs for the remaining owners even after one
        // has returned false.
        result = SavePhones(kind, owners.value(row, u"id"_s).toLongLong(), phones, types) && result;
    }
    return result;
}

bool TdmCallCenter::OptimizePhoneNumbers()
{
    // The companies are processed only if the contacts gave true.
    return OptimizeEntityPhones(0) && OptimizeEntityPhones(1);
}

std::vector<TdmCallCenter::Match> TdmCallCenter::matches(const QString &sql,
                                                         const morvane::db::Params &params)
{
    const morvane::db::ResultSet rows = m_connection.ADOConnection().query(sql, params);
    std::vector<Match> found;
    for (size_t row = 0; row < rows.rows.size(); ++row)
        found.push_back({rows.value(row, u"id"_s).toLongLong(), rows.value(row, u"Name"_s).toString()});
    return found;
}

std::vector<TdmCallCenter::Match> TdmCallCenter::FindCallers(int kind, const QString &number)
{
    const PhoneKind &names = Kind(kind);
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return {};
    const bool internal = IsInternalNumber(trimmed);
    const QString &owner = names.ownerTable;
    const QString &phone = names.phoneTable;
    // An internal number must match whole: by its ending, "12" would also find "5512". Other
    // numbers match by their ending, so a stored prefix does no harm.
    const QString condition = internal ? phone + u".OptimizedPhone = :Number"_s
                                       : phone + u".OptimizedPhone LIKE '%' || :Number ESCAPE '\\'"_s;
    morvane::db::Params params{{u"Number"_s, internal ? trimmed : likeText(trimmed)}};
    // withReadRights() adds its parameter to params while the arguments are evaluated. matches()
    // takes params by reference, so the query still sees it.
    return matches(u"SELECT %1.id AS id, %1.Name AS Name FROM %2 INNER JOIN %1 ON %1.id = %2.%3 WHERE %4 "
                   u"ORDER BY %1.Name, %1.id"_s.arg(owner, phone, names.keyField,
                                                    withReadRights(kind, condition, params)),
                   params);
}

std::vector<TdmCallCenter::Match> TdmCallCenter::FindByName(int kind, const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString &owner = Kind(kind).ownerTable;
    morvane::db::Params params;
    QString condition;
    // An empty text sets no condition, so all records the user may read are listed.
    if (!trimmed.isEmpty()) {
        condition = owner + u".Name LIKE '%' || :Text || '%' ESCAPE '\\'"_s;
        params.insert(u"Text"_s, likeText(trimmed));
    }
    condition = withReadRights(kind, condition, params);
    return matches(u"SELECT id, Name FROM %1%2 ORDER BY Name, id"_s.arg(
                       owner, condition.isEmpty() ? QString() : u" WHERE "_s + condition),
                   params);
}

std::vector<TdmCallCenter::Match> TdmCallCenter::FindDialSubjects(int dialKind, const QString &text,
                                                                  qint64 id)
{
    // Dial kinds 1 and 2 both search contacts and are told apart by IsWorker, where null counts as
    // not a worker; dial kind 3 searches companies.
    const int kind = dialKind == 3 ? 1 : 0;
    const QString &owner = Kind(kind).ownerTable;
    morvane::db::Params params;
    QStringList conditions;
    if (dialKind != 3)
        conditions << (dialKind == 1 ? u"IsWorker = 1"_s : u"(IsWorker = 0 OR IsWorker IS NULL)"_s);
    // An id takes precedence over the text. The IsWorker condition still applies, so the id of an
    // employee finds nothing under dial kind 2.
    if (id != -1) {
        conditions << u"id = :Id"_s;
        params.insert(u"Id"_s, id);
    } else if (const QString trimmed = text.trimmed(); !trimmed.isEmpty()) {
        conditions << owner + u".Name LIKE '%' || :Text || '%' ESCAPE '\\'"_s;
        params.insert(u"Text"_s, likeText(trimmed));
    }
    QString condition = conditions.join(u" AND "_s);
    // Colleagues are listed for everyone; other records as the user may read them.
    if (dialKind != 1)
        condition = withReadRights(kind, condition, params);
    return matches(u"SELECT id, Name FROM %1%2 ORDER BY Name, id"_s.arg(
                       owner, condition.isEmpty() ? QString() : u" WHERE "_s + condition),
                   params);
}

QString TdmCallCenter::withReadRights(int kind, const QString &condition, morvane::db::Params &params)
{
    // An administrator's condition comes back unchanged and may be empty, so callers write WHERE
    // only when there is something to put after it.
    if (CurrentUserIsAdmin)
        return condition;
    // The returned condition and params belong together: both have to go to the same query.
    params.insert(u"Contact_id"_s, CurrentUserId);
    return TdmAdmin::AddRightsClause(condition, Kind(kind).ownerTable,
                                     kind == 0 ? u"xr_admContactRight"_s : u"xr_admCompanyRight"_s);
}
