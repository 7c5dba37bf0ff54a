#pragma once

// The phone rows of contacts and companies for the whole program. Every row also keeps its
// number's digits alone as OptimizedPhone, which is what the call centre searches.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <vector>

class TdmConnection;
class TdmModify;

// The characters 0-9 of the phone, in order; empty when it has none.
QString NormalisePhone(const QString &phone);

class TdmCallCenter : public QObject
{
    Q_OBJECT
public:
    // Kind 0 contacts, 1 companies.
    struct PhoneKind
    {
        QString ownerTable;
        QString phoneTable;
        QString dataSetName;
        QString keyField;
    };

    struct Match
    {
        qint64 id = 0;
        QString name;
        bool operator==(const Match &) const = default;
    };

    TdmCallCenter(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    const PhoneKind &Kind(int kind) const { return m_kinds.at(static_cast<size_t>(kind)); }
    morvane::db::DataSet *PhoneDataSet(int kind) const { return kind == 0 ? cdContactPhone : cdCompanyPhone; }

    // Reopens the kind's phone rows of one owner.
    void OpenPhones(int kind, qint64 ownerId);
    // The first row of the owner whose Phone is the number (whose OptimizedPhone ends with it when
    // byOptimized); -1 when none.
    qint64 FindPhoneRow(int kind, qint64 ownerId, bool byOptimized, const QString &number);
    bool PhoneTypeExists(qint64 id);
    // Values: the owner key field, "Phone", "PhoneType_id", "OptimizedPhone" and optionally
    // "OldPhone" (the number the row had, used only to find it). Returns the row's id, -1 when
    // nothing was written for want of a number.
    qint64 WritePhoneRow(int kind, QVariantMap values, bool setTypeOfExisting, bool byOptimized);
    bool SavePhones(int kind, qint64 ownerId, const QStringList &phones, const QVariantList &phoneTypes,
                    const QStringList &oldPhones = {});
    bool OptimizeEntityPhones(int kind);
    bool OptimizePhoneNumbers();

    // Lookups show a user who is not an administrator only the owners he may read.
    // Owners with a phone matching a caller's number: equal for an internal number, otherwise
    // ending with it; ordered by name, an owner once per matching phone.
    std::vector<Match> FindCallers(int kind, const QString &number);
    // Owners whose name contains the trimmed text (all for no text), ordered by name.
    std::vector<Match> FindByName(int kind, const QString &text);
    // Whom the dial tab offers: employees (1), other contacts (2) or companies (3) whose name
    // contains the trimmed text, or the one row of the id unless it is -1; ordered by name.
    std::vector<Match> FindDialSubjects(int dialKind, const QString &text, qint64 id);

    morvane::db::DataSet *cdContactPhone;
    morvane::db::DataSet *cdCompanyPhone;
    morvane::db::DataSource *dsContactPhone;
    morvane::db::DataSource *dsCompanyPhone;

    // The main window's status bar; empty until it registers them.
    std::function<void(const QString &text)> SetStatusText;
    std::function<void(int max, int position)> SetStatusProgress;

private:
    std::vector<Match> matches(const QString &sql, const morvane::db::Params &params);
    QString withReadRights(int kind, const QString &condition, morvane::db::Params &params);

    TdmConnection &m_connection;
    TdmModify &m_modify;
    std::array<PhoneKind, 2> m_kinds;
};

extern TdmCallCenter *dmCallCenter;
