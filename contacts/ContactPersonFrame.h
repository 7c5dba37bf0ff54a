#pragma once

// The contacts section: contact groups beside the list of the group's contacts that pass the
// filter and that the user may read, the commands on contacts and groups, and the statistics page.

#include "ContactDates.h"
#include "ContactList.h"
#include "InnerFrameTemplate.h"
#include "ListColumns.h"

#include <QMap>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QSplitter;
class TfmAddInfo;
class TfmAddInfoInner;
class TfmDefaultRights;
class TfmFile;
class TfmFilterTemplate;
class TfmPhones;
class TfmSubjectRights;
class TfrmContactDateEdit;
class TRBCalendar;
class TWebPageControl;
class TfrmGroupEdit;
class TWebPanel;
class TWebStyleButton;
class TWebTabSheet;

namespace morvane::grid {
class DataTreeList;
}

class TfmContact : public TfmInnerTemplate
{
    Q_OBJECT
public:
    explicit TfmContact(QWidget *owner);
    ~TfmContact() override;

    morvane::grid::DataTreeList *tlGroups = nullptr;
    morvane::db::DataSource *dsGroups = nullptr;
    TWebPanel *pnlGroups = nullptr;
    TWebPanel *pnlFilters = nullptr;
    QWidget *pnlFilterHost = nullptr; // the filter frame goes here
    TWebPanel *pnlReports = nullptr;
    QLabel *lblMessage = nullptr; // stands in for the list while it is not built
    QSplitter *spDetails = nullptr;
    TWebPanel *pnlDetails = nullptr; // "History"
    TWebTabSheet *tsStatistics = nullptr;

    // The detail tabs of "History".
    TWebPageControl *pcDetails = nullptr;
    TWebTabSheet *tsTask = nullptr, *tsProject = nullptr, *tsInvoices = nullptr;
    morvane::grid::DataGrid *grdTask = nullptr, *grdSales = nullptr, *grdInvoice = nullptr;
    morvane::db::DataSet *cdTask = nullptr, *cdSale = nullptr, *cdInvoice = nullptr;
    // The campaigns whose audience holds the contact.
    TWebTabSheet *tsMarketingEvent = nullptr;
    morvane::grid::DataGrid *grdMarketingEvent = nullptr;
    morvane::db::DataSet *cdEventMember = nullptr;
    TWebStyleButton *btnAddEvent = nullptr, *btnDeleteEvent = nullptr;
    QAction *miGotoEvent = nullptr, *miGotoEventResponsible = nullptr;
    // The campaign picker (its id, below 1 for none), the campaign's recount of its audience and
    // the marketing section at a campaign: none until the program has campaigns.
    std::function<qint64()> PickEvent;
    std::function<void(qint64 eventId)> RecountEvent;
    std::function<void(qint64 eventId)> GotoEvent;
    bool AddToEvent();
    bool DeleteFromEvent();
    void ToggleEventResponse();
    TWebTabSheet *tsGroup = nullptr, *tsDateEvent = nullptr, *tsProfile = nullptr, *tsFile = nullptr;
    TWebTabSheet *tsDescription = nullptr, *tsAccess = nullptr, *tsDefaultAccess = nullptr,
                 *tsPhones = nullptr;
    morvane::grid::DataGrid *grdGroup = nullptr;
    morvane::db::DataSet *cdContactGroups = nullptr;
    TWebStyleButton *btnDeleteFromGroup = nullptr;
    TRBCalendar *calDates = nullptr;
    morvane::grid::DataGrid *grdDates = nullptr;
    QLabel *lblDayCaption = nullptr, *lblSelectedDay = nullptr, *lnkDatesView = nullptr;
    TWebStyleButton *btnAddDate = nullptr, *btnEditDate = nullptr, *btnDeleteDate = nullptr;
    TfrmContactDateEdit *DateDialog = nullptr;
    TContactDayIndex DayIndex;
    TfmAddInfo *fmAddInfo = nullptr;
    TfmFile *fmFile = nullptr;
    TfmSubjectRights *fmRights = nullptr;
    TfmDefaultRights *fmDefaultRights = nullptr;
    QLabel *lblDefaultRightsNote = nullptr; // why the default rights are read-only
    TfmPhones *fmPhones = nullptr;
    // The linked messages: made only when the program offers the tab.
    TWebTabSheet *tsEmail = nullptr;
    class ILinkedMessageTab *fmLinkedMessage = nullptr;
    TWebTabSheet *tsSource = nullptr, *tsLoyalty = nullptr, *tsPlan = nullptr, *tsInterest = nullptr;
    class TfmDetailListTab *fmSource = nullptr, *fmLoyalty = nullptr, *fmPlan = nullptr,
                           *fmInterest = nullptr;
    class TfmChapterReport *fmReports = nullptr;
    // Shows the contacts section on a user from the rights tabs.
    std::function<void(qint64 contactId)> GotoContact;
    // Shows the companies section on a company.
    std::function<void(qint64 companyId)> GotoCompany;
    QAction *miGotoCompany = nullptr;
    QAction *miGotoResponsible = nullptr;
    QWidget *pnlStatistics = nullptr;
    QMenu *pmGroup = nullptr;
    QAction *miAddGroup = nullptr;
    QAction *miEditGroup = nullptr;
    QAction *miDeleteGroup = nullptr;
    QAction *miRefreshGroups = nullptr;
    TWebStyleButton *btnCall = nullptr;
    TWebStyleButton *btnCreateTask = nullptr;
    TWebStyleButton *btnCreateNote = nullptr;
    TWebStyleButton *btnSendEmail = nullptr;
    TWebStyleButton *btnSendEmailToAll = nullptr;
    QCheckBox *chShowEditWindow = nullptr;
    QCheckBox *chUseTemplate = nullptr;

    // Set by the owner.
    TfmFilterTemplate *FilterFrame = nullptr;
    // Whether the list shows rows only under a filter ("ShowDataOnlyWithFilter").
    std::function<bool()> OnlyWithFilter;
    // Whether the call-centre client is connected; "Call to contact" clicks this.
    std::function<bool()> CallConnected;
    // Dials the current contact: kind 1 for an employee, 2 for a contact.
    std::function<void(int kind, qint64 contactId)> CallContact;
    // Makes the statistics chart on its page and builds it for the contact set.
    std::function<void(QWidget *page, const QString &where, const morvane::db::Params &params)> BuildChart;
    // "Create task": a task starting now with the contact and its company (null for none).
    std::function<void(qint64 contactId, const QVariant &companyId)> CreateTask;
    // After the dialog: whether it filled the contact from its company.
    std::function<bool()> DialogFilledFromCompany;

    void OpenGroups();
    void RefreshContactList();
    void RefreshDetails();
    // Selects the detail page of that index in the pages' designed order (the plug-in pages
    // follow the built-in ones), whatever order the user gave them; a page that does not exist
    // or that the user hid, and -1, leave the page as it is. True when the page was selected.
    bool SelectDetailPage(int index);
    static const QStringList &DetailPageNames();
    void UpdateWriteRight();
    void UpdateButtons() override;
    void SaveDescription();

    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;
    void btnNewClick() { AddRecord(); }

    // Drops the contacts (ids) on the group; the rules of AddContactsToGroup apply.
    void DropContacts(const QVariantList &contactIds, const QVariant &groupId);
    bool CanDropContacts(const QVariant &groupId) const;
    bool CanMoveGroup(const QVariant &groupId, const QVariant &newParentId) const;

    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void RefreshGroups();

    // The groups tab: removes the contact from the selected groups (the Delete key too).
    void RemoveFromGroups();
    // The dates tab.
    void AddDate();
    void EditDate();
    void DeleteDates();
    void ShowDatesAsList(bool list);
    // A click on the calendar: the row of exactly that date.
    void CalendarDayChosen();
    // "Filter" and "FilterText" of the section's reports for the selected contacts.
    struct TReportFilter
    {
        QString filter, filterText;
    };
    TReportFilter ReportFilter() const;
    // Whether the default-rights tab may change the contact's default grants.
    bool DefaultRightsEditable(bool worker, qint64 contactId) const;
    // The message key that tells a user why he may not change them; empty when he may, and for
    // an administrator, whose read-only case is only a missing write right.
    QString DefaultRightsNote(bool worker, qint64 contactId) const;

    // The mail store's side of "Send e-mail"; without Compose the mail commands stay disabled.
    struct TMailComposer
    {
        // Whether the user has a default account (the store says why not).
        std::function<bool()> CheckDefaultAccount;
        // A template picked from the templates dictionary; below 1 when none was.
        std::function<int()> PickTemplate;
        // One message to the address with "#TONAME#", "#TOADDR#" and "#SEX=" filled; templateId 0 for none.
        std::function<void(const QString &address, const QMap<QString, QString> &macros, int templateId,
                           bool showWindow)>
            Compose;
    };
    TMailComposer Mail;
    // The main window's status bar while messages are built.
    std::function<void(int max, int position)> SetStatusProgress;
    std::function<void(const QString &text)> SetStatusText;
    void SendEmail();
    void SendEmailToAll();

    // "Create note": the current contact's name, empty without one.
    QString NoteText() const;

    // The state the list was built for.
    bool Suspended = false;
    bool RefreshForced = false;
    qint64 ListGroup = -1;
    QWidget *ListPage = nullptr;
    QString WhereText;
    morvane::db::Params WhereParams;
    qint64 StartGroup = 0;
    qint64 CurrentGroup = 0;
    QStringList OldPhones;

    static inline const QString RegistryPath = QStringLiteral("\\Software\\Morvane\\CRM\\Contacts");
    static QString LastFilterFileName();

protected:
    void Retranslate() override;

private:
    void groupChanged();
    void afterDialog(bool added);
    // The additional-information editor of the contact dialog; null for another dialog.
    TfmAddInfoInner *addInfoEditor() const;
    void prepareAddInfo(qint64 contactId);
    // The contact's additional values and phone rows, written inside its post's transaction.
    void writeDetails(qint64 id, bool copied);
    void writePhones(qint64 id);
    void copyCompanyPhones(qint64 id);
    QVariant groupValue(const QString &field) const;
    QVariant groupValueOf(const QVariant &groupId, const QString &field) const;
    bool groupCommandsEnabled() const;
    void readSettings();
    void writeSettings() const;
    void buildDetails();
    void buildGroupsTab();
    void buildEventsTab();
    void refreshEvents(qint64 contactId);
    void updateEventButtons();
    void retranslateEventsTab();
    TDetailColumns m_eventColumns;
    morvane::grid::DataGrid *listTab(TWebTabSheet *sheet, const char *gridName, const QString &layoutKey,
                                     morvane::db::DataSet *&list);
    void buildDatesTab();
    void refreshDates(qint64 contactId);
    qint64 m_datesContact = -1; // whose dates the tab shows
    void updateDetailButtons();
    QVariantList selectedIds(morvane::grid::DataGrid *grid, morvane::db::DataSet *list) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void composeFor(int templateId);
    QVariant m_lastContact; // the contact to stay on when the list is rebuilt
    int m_rowChanges = 0;   // the list's row changes the write right followed
};
