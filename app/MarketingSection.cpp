// The marketing section as the main window knows it: made on first use with its filter and
// dialogs, at the group of the last run, shown at a campaign, and "Create Campaign".
#include "MarketingSection.h"

#include "AddInfoInnerFrame.h"
#include "CompanyFilter.h"
#include "ContactFilterFrame.h"
#include "ContactSection.h"
#include "DataSet.h"
#include "DataSource.h"
#include "EventMemberEdit.h"
#include "Field.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "MarketingDetailEdit.h"
#include "MarketingEdit.h"
#include "MarketingFilterFrame.h"
#include "MarketingFrame.h"
#include "MarketingGroupEdit.h"
#include "RegistryRoutines.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Asks the main window for the frame, so "Create Campaign" does not depend on the section having
// been shown. The result can be null and has to be tested.
TfmMarketing *ensureMarketingFrame(TfrmMain &main)
{
    return static_cast<TfmMarketing *>(main.EnsureSectionFrame(SectionId::Campaigns));
}

// The condition of a dynamic contact or company group as its section's filter writes it; a
// filter of our own, so that the section's own filter stays as the user left it.
TAudienceCondition groupCondition(bool companies, qint64 groupId)
{
    morvane::db::DataSet *groups = companies ? dmMain->cdCompanyGroup : dmMain->cdGroup;
    // The lookup also makes the group the current row, which is where the filter reads its stored
    // settings from. A closed list or an unknown id gives an empty condition.
    if (!groups->isActive() || !groups->locate(u"id"_s, groupId))
        return {};
    // Both filters are used through their common base, so only the construction differs. The
    // filter lives just for this call; its text and parameters are copied into the result before
    // it is destroyed.
    std::unique_ptr<TfmFilterTemplate> filter;
    if (companies)
        filter = std::make_unique<TfmCompanyFilter>(nullptr);
    else
        filter = std::make_unique<TfmContactFilter>(nullptr);
    // The order is fixed: the filter needs its group list before it can load the group's settings,
    // and the settings before it can write the condition.
    filter->GroupDataSet = groups;
    filter->LoadGroupFilter();
    const morvane::filter::SqlCondition condition = filter->GetFilterSql();
    return {condition.text, condition.params};
}

// What the audience dialog chose; a group's kind is read from its row, current in the tree.
TAudienceChoice AudienceChoiceOf(const TfrmEventMemberEdit &dialog)
{
    TAudienceChoice choice;
    // Stores the group's id and looks up whether the group is a dynamic one. The id is kept even
    // when the list is closed or has no such row; the group then counts as not filtered, as it
    // does when the field is absent or null. Only the value 1 marks a filtered group. A successful
    // lookup moves the list's current row.
    const auto groupOf = [&choice](morvane::db::DataSet *groups, const QVariant &id) {
        choice.GroupId = id.toLongLong();
        const morvane::db::Field *filtered =
            groups->isActive() && groups->locate(u"id"_s, id) ? groups->findField(u"IsFiltered"_s) : nullptr;
        choice.GroupFiltered = filtered && !filtered->isNull() && filtered->asInteger() == 1;
    };
    // A group travels as one id with its filtered mark, and picked contacts or companies travel as
    // a list of ids. The fields that belong to the other form keep their initial values.
    switch (dialog.Kind()) {
    case TfrmEventMemberEdit::ekContactGroup:
        choice.Kind = TAudienceKind::ContactGroup;
        groupOf(dmMain->cdGroup, dialog.ContactGroupId());
        break;
    case TfrmEventMemberEdit::ekContacts:
        choice.Kind = TAudienceKind::Contacts;
        choice.Ids = dialog.SelectedContactIds();
        break;
    case TfrmEventMemberEdit::ekCompanyGroup:
        choice.Kind = TAudienceKind::CompanyGroup;
        groupOf(dmMain->cdCompanyGroup, dialog.CompanyGroupId());
        break;
    case TfrmEventMemberEdit::ekCompanies:
        choice.Kind = TAudienceKind::Companies;
        choice.Ids = dialog.SelectedCompanyIds();
        break;
    }
    return choice;
}

// Builds the section in a fixed order: the lookup lists, the filter and frame, the dialogs, the
// Host callbacks, and last the start at the remembered group. The callbacks hold the main window
// by reference, so it must outlive the frame.
TfmMarketing *createMarketingFrame(TfrmMain &main, QWidget *host)
{
    // Lists that are already open are left as they are; only closed ones are opened.
    for (morvane::db::DataSet *list : {dmMarketing->cdEventType, dmMarketing->cdEventState,
                                       dmMarketing->cdEventStage, dmMarketing->cdEventRole})
        if (!list->isActive())
            dmMarketing->Open(*list);
    auto *filter = new TfmMarketingFilter(nullptr);
    auto *frame = new TfmMarketing(host, filter);
    // The campaign and group dialogs belong to the main window and live for the run; the others
    // are made on first use.
    auto *dialog = new TfrmMarketingEdit(&main);
    dialog->dsMainEdit->setDataSet(dmMarketing->cdMarketingEvent);
    frame->EditDialog = dialog;
    // The add-info part of the dialog has to be told which campaign it belongs to before its
    // values are saved; these two callbacks let the frame do both without knowing the dialog's
    // type.
    frame->SetAddInfoSubject = [dialog](qint64 id) { dialog->AddInfo->SubjectId = int(id); };
    frame->SaveAddInfoValues = [dialog] { dialog->AddInfo->SaveValues(); };
    auto *groupDialog = new TfrmMarketingGroupEdit(&main);
    groupDialog->dsMainEdit->setDataSet(dmMarketing->cdMarketingEventGroup);
    frame->GroupDialog = [groupDialog] { return static_cast<TfrmEditTemplate *>(groupDialog); };
    // The dialog is a child of the frame and goes with it, while the static pointer stays. Being a
    // guarded pointer, it is null by then, so a frame made later gets a new dialog and not a
    // dangling one. The team, product and audience dialogs below work the same way.
    frame->StageDialog = [frame] {
        static QPointer<TfrmEventStageInEvent> stages;
        if (!stages) {
            stages = new TfrmEventStageInEvent(frame);
            stages->dsMainEdit->setDataSet(dmMarketing->cdEventStageInEvent);
        }
        return static_cast<TfrmEditTemplate *>(stages.data());
    };
    frame->TeamDialog = [frame] {
        static QPointer<TfrmEventTeamEdit> team;
        if (!team) {
            team = new TfrmEventTeamEdit(frame);
            team->dsMainEdit->setDataSet(dmMarketing->cdEventTeam);
        }
        return static_cast<TfrmEditTemplate *>(team.data());
    };
    frame->ProductDialog = [frame] {
        static QPointer<TfrmProductInEventEdit> products;
        if (!products) {
            products = new TfrmProductInEventEdit(frame);
            products->dsMainEdit->setDataSet(dmMarketing->cdProductInEvent);
        }
        return static_cast<TfrmEditTemplate *>(products.data());
    };
    // Runs the dialog modally and reads the choice after it closes, which works because the dialog
    // is kept and not destroyed on closing. An answer other than Accepted gives an empty optional,
    // which differs from an accepted choice with no ids in it.
    frame->Host.ChooseAudience = [frame]() -> std::optional<TAudienceChoice> {
        static QPointer<TfrmEventMemberEdit> audience;
        if (!audience)
            audience = new TfrmEventMemberEdit(frame);
        if (audience->exec() != QDialog::Accepted)
            return std::nullopt;
        return AudienceChoiceOf(*audience);
    };
    frame->Host.GroupCondition = groupCondition;
    frame->Host.ShowRecord = [&main](int section, qint64 id) { main.ShowSection(section, id); };
    frame->Host.ShowTask = [&main](qint64 id, qint64 managerId, const QDateTime &from, const QDateTime &to) {
        main.ShowTaskSection(int(id), int(managerId), from, to);
    };
    frame->Host.ShowInvoice = [&main](qint64 id, const QDateTime &from, const QDateTime &to) {
        main.ShowInvoiceSection(int(id), from, to);
    };
    frame->Host.ShowProduct = [](qint64 productId) {
        PickDictionaryRecord(16, nullptr, QString(), QString(), false, false, false, productId);
    };
    frame->Host.PickTemplate = [] {
        // The picker's result is passed on unchanged, so the caller has to treat 0 or less as no
        // template chosen.
        return qint64(PickDictionaryRecord(54, nullptr, {}, {}, true, false, false, 0));
    };
    frame->Host.SetStatusText = [&main](const QString &text) { main.SetStatusText(text); };
    frame->Host.SetStatusProgress = [&main](int max, int position) { main.SetStatusProgress(max, position); };
    int lastGroup = 0;
    // The remembered group is only a convenience. If reading it fails, the failure is logged and
    // the section starts with group 0 instead of not opening at all.
    try {
        lastGroup = ReadRegistryInteger(u"Marketing\\LastGroup"_s, u"Group_id"_s, 0);
    } catch (const std::exception &e) {
        qWarning() << "last campaign group not read:" << e.what();
    }
    // Comes last so that whatever the start triggers finds the dialogs and callbacks already set.
    frame->Start(lastGroup);
    return frame;
}

} // namespace

void RegisterMarketingSection(TfrmMain &main)
{
    TSectionDef def;
    def.Id = SectionId::Campaigns;
    def.History = THistoryRule::WhenNotCurrent;
    def.WhenCurrent = TCurrentRule::Stop;
    def.CreateFrame = [&main](QWidget *host) -> QWidget * { return createMarketingFrame(main, host); };
    // The casts from QWidget in these callbacks are valid because CreateFrame of this definition
    // made the frame.
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmMarketing *>(frame)->dsMain->setEnabled(enabled);
    };
    def.ShowAtRecord = [](QWidget *frame, const QVariant &record) {
        return static_cast<TfmMarketing *>(frame)->ShowEvent(RecordIdOf(record));
    };
    def.OptionsChanged = [](QWidget *frame, bool) {
        auto *marketing = static_cast<TfmMarketing *>(frame);
        // With the remembered statement emptied, the rebuilt one differs from it even when its
        // text comes out the same as before, so the list cannot be taken for unchanged after the
        // options were edited.
        marketing->LastListSql.clear();
        marketing->BuildMarketingEventSql();
    };
    // The description goes; the last group and filter are written when the frame goes.
    def.Close = [](QWidget *frame) {
        auto *marketing = static_cast<TfmMarketing *>(frame);
        // Saved before the registry is touched and outside the try block, so a failing registry
        // write cannot keep the description from being stored.
        marketing->SaveDescription();
        try {
            // The key and value name must match those read in createMarketingFrame, or the next
            // run starts without the group. A failure is logged and goes no further, so it does
            // not stop the closing.
            WriteRegistryInteger(u"Marketing\\LastGroup"_s, u"Group_id"_s, int(marketing->LastGroupId));
        } catch (const std::exception &e) {
            qWarning() << "last campaign group not stored:" << e.what();
        }
    };
    TNewRecordCommand create;
    create.Name = u"Create Campaign"_s;
    // Asked at the time of use, because the campaign list can be opened or closed long after
    // registration.
    create.ListOpen = [] { return dmMarketing->cdMarketingEvent->isActive(); };
    create.NotActiveKey = u"msgMarketingPageIsNotActive"_s;
    create.CantActivateKey = u"msgCantActivateMarketingPage"_s;
    // Gives the id of the new campaign, or an empty value when there is no frame or no record was
    // added. The bare id is enough, as ShowAtRecord above takes nothing else from the record. It
    // is read from the list's current row, which must still be the new one.
    create.Create = [&main]() -> QVariant {
        TfmMarketing *frame = ensureMarketingFrame(main);
        if (!frame || !frame->AddRecord())
            return {};
        return dmMarketing->cdMarketingEvent->field(u"id"_s).value();
    };
    def.NewRecords << create;
    // The definition is moved into the registry, so everything has to be set before this line. The
    // commands are updated after it so that they include "Create Campaign".
    Sections().Register(std::move(def));
    main.UpdateSectionCommands();
    main.RequiredFieldHooks.push_back([] {
        // Reads the setting at each call, so the marks follow its value at that time and not the
        // one at registration.
        MarkObligatoryFields(*dmMarketing->cdMarketingEvent, SharedSettings.ObligatoryMarketingFields);
    });

    // An audience changed in the companies or contacts section is recounted by its campaign.
    ContactEventRecountHook() = [](qint64 eventId) {
        // The hook is global and may be called while there is no marketing module; the recount is
        // then skipped.
        if (dmMarketing)
            dmMarketing->RecountEvent(eventId);
    };
    // The company filter's campaign and task fields choose from these; the filter reads them when
    // it needs them, after login, so the campaign list takes the rights of the user who logged in.
    QMap<QString, morvane::db::DataSet *> &lists = TfmCompanyFilter::OtherLists();
    // Only the pointer is entered here and no data is read. The marketing module must therefore
    // exist at registration, while the task module may be absent, in which case its list is not
    // entered.
    lists.insert(u"cdEventLookup"_s, dmMarketing->cdEventLookup);
    if (dmTask)
        lists.insert(u"cdTaskType"_s, dmTask->cdTaskType);
}
