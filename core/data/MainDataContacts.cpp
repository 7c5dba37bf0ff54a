// The contacts list of TdmMain, its writer and the dates of a contact.
#include "MainDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModifyDataModule.h"
#include "Passwords.h"
#include "RecordTables.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::FieldType;
using namespace list_types;
using morvane::db::Params;

namespace {

constexpr int SavedNoCopy = ftSave | ftNoCopy;

const QString contactRights = u"xr_admContactRight"_s;

// The password stays out of the list: the login reads it for one user only.
const QString contactColumns =
    u"SELECT xr_Contact.id, xr_Contact.Name, xr_Contact.Dear, xr_Contact.Sex, xr_Contact.Code, "
    u"xr_Contact.FullPositionName, xr_Contact.Company_id, xr_Company.Name AS CompanyName, "
    u"xr_Contact.Department_id, xr_Department.Name AS DepartmentName, xr_Contact.Position_id, "
    u"xr_Position.Name AS PositionName, xr_Contact.Contacttype_id, xr_ContactType.Name AS ContactTypeName, "
    u"xr_Contact.Country_id, xr_Country.Name AS CountryName, xr_Contact.Region_id, xr_Region.Name AS "
    u"RegionName, "
    u"xr_Contact.City_id, xr_City.Name AS CityName, xr_Contact.AccountManager_id, Manager.Name AS "
    u"ManagerName, "
    u"xr_Contact.Phone1, xr_Contact.Phone2, xr_Contact.Phone3, xr_Contact.Phone4, "
    u"xr_Contact.PhoneType1_id, xr_Contact.PhoneType2_id, xr_Contact.PhoneType3_id, "
    u"xr_Contact.PhoneType4_id, "
    u"PhoneType1.Name AS Phone1Name, PhoneType2.Name AS Phone2Name, PhoneType3.Name AS Phone3Name, "
    u"PhoneType4.Name AS Phone4Name, xr_Contact.EMailAddress1, xr_Contact.EMailAddress2, "
    u"xr_Contact.WEBAddress, "
    u"xr_Contact.PostCode, xr_Contact.Address, xr_Contact.isWorker, xr_Contact.IsAdmin, "
    u"xr_Contact.RecordCreator_id, xr_Contact.CreateDate, xr_Contact.RecordModifier_id, xr_Contact.EditDate "
    u"FROM xr_Contact "
    u"LEFT OUTER JOIN xr_Contact Manager ON xr_Contact.AccountManager_id = Manager.id "
    u"LEFT OUTER JOIN xr_ContactType ON xr_Contact.Contacttype_id = xr_ContactType.id "
    u"LEFT OUTER JOIN xr_Company ON xr_Contact.Company_id = xr_Company.id "
    u"LEFT OUTER JOIN xr_Country ON xr_Contact.Country_id = xr_Country.id "
    u"LEFT OUTER JOIN xr_Region ON xr_Contact.Region_id = xr_Region.id "
    u"LEFT OUTER JOIN xr_Department ON xr_Contact.Department_id = xr_Department.id "
    u"LEFT OUTER JOIN xr_City ON xr_Contact.City_id = xr_City.id "
    u"LEFT OUTER JOIN xr_Position ON xr_Contact.Position_id = xr_Position.id "
    u"LEFT OUTER JOIN xr_PhoneType PhoneType1 ON xr_Contact.PhoneType1_id = PhoneType1.id "
    u"LEFT OUTER JOIN xr_PhoneType PhoneType2 ON xr_Contact.PhoneType2_id = PhoneType2.id "
    u"LEFT OUTER JOIN xr_PhoneType PhoneType3 ON xr_Contact.PhoneType3_id = PhoneType3.id "
    u"LEFT OUTER JOIN xr_PhoneType PhoneType4 ON xr_Contact.PhoneType4_id = PhoneType4.id"_s;

} // namespace

// The text ends inside the FROM clause, without WHERE or ORDER BY, because its users append to it:
// buildContacts adds the order and tmpContactByGroup another join with a condition. A WHERE added
// to contactColumns would break the group query.
QString TdmMain::tmpContactAll()
{
    return contactColumns;
}

// The condition on Group_id makes the outer join act as an inner one: a contact without a
// membership has a null there and drops out. The caller supplies GroupID and adds an order if it
// needs one. The query gives one row for each matching membership row.
QString TdmMain::tmpContactByGroup()
{
    return contactColumns +
           u" LEFT OUTER JOIN xr_ContactInGroup ON xr_ContactInGroup.Contact_id = xr_Contact.id "
           u"WHERE xr_ContactInGroup.Group_id = :GroupID"_s;
}

void TdmMain::buildContacts()
{
    // Contacts are joined to themselves as Manager to show the responsible person's name, and
    // xr_PhoneType four times, once for each phone. All these joins are outer, so a contact with
    // empty references stays in the list. MakeDataSet gets no table or delete message, so the
    // writing is wired up below.
    cdContact = MakeDataSet(this, "cdContact", tmpContactAll() + u" ORDER BY xr_Contact.Name"_s,
                            {{"Name", Str, 0, true, "ContactName"},
                             {"Dear", Str},
                             {"Sex", Str},
                             {"Code", Str},
                             {"FullPositionName", Str},
                             {"Company_id", Int},
                             {"CompanyName", Str, 0, false, nullptr, Joined},
                             {"Department_id", Int},
                             {"DepartmentName", Str, 0, false, nullptr, Joined},
                             {"Position_id", Int},
                             {"PositionName", Str, 0, false, nullptr, Joined},
                             {"Contacttype_id", Int},
                             {"ContactTypeName", Str, 0, false, nullptr, Joined},
                             {"Country_id", Int},
                             {"CountryName", Str, 0, false, nullptr, Joined},
                             {"Region_id", Int},
                             {"RegionName", Str, 0, false, nullptr, Joined},
                             {"City_id", Int},
                             {"CityName", Str, 0, false, nullptr, Joined},
                             {"AccountManager_id", Int},
                             {"ManagerName", Str, 0, false, nullptr, Joined},
                             {"Phone1", Str},
                             {"Phone2", Str},
                             {"Phone3", Str},
                             {"Phone4", Str},
                             {"PhoneType1_id", Int},
                             {"PhoneType2_id", Int},
                             {"PhoneType3_id", Int},
                             {"PhoneType4_id", Int},
                             {"Phone1Name", Str, 0, false, nullptr, Joined},
                             {"Phone2Name", Str, 0, false, nullptr, Joined},
                             {"Phone3Name", Str, 0, false, nullptr, Joined},
                             {"Phone4Name", Str, 0, false, nullptr, Joined},
                             {"EMailAddress1", Str},
                             {"EMailAddress2", Str},
                             {"WEBAddress", Str},
                             {"PostCode", Str},
                             {"Address", Str},
                             {"isWorker", Int, 0, false, nullptr, SavedNoCopy},
                             {"IsAdmin", Int, 0, false, nullptr, SavedNoCopy},
                             {"RecordCreator_id", Int},
                             {"CreateDate", Date, 0, false, nullptr, SavedNoCopy},
                             {"RecordModifier_id", Int},
                             {"EditDate", Date, 0, false, nullptr, SavedNoCopy}});
    // ManagerName is set beside the id because the new row has not been through the join that
    // would supply it. Both role flags start at 0, so a new contact is neither a user nor an
    // administrator until someone says so.
    cdContact->afterInsert = [](DataSet &ds) {
        ds.field(u"AccountManager_id"_s).setValue(CurrentUserId);
        ds.field(u"ManagerName"_s).setValue(CurrentUserName);
        ds.field(u"isWorker"_s).setValue(0);
        ds.field(u"IsAdmin"_s).setValue(0);
        for (const QString &name :
             {u"Phone1"_s, u"Phone2"_s, u"Phone3"_s, u"Phone4"_s, u"EMailAddress1"_s, u"EMailAddress2"_s})
            ds.field(name).setValue(QString());
    };
    // An administrator is always a user.
    cdContact->field(u"IsAdmin"_s).onChange = [](morvane::db::Field &f) {
        // Only the value 1 has an effect. Clearing IsAdmin leaves isWorker as it is, so a former
        // administrator stays a user.
        if (f.asInteger() == 1)
            f.dataSet().field(u"isWorker"_s).setValue(1);
    };
    cdContact->beforePost = [this](DataSet &ds) { contactBeforePost(ds); };
    cdContact->beforeDelete = [this](DataSet &ds) { contactBeforeDelete(ds); };

    cdContactDateByPerson = MakeWrittenList(
        this, m_modify, "cdContactDateByPerson", "xr_ContactDate", "msgDeleteContactDate",
        u"SELECT xr_ContactDate.id, xr_ContactDate.Contact_id, xr_ContactDate.ContactDate, "
        u"xr_ContactDate.ContactDateType_id, xr_ContactDateType.Name AS ContactDateTypeName, "
        u"xr_ContactDate.Description FROM xr_ContactDate LEFT OUTER JOIN xr_ContactDateType "
        u"ON xr_ContactDate.ContactDateType_id = xr_ContactDateType.id "
        u"WHERE xr_ContactDate.Contact_id = :Contact_id ORDER BY xr_ContactDate.ContactDate"_s,
        {{"Contact_id", Int, 0, true},
         {"ContactDate", Date, 0, true},
         {"ContactDateType_id", Int, 0, true},
         {"ContactDateTypeName", Str, 40, false, nullptr, Joined},
         {"Description", FieldType::Memo}});
    cdContactDateByPerson->afterInsert = [this](DataSet &ds) {
        // The contact shown in the section; the list's own contact when the section has none.
        QVariant contact = ds.param(u"Contact_id"_s);
        // The current row of cdContact wins over the list's parameter. With cdContact on contact
        // 12 and the list opened for 9, the new date belongs to 12; with cdContact closed or empty
        // it belongs to 9.
        if (cdContact->isActive() && !cdContact->isEmpty())
            contact = cdContact->field(u"id"_s).value();
        ds.field(u"Contact_id"_s).setValue(contact);
        // A callback that is not set and one that returns an invalid date end the same way: the
        // date falls back to today, taken from the Clock of the modify module when it has one,
        // otherwise from the system.
        QDate day = SelectedContactDate ? SelectedContactDate() : QDate();
        if (!day.isValid())
            day = (m_modify.Clock ? m_modify.Clock() : QDateTime::currentDateTime()).date();
        // Stored as midnight, so the time of the clock is not carried into the date.
        ds.field(u"ContactDate"_s).setValue(QDateTime(day, QTime(0, 0)));
    };
}

// Writes a contact in a fixed order: stamps in the row, the question about the responsible
// person's rights, then SaveRecordSql with two callbacks. The first adjusts the statement's
// parameters; the second does the work that needs the row's id. What follows the save is reached
// only when nothing threw.
void TdmMain::contactBeforePost(DataSet &ds)
{
    // Read once, so that the row and the statement carry the same moment in EditDate and
    // CreateDate.
    const QDateTime now = m_modify.Clock ? m_modify.Clock() : QDateTime::currentDateTime();
    ds.field(u"RecordModifier_id"_s).setValue(CurrentUserId);
    ds.field(u"EditDate"_s).setValue(now);
    const bool isNew = ds.state() == DataSetState::Insert;
    // A row loaded without creation stamps keeps those stored since (or gets them now), and the
    // list's row gets them too, so that its next change does not stamp it again.
    morvane::db::Field &creator = ds.field(u"RecordCreator_id"_s);
    morvane::db::Field &created = ds.field(u"CreateDate"_s);
    // A new row gets fresh stamps whatever its fields hold. For an existing row only the empty
    // stamp is filled: if both are null in the list and the table holds creator 5 but no date, the
    // creator becomes 5 and the date becomes now. A row with both stamps skips the query.
    if (isNew || creator.isNull() || created.isNull()) {
        QVariant storedCreator, storedDate;
        if (!isNew) {
            const auto stored = m_connection.ADOConnection().query(
                u"SELECT RecordCreator_id, CreateDate FROM xr_Contact WHERE id = :id"_s,
                {{u"id"_s, ds.field(u"id"_s).value()}});
            // If the contact is no longer in the table, both stored values stay null and the
            // current user and time are used.
            if (!stored.rows.empty()) {
                storedCreator = stored.rows[0][0];
                storedDate = stored.rows[0][1];
            }
        }
        if (isNew || creator.isNull())
            creator.setValue(storedCreator.isNull() ? QVariant(CurrentUserId) : storedCreator);
        if (isNew || created.isNull())
            created.setValue(storedDate.isNull() ? QVariant(now) : storedDate);
    }
    // The statement's own stamps: a new row's creator, and the modifier of every write.
    const auto hook = [&](Params &params) {
        // Changes a parameter the statement already has and adds none, so a statement without that
        // column is left alone. Names are compared without case. Unless always is set, a parameter
        // that already has a value keeps it.
        const auto stamp = [&](const QString &name, const QVariant &value, bool always) {
            for (auto it = params.begin(); it != params.end(); ++it) {
                if (it.key().compare(name, Qt::CaseInsensitive) == 0 &&
                    (always || !it.value().isValid() || it.value().isNull())) {
                    it.value() = value;
                    return;
                }
            }
        };
        // isNew serves as the always flag: an insert gets the current user and time as its
        // creation stamps, while an update fills them only where they are null.
        stamp(u"RecordCreator_id"_s, CurrentUserId, isNew);
        stamp(u"CreateDate"_s, now, isNew);
        stamp(u"RecordModifier_id"_s, CurrentUserId, true);
        stamp(u"EditDate"_s, now, true);
    };
    const QVariant responsible = ds.field(u"AccountManager_id"_s).value();
    const bool isWorker = ds.field(u"isWorker"_s).asInteger() == 1;
    // Settled before the save starts, so an exception here leaves the table unwritten. The answer
    // is kept for GrantRecordRights, which can run only once the row has its id.
    const int answer = m_admin.AskResponsibleRight(contactRights, ds, responsible);
    // The callback works with rowId and not with the id field, as a new contact gets its id during
    // the save. The rights are granted first because keepWorkerAccess reads the existing rights
    // and must see those just given.
    const qint64 id = m_modify.SaveRecordSql(u"xr_Contact"_s, ds, hook, [&](qint64 rowId, bool inserted) {
        m_admin.GrantRecordRights(inserted, contactRights, rowId, responsible, rsContact, answer);
        if (isWorker)
            keepWorkerAccess(rowId);
        // The password is not a field of the list, so it needs its own statement. An empty
        // NewContactPassword means no change, and one set while the user is not an administrator
        // is not written.
        if (NewContactPassword && CurrentUserIsAdmin)
            m_connection.ADOConnection().exec(
                u"UPDATE xr_Contact SET Passwd = :Passwd WHERE id = :id"_s,
                {{u"Passwd"_s, PasswordCopy(*NewContactPassword)}, {u"id"_s, rowId}});
        // Comes last, so the follow-up finds the row, its rights and the password already written.
        if (ContactFollowUp)
            ContactFollowUp(rowId, inserted);
    });
    // Dropped after a successful save, otherwise the next contact saved would get the same
    // password. When the save throws, it is kept for another attempt.
    NewContactPassword.reset();
    contactsWritten();
    // The user has saved his own card, so the session values copied from it have to follow.
    if (id == CurrentUserId)
        refreshSession(ds);
}

// A user keeps read and write access to his own card.
void TdmMain::keepWorkerAccess(qint64 contactId)
{
    // The contact is both the record and the person whose rights are checked. A result of 0 means
    // no access and 1 read access; contact 12 with a result of 0 gets a new row that gives contact
    // 12 both rights on card 12.
    switch (m_admin.GetRecordRight(contactRights, contactId, contactId)) {
    case 0:
        m_admin.InsertRight(contactRights, contactId, QVariant(), contactId, 1, 1);
        break;
    case 1:
        // Read access through a group only: his own grant is added; his own read-only rows are raised.
        if (m_admin.GetContactRight(contactRights, contactId, contactId) < 1)
            m_admin.InsertRight(contactRights, contactId, QVariant(), contactId, 1, 1);
        else
            m_admin.UpdateRight(contactRights, contactId, QVariant(), contactId, 1, 1);
        break;
    // From 2 upward he can already write, so no row is added or changed.
    default:
        break;
    }
}

// Takes the values from the row just saved, without another query. A user who removes his own
// administrator flag therefore loses the role in the session right after the save.
void TdmMain::refreshSession(DataSet &ds)
{
    CurrentUserIsAdmin = ds.field(u"IsAdmin"_s).asInteger() > 0;
    CurrentUserName = ds.field(u"Name"_s).asString();
    CurrentUserEmail = ds.field(u"EMailAddress1"_s).asString();
    CurrentUserCompanyId = ds.field(u"Company_id"_s).value();
}

// Shared by saving and deleting contacts and contact groups. The tick tells RefreshLookups that
// cdContactLookup may be stale, and the listener gets the same value. It must be called after the
// write has succeeded.
void TdmMain::contactsWritten()
{
    ContactChangeTick = GetTickCount();
    if (OnContactsWritten)
        OnContactsWritten(ContactChangeTick);
}

void TdmMain::contactBeforeDelete(DataSet &ds)
{
    const QString name = ds.field(u"Name"_s).asString();
    // An administrator passes without a rights query. Anyone else needs a right of at least 2 on
    // this contact: with read access, 1, he gets the warning and nothing is deleted.
    if (!CurrentUserIsAdmin &&
        m_admin.GetRecordRight(contactRights, ds.field(u"id"_s).value(), CurrentUserId) < 2) {
        AskUser(morvane::i18n::msgFormat(u"msgNotEnoughtRightToDeleteContact"_s, name), mtWarning, {mbOK}, 0,
                mbOK);
        // Thrown rather than returned, because a normal return from the hook would let the dataset
        // go on with the deletion.
        throw morvane::db::Abort();
    }
    // An exception here skips contactsWritten, so the lookups and the listener hear only of
    // deletions that went through.
    m_modify.DeleteRecordSql(u"xr_Contact"_s, ds, morvane::i18n::msgFormat(u"msgDeleteContact"_s, name));
    contactsWritten();
}
