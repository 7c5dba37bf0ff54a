#pragma once

// The contacts section: contact groups beside the list of the group's contacts that pass the
// filter and that the user may read, the commands on contacts and groups, and the statistics page.

#include "ContactList.h"
#include "InnerFrameTemplate.h"

#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QSplitter;
class TfmFilterTemplate;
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

    morvane::grid::DataTreeList *tlGroups;
    morvane::db::DataSource *dsGroups;
    TWebPanel *pnlGroups;
    TWebPanel *pnlFilters;
    QWidget *pnlFilterHost; // the filter frame goes here
    TWebPanel *pnlReports;
    QLabel *lblMessage; // stands in for the list while it is not built
    QSplitter *spDetails;
    TWebPanel *pnlDetails; // "History"
    TWebTabSheet *tsStatistics;
    QWidget *pnlStatistics;
    QMenu *pmGroup;
    QAction *miAddGroup;
    QAction *miEditGroup;
    QAction *miDeleteGroup;
    QAction *miRefreshGroups;
    TWebStyleButton *btnCall;
    TWebStyleButton *btnCreateTask;
    TWebStyleButton *btnCreateNote;
    TWebStyleButton *btnSendEmail;
    TWebStyleButton *btnSendEmailToAll;
    QCheckBox *chShowEditWindow;
    QCheckBox *chUseTemplate;

    // Set by the owner.
    TfmFilterTemplate *FilterFrame = nullptr;
    // Whether the list shows rows only under a filter ("ShowDataOnlyWithFilter").
    std::function<bool()> OnlyWithFilter;
    // Whether the call-centre client is connected; "Call to contact" clicks this.
    std::function<bool()> CallConnected;
    std::function<void()> CallContact;
    // Makes the statistics chart on its page and builds it for the contact set.
    std::function<void(QWidget *page, const QString &where, const morvane::db::Params &params)> BuildChart;
    // After the dialog: whether it filled the contact from its company, and the additional
    // information saved for the contact's id.
    std::function<bool()> DialogFilledFromCompany;
    std::function<void(qint64 contactId)> SaveAdditionalInfo;

    void OpenGroups();
    void RefreshContactList();
    void RefreshDetails();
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
    void afterDialog(bool added, bool copied);
    void writePhones();
    void copyCompanyPhones();
    QVariant groupValue(const QString &field) const;
    QVariant groupValueOf(const QVariant &groupId, const QString &field) const;
    bool groupCommandsEnabled() const;
    void readSettings();
    void writeSettings() const;

    QVariant m_lastContact; // the contact to stay on when the list is rebuilt
};
