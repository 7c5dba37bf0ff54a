/*
 * Looks for contacts or companies resembling the one being edited and lets the user decide what to
 * do about them. A check builds its SQL from the switched-on, filled-in values, runs it on a
 * reusable dataset and, if rows come back, shows a modal window over them. It returns true when
 * there is nothing to compare, nothing is found or the window is accepted, and false otherwise.
 * Users who are not administrators also see matches they have no rights to, with the details
 * replaced by a text.
 */
#include "CheckerDataModule.h"

#include "AdminDataModule.h"
#include "CheckerWindows.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "MessageWindow.h"
#include "OptionValues.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QCheckBox>
#include <QDialog>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Params;
using namespace list_types;

TdmChecker *dmChecker = nullptr;

namespace {

const QString kContactRows =
    u" SELECT DISTINCT '1' AS AccessRights, xr_Contact.id, xr_Contact.Name AS Name, xr_Contact.IsWorker, "
    u"xr_Company.Name AS CompanyName, xr_Department.Name AS DepartmentName, xr_Contact.EMailAddress1, "
    u"xr_Contact.EMailAddress2, xr_Contact.Phone1, xr_Contact.Phone2, xr_Contact.Phone3, xr_Contact.Phone4 "
    u"FROM (xr_Contact LEFT OUTER JOIN xr_Company ON xr_Contact.Company_id = xr_Company.id) "
    u"LEFT OUTER JOIN xr_Department ON xr_Contact.Department_id = xr_Department.id "_s;
// The second half of a UNION with kContactRows, so both must keep the same columns in the same
// order. AccessRights '0' marks a row whose details are withheld; finish refuses to open such a
// row. The joins are dropped because the company and department names are replaced anyway.
const QString kContactHiddenRows =
    u" SELECT DISTINCT '0' AS AccessRights, xr_Contact.id, xr_Contact.Name AS Name, xr_Contact.IsWorker, "
    u":NoAccess AS CompanyName, :NoAccess AS DepartmentName, :NoAccess AS EMailAddress1, "
    u":NoAccess AS EMailAddress2, :NoAccess AS Phone1, :NoAccess AS Phone2, :NoAccess AS Phone3, "
    u":NoAccess AS Phone4 FROM xr_Contact "_s;
const QString kCompanyRows =
    u" SELECT DISTINCT '1' AS AccessRights, xr_Company.id, xr_Company.Name, xr_Company.Phone1, "
    u"xr_Company.Phone2, xr_Company.Phone3, xr_Company.EMailAddress AS EmailAddress FROM xr_Company "_s;
// Must match kCompanyRows column by column for the UNION, with AccessRights '0' for withheld
// details.
const QString kCompanyHiddenRows =
    u" SELECT DISTINCT '0' AS AccessRights, xr_Company.id, xr_Company.Name, :NoAccess AS Phone1, "
    u":NoAccess AS Phone2, :NoAccess AS Phone3, :NoAccess AS EmailAddress FROM xr_Company "_s;

// A pattern finding the text anywhere, for LIKE ... ESCAPE '\'.
QString containsPattern(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        // The escape character itself is escaped too, or a backslash in the text would change the
        // meaning of what follows it. For example, 50%_a becomes %50\%\_a%.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// Returns the condition and binds its value in one step, so the name in the SQL and the key in
// params cannot drift apart.
QString containsCondition(const QString &column, const QString &param, const QString &value, Params &params)
{
    params.insert(param, containsPattern(value));
    return column + u" LIKE :"_s + param + u" ESCAPE '\\'"_s;
}

// Each value that is not empty equals one of the columns; empty when all values are empty.
QString anyEqualCondition(const QString &table, const QStringList &columns, const QString &paramPrefix,
                          const QStringList &values, Params &params)
{
    QStringList parts;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].isEmpty())
            continue;
        // Numbered by position in values, not by how many were filled in: with the prefix Phone
        // and the values "" and "555", only Phone2 is bound. Each value is compared with every
        // column, so a number stored as Phone1 is found even when it was entered as Phone2.
        const QString param = paramPrefix + QString::number(i + 1);
        params.insert(param, values[i]);
        QStringList equal;
        for (const QString &column : columns)
            equal << table + u'.' + column + u" = :"_s + param;
        parts << u'(' + equal.join(u" OR "_s) + u')';
    }
    return parts.isEmpty() ? QString() : u'(' + parts.join(u" OR "_s) + u')';
}

// Joins the conditions with OR, so one matching value is enough to report a record. An
// administrator gets a single select. Others get a UNION of the rows they have rights to and the
// rows they lack rights to, the latter from hiddenRows.
QString assemble(const QStringList &conditions, const QString &rows, const QString &hiddenRows,
                 const QString &table, const QString &rightsTable, bool administrator, Params &params)
{
    // Without conditions the WHERE would be an empty pair of brackets; the empty string tells the
    // caller to skip the query.
    if (conditions.isEmpty()) {
        params.clear();
        return {};
    }
    // Used in both halves of the UNION, so conditions may name only columns of the main table: the
    // hidden contact rows do not join the company or department.
    const QString where = u" WHERE ("_s + conditions.join(u" OR "_s) + u") "_s;
    if (administrator)
        return rows + where;
    // Bound only here, because the administrator's select contains neither the rights clause nor
    // the :NoAccess columns.
    params.insert(u"Contact_id"_s, CurrentUserId);
    params.insert(u"NoAccess"_s, morvane::i18n::msg(u"no access"_s));
    return rows + where + u" AND "_s + TdmAdmin::RightsClause(table, rightsTable) + u" UNION "_s +
           hiddenRows + where + u" AND "_s + TdmAdmin::RightsClause(table, rightsTable, true);
}

} // namespace

// The options are read afresh at every check, so a changed setting applies to the next one.
// Without options the default-built switches are returned.
TCheckerSwitches ReadCheckerSwitches()
{
    TCheckerSwitches s;
    const auto *options = morvane::core::CurrentOptions();
    if (!options)
        return s;
    s.Name = options->checkName;
    s.EMail = options->checkEmail;
    s.Phone = options->checkPhone;
    s.CompanyName = options->checkCompanyName;
    s.CompanyEMail = options->checkCompanyEmail;
    s.CompanyPhone = options->checkCompanyPhone;
    return s;
}

TdmChecker::TdmChecker(TdmConnection &connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    setObjectName(u"dmChecker"_s);
    // Created with empty SQL, since runQuery sets the text for each check. The field names must
    // match the column aliases of both contact selects.
    qrCheckContact = CreateList(this, "qrCheckContact", QString(),
                                {{"Name", Str, 152, false, {}, "CheckerFullName", false},
                                 ShownField("IsWorker", Int),
                                 ShownField("CompanyName", Str, 80),
                                 ShownField("DepartmentName", Str, 80),
                                 {"EMailAddress1", Str, 100, false, {}, "EMail", false},
                                 {"EMailAddress2", Str, 100, false, {}, "EMail2", false},
                                 ShownField("Phone1", Str, 30),
                                 ShownField("Phone2", Str, 30),
                                 ShownField("Phone3", Str, 30),
                                 ShownField("Phone4", Str, 30),
                                 ShownField("AccessRights", Str, 4)});
    qrCheckCompany = CreateList(this, "qrCheckCompany", QString(),
                                {ShownField("Name", Str, 80),
                                 ShownField("Phone1", Str, 30),
                                 ShownField("Phone2", Str, 30),
                                 ShownField("Phone3", Str, 30),
                                 {"EmailAddress", Str, 100, false, {}, "E-mail", false},
                                 ShownField("AccessRights", Str, 6)});
    for (DataSet *query : {qrCheckContact, qrCheckCompany})
        query->setReadOnly(true);
    // Kept as a replaceable function so that the result of the window can be supplied without
    // showing it.
    ShowModal = [](TdictTemplate &window) { return window.exec(); };
}

TdmChecker::~TdmChecker()
{
    // The global is reset only if it points to this object, so destroying another instance leaves
    // it intact.
    if (dmChecker == this)
        dmChecker = nullptr;
}

// Needs no database and returns an empty string when no switched-on value is filled in. With Name
// and Phone on, Name "Ann" and Phone2 "555", it looks for names containing Ann or for any of the
// four phones equal to 555. E-mail addresses of contacts are compared whole, in both columns.
QString TdmChecker::ContactSql(const TSimilarContact &v, const TCheckerSwitches &s, bool administrator,
                               Params &params)
{
    params.clear();
    QStringList conditions;
    if (s.Name && !v.Name.isEmpty())
        conditions << containsCondition(u"xr_Contact.Name"_s, u"Name"_s, v.Name, params);
    if (s.EMail) {
        const QString mail = anyEqualCondition(u"xr_Contact"_s, {u"EMailAddress1"_s, u"EMailAddress2"_s},
                                               u"EMail"_s, {v.EMailAddress1, v.EMailAddress2}, params);
        if (!mail.isEmpty())
            conditions << mail;
    }
    if (s.Phone) {
        const QString phones =
            anyEqualCondition(u"xr_Contact"_s, {u"Phone1"_s, u"Phone2"_s, u"Phone3"_s, u"Phone4"_s},
                              u"Phone"_s, {v.Phone1, v.Phone2, v.Phone3, v.Phone4}, params);
        if (!phones.isEmpty())
            conditions << phones;
    }
    return assemble(conditions, kContactRows, kContactHiddenRows, u"xr_Contact"_s, u"xr_admContactRight"_s,
                    administrator, params);
}

// Works like ContactSql, except that the company's e-mail address is matched as a part of the
// stored one, while phones must still be equal.
QString TdmChecker::CompanySql(const TSimilarCompany &v, const TCheckerSwitches &s, bool administrator,
                               Params &params)
{
    params.clear();
    QStringList conditions;
    if (s.CompanyName && !v.Name.isEmpty())
        conditions << containsCondition(u"xr_Company.Name"_s, u"Name"_s, v.Name, params);
    if (s.CompanyEMail && !v.EMailAddress.isEmpty())
        conditions << containsCondition(u"xr_Company.EMailAddress"_s, u"EMail"_s, v.EMailAddress, params);
    if (s.CompanyPhone) {
        const QString phones = anyEqualCondition(u"xr_Company"_s, {u"Phone1"_s, u"Phone2"_s, u"Phone3"_s},
                                                 u"Phone"_s, {v.Phone1, v.Phone2, v.Phone3}, params);
        if (!phones.isEmpty())
            conditions << phones;
    }
    return assemble(conditions, kCompanyRows, kCompanyHiddenRows, u"xr_Company"_s, u"xr_admCompanyRight"_s,
                    administrator, params);
}

bool TdmChecker::runQuery(DataSet &query, const QString &sql, const Params &params)
{
    // The dataset is reused with a different set of parameters each time, so it is closed and the
    // old ones removed before the new text and values go in.
    query.close();
    query.clearParams();
    query.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    OpenList(m_connection, query);
    return !query.isEmpty();
}

// Turns the window's result into the answer of the check. Accepted gives true. Going to a found
// record gives false, drops the edit and asks the main window to show that record. Any other
// result is false and leaves the edit dialog open.
bool TdmChecker::finish(QDialog *editDialog, TdictTemplate &window, DataSet &query, quint32 message)
{
    const int result = ShowModal(window);
    if (result == QDialog::Accepted)
        return true;
    // The jump needs a current row with AccessRights '1'; on a withheld row the result is just
    // false.
    if (result == mrGoToRecord && query.isActive() && !query.isEmpty() &&
        query.field(u"AccessRights"_s).asString() == u"1"_s) {
        // The id is read before the dialog is rejected, while the query still stands on the chosen
        // row.
        const qint64 id = query.field(u"id"_s).asInteger();
        if (editDialog)
            editDialog->reject();
        morvane::messages::PostMessage(MainWindow, message, id, 0);
    }
    return false;
}

bool TdmChecker::CheckSimilarContacts(QDialog *editDialog, const TSimilarContact &values)
{
    Params params;
    const QString sql = ContactSql(values, ReadCheckerSwitches(), CurrentUserIsAdmin, params);
    // The order matters: runQuery must not be given empty SQL. Both cases, nothing to compare and
    // no match, return true without showing a window.
    if (sql.isEmpty() || !runQuery(*qrCheckContact, sql, params))
        return true;
    if (!m_contactWindow)
        m_contactWindow = new TdictCheckContact(*this, editDialog);
    return finish(editDialog, *m_contactWindow, *qrCheckContact, kShowContactMessage);
}

bool TdmChecker::CheckSimilarCompanies(QDialog *editDialog, const TSimilarCompany &values)
{
    Params params;
    const QString sql = CompanySql(values, ReadCheckerSwitches(), CurrentUserIsAdmin, params);
    // As with contacts, a check without conditions or without matches ends here with true.
    if (sql.isEmpty() || !runQuery(*qrCheckCompany, sql, params))
        return true;
    if (!m_companyWindow)
        m_companyWindow = new TdictCheckCompany(*this, editDialog);
    return finish(editDialog, *m_companyWindow, *qrCheckCompany, kShowCompanyMessage);
}
