// The marketing section's audience: members added from the audience dialog's choice, deleted,
// their responses toggled and the campaign's counts recounted; and mail to the members.
#include "MarketingFrame.h"

#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "MarketingDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QCheckBox>
#include <QTreeView>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// Keeps the focused campaign's stored coverage and response figures in step with its member rows,
// and turns selected member rows into messages. Changes to the membership lead to a recount, which
// rewrites a figure only where the campaign's own flag asks for it and posts it under
// RecountGuard. Mailing collects the ids of the selection first and then moves the member
// dataset's cursor from id to id, since each message is built from the row the cursor stands on.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

DataSet &events()
{
    return *dmMarketing->cdMarketingEvent;
}

// While it lives the frame's own posts of the campaign row reload nothing.
struct TRecountGuard
{
    bool &flag;
    bool previous;
    // Remembers the flag's former value instead of assuming false, so a guard made inside another
    // one leaves the flag set when it ends.
    explicit TRecountGuard(bool &f) : flag(f), previous(std::exchange(f, true)) {}
    ~TRecountGuard() { flag = previous; }
};

} // namespace

bool TfmMarketing::AddObjects()
{
    if (!btnAddObject->isEnabled() || !Host.ChooseAudience)
        return false;
    // Read before the dialog opens, so the insert goes to the campaign that was focused when the
    // command started.
    const qint64 eventId = CurrentId().toLongLong();
    const std::optional<TAudienceChoice> choice = Host.ChooseAudience();
    if (choice) {
        const bool companies =
            choice->Kind == TAudienceKind::CompanyGroup || choice->Kind == TAudienceKind::Companies;
        const bool group =
            choice->Kind == TAudienceKind::ContactGroup || choice->Kind == TAudienceKind::CompanyGroup;
        TAudienceCondition condition;
        // Only a filtered group needs a condition from its own section; for other choices the
        // condition stays default-constructed.
        if (group && choice->GroupFiltered && Host.GroupCondition)
            condition = Host.GroupCondition(companies, choice->GroupId);
        const TAudienceStatement statement =
            BuildAudienceInsert(*choice, eventId, condition, !CurrentUserIsAdmin, CurrentUserId);
        // An empty statement means there is nothing to insert; the details are still reloaded
        // below.
        if (!statement.Sql.isEmpty())
            dmConnection->ADOConnection().exec(statement.Sql, statement.Params);
        RefreshDetails();
    }
    // Runs after a cancelled dialog too, so the command also brings the figures up to date without
    // adding members.
    Recount();
    return choice.has_value();
}

bool TfmMarketing::DeleteObjects()
{
    if (!btnDeleteObject->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdObjects, msg(u"msgSureToDeleteCampaignObjects"_s));
    if (deleted)
        Recount();
    UpdateButtons();
    return deleted;
}

void TfmMarketing::ToggleResponse()
{
    DataSet *members = dmMarketing->cdEventMember;
    if (!hasRows(members) || !HasEvents())
        return;
    // A response changes the campaign's counts, which only a writer may change.
    if (!CanWrite) {
        MessageDlgEx(msg(u"msgNoRightToChangeRecord"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    members->edit();
    morvane::db::Field &response = members->field(u"HasResponse"_s);
    // Anything but 1 counts as no response: 1 becomes 0, while 0 and null both become 1.
    response.setValue(response.value().toInt() == 1 ? 0 : 1);
    members->post();
    // The member row is posted first, so the recount can take the new response in. With CalcResp
    // other than 1 the stored response figures stay as they are.
    if (events().field(u"CalcResp"_s).value().toInt() == 1)
        recountResponses(CurrentId().toLongLong());
}

void TfmMarketing::Recount()
{
    if (!HasEvents())
        return;
    DataSet &list = events();
    const qint64 eventId = CurrentId().toLongLong();
    if (list.field(u"CalcCoverage"_s).value().toInt() == 1) {
        // Must be set before the post, and covers only this block; recountResponses takes its own
        // guard.
        const TRecountGuard guard(RecountGuard);
        const qint64 coverage = dmMarketing->RecalcEventCoverage(eventId);
        list.edit();
        list.field(u"PlanningCoverage"_s).setValue(coverage);
        list.post();
    }
    if (list.field(u"CalcResp"_s).value().toInt() == 1)
        recountResponses(eventId);
}

// Does not check for a campaign row itself; both callers test HasEvents first. The count and the
// percentage come from one calculation and are posted together, so they agree.
void TfmMarketing::recountResponses(qint64 eventId)
{
    DataSet &list = events();
    const TRecountGuard guard(RecountGuard);
    const TEventResponses responses = dmMarketing->RecalcEventResponses(eventId);
    list.edit();
    list.field(u"RealRespCount"_s).setValue(responses.count);
    list.field(u"RealRespPercent"_s).setValue(responses.percent.toVariant());
    list.post();
}

void TfmMarketing::SendEmailToAll()
{
    // The page is made active and loaded before selecting, because selectAll can only take rows
    // already in the grid. SendEmail then finds the page active and skips its own reload, leaving
    // the selection as made here.
    if (pcDetail->ActivePage() != tsSubject) {
        tsSubject->SetTabVisible(true);
        pcDetail->SetActivePage(tsSubject);
        RefreshDetails();
    }
    grdObjects->selectAll();
    SendEmail();
}

void TfmMarketing::SendEmail()
{
    if (pcDetail->ActivePage() != tsSubject) {
        tsSubject->SetTabVisible(true);
        pcDetail->SetActivePage(tsSubject);
        RefreshDetails();
    }
    DataSet *members = dmMarketing->cdEventMember;
    if (!hasRows(members)) {
        MessageDlgEx(msg(u"No target audience objects in list for sending e-mail!!!"_s), mtWarning, {mbOK}, 0,
                     mbOK);
        return;
    }
    morvane::core::MailComposer *composer = morvane::core::CurrentMailComposer();
    if (!composer || !composer->CheckDefaultAccount())
        return;
    qint64 templateId = 0;
    if (dxUseTemplate->isChecked()) {
        templateId = Host.PickTemplate ? Host.PickTemplate() : 0;
        // A cancelled choice and a missing PickTemplate both end here; no plain message is sent in
        // place of the template.
        if (templateId < 1)
            return;
    }
    // The member ids of the selected rows; a grouping row stands for the members under it.
    const int idIndex = members->field(u"id"_s).index();
    QList<QVariant> ids;
    std::set<int> seen;
    for (const QModelIndex &node : grdObjects->selectedNodes())
        for (int row : grdObjects->sourceRowsUnder(node))
            if (seen.insert(row).second)
                ids << members->valueAt(row, idIndex);
    members->disableControls();
    // The destructor clears the status bar and re-enables the controls on every way out below,
    // including a refused confirmation.
    struct Restore
    {
        TfmMarketing *frame;
        DataSet *members;
        ~Restore()
        {
            if (frame->Host.SetStatusText)
                frame->Host.SetStatusText(QString());
            if (frame->Host.SetStatusProgress)
                frame->Host.SetStatusProgress(0, 0);
            members->enableControls();
        }
    } restore{this, members};
    // With one id or none no cursor move is made: the message is for the dataset's current row.
    if (ids.size() < 2) {
        SendEventMemberMail(templateId);
        return;
    }
    if (Host.SetStatusText)
        Host.SetStatusText(msg(u"msgBuildingMessages"_s));
    // Asks only when each message would open a window: 10 members go ahead without a question, 11
    // bring it up.
    if (ids.size() >= 11 && dxShowEditWindow->isChecked() &&
        MessageDlgEx(msg(u"msgMoreThan10SenderSureToProcess"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) !=
            mrYes)
        return;
    for (int i = 0; i < ids.size(); ++i) {
        if (Host.SetStatusProgress)
            Host.SetStatusProgress(int(ids.size()), i + 1);
        // Positions the cursor SendEventMemberMail reads from; a member no longer found is
        // skipped, though the progress still advances.
        if (members->locate(u"id"_s, ids[i]))
            SendEventMemberMail(templateId);
    }
}

void TfmMarketing::SendEventMemberMail(qint64 templateId)
{
    morvane::core::MailComposer *composer = morvane::core::CurrentMailComposer();
    DataSet *members = dmMarketing->cdEventMember;
    if (!composer || !hasRows(members))
        return;
    // A field the dataset lacks reads as an empty string, just like an empty value, so the
    // fallbacks below cover both.
    const auto text = [members](const char16_t *name) {
        const morvane::db::Field *field = members->findField(QString::fromUtf16(name));
        return field ? field->value().toString() : QString();
    };
    // The member's own company, never a contact's employer.
    const bool company = !members->field(u"Company_id"_s).value().isNull();
    QString address = text(u"email1");
    if (address.isEmpty())
        address = text(u"email2");
    const bool edit = dxShowEditWindow->isChecked();
    if (address.isEmpty()) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgEmailForSubjNotFound"_s,
                                              company ? text(u"CompanyName") : text(u"ContactName")),
                     mtWarning, {mbOK}, 0, mbOK);
        // A message queued unseen would go to the placeholder; only one the user sees is made.
        if (!edit)
            return;
        // Set before the macros are built, so #TOADDR# carries the same placeholder text as the
        // address line.
        address = msg(u"msgInputEmailAddr"_s);
    }
    const morvane::core::MacroValues macros{{u"#TONAME#"_s, company ? text(u"CompanyName") : text(u"Dear")},
                                            {u"#TOADDR#"_s, address}};
    if (templateId > 0)
        composer->ComposeTemplateMessage(address, QString(), templateId, macros, {}, edit, true);
    else
        composer->ComposeMessage(address, QString(), QString(), QString(), macros, {}, edit, true);
}
