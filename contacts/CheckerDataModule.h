#pragma once

// Looks for records resembling one being entered, so the user can keep, drop or open them.

#include "Types.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QWidget;
class TdmConnection;
class TdictTemplate;
class TdictCheckCompany;
class TdictCheckContact;

namespace morvane::db {
class DataSet;
}
namespace morvane::messages {
class MessageWindow;
}

// The attributes compared; the general settings' check boxes at the moment of the check.
struct TCheckerSwitches
{
    bool Name = true, EMail = true, Phone = true;
    bool CompanyName = true, CompanyEMail = true, CompanyPhone = true;
};
TCheckerSwitches ReadCheckerSwitches();

// The values of the record being entered, as typed: they are bound, never put into the text.
struct TSimilarContact
{
    QString Name = {}, Phone1 = {}, Phone2 = {}, Phone3 = {}, Phone4 = {};
    QString EMailAddress1 = {}, EMailAddress2 = {};
};
struct TSimilarCompany
{
    QString Name = {}, Phone1 = {}, Phone2 = {}, Phone3 = {}, EMailAddress = {};
};

// Main-window messages: show the contact or company whose id is the first parameter.
inline constexpr quint32 kShowContactMessage = 0x0400 + 0x15;
inline constexpr quint32 kShowCompanyMessage = 0x0400 + 0x16;

// What the similar-records windows return for "Go to ...".
inline constexpr int mrGoToRecord = 5;

class TdmChecker : public QObject
{
    Q_OBJECT
public:
    explicit TdmChecker(TdmConnection &connection, QObject *parent = nullptr);
    ~TdmChecker() override;

    // SQL and parameters of a check; an empty text when no switch that is on has a value.
    // A user who is not an administrator also gets the rows he may not read, with "no access".
    static QString ContactSql(const TSimilarContact &values, const TCheckerSwitches &switches,
                              bool administrator, morvane::db::Params &params);
    static QString CompanySql(const TSimilarCompany &values, const TCheckerSwitches &switches,
                              bool administrator, morvane::db::Params &params);

    // Called on OK of a dialog inserting a record. True when it may save. False when it must
    // stay open, or when the user chose a found record: then editDialog is closed as cancelled
    // and the main window is asked to show that record.
    bool CheckSimilarContacts(QDialog *editDialog, const TSimilarContact &values);
    bool CheckSimilarCompanies(QDialog *editDialog, const TSimilarCompany &values);

    morvane::db::DataSet *qrCheckContact = nullptr;
    morvane::db::DataSet *qrCheckCompany = nullptr;

    // Receives the show-record messages; the main window sets it.
    QPointer<morvane::messages::MessageWindow> MainWindow;
    // Shows a similar-records window modally and returns its result.
    std::function<int(TdictTemplate &)> ShowModal;

private:
    bool runQuery(morvane::db::DataSet &query, const QString &sql, const morvane::db::Params &params);
    bool finish(QDialog *editDialog, TdictTemplate &window, morvane::db::DataSet &query, quint32 message);

    TdmConnection &m_connection;
    QPointer<TdictCheckContact> m_contactWindow;
    QPointer<TdictCheckCompany> m_companyWindow;
};

extern TdmChecker *dmChecker;
