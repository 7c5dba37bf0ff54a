#pragma once

// The access-rights tab of a record: the users and groups granted on the current record with
// their read and write flags, a grant added for every selected record of the host list at once,
// and grants deleted.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class TWebStyleButton;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

// The pick of one grantee from the grantee list (the dictionary "Contacts and groups"), which the
// picker registers; tests use a double.
class IGranteePicker
{
public:
    virtual ~IGranteePicker() = default;
    // Shows the list for a single pick; true leaves the list on the picked row.
    virtual bool PickGrantee(morvane::db::DataSet &grantees) = 0;
};
void SetGranteePicker(IGranteePicker *picker);
IGranteePicker *GranteePicker();

// Shows the contacts section on a user; the contacts section registers it, and every rights tab
// made afterwards goes there unless its host sets its own.
std::function<void(qint64 contactId)> &RightsContactNavigation();

class TfmSubjectRights : public QWidget
{
    Q_OBJECT
public:
    explicit TfmSubjectRights(QWidget *parent = nullptr);
    ~TfmSubjectRights() override;

    // The entity's rights table; only a name that CheckRightsTable accepts. Sets CanEdit.
    void SetRightsTable(const QString &table);
    QString RightsTable() const { return m_rightsTable; }
    // Shows the grants of the record.
    virtual void SetSubject(qint64 subjectId);
    qint64 SubjectId() const { return m_subjectId; }

    // Whether the user may change the grants shown; set by the host before each SetSubject.
    bool CanEdit = false;
    // The host's list: "Add..." grants on its selected rows.
    QPointer<morvane::grid::DataGrid> HostGrid;
    // Shows the contacts section on the user (RightsContactNavigation unless the host sets one).
    std::function<void(qint64 contactId)> OnGotoContact;

    morvane::db::DataSet *cdRight = nullptr;
    morvane::grid::DataGrid *grdRights = nullptr;
    QWidget *pnlButtons = nullptr;
    TWebStyleButton *btnSetRight = nullptr;
    TWebStyleButton *btnDeleteRight = nullptr;
    QMenu *pmGrid = nullptr;
    QAction *btnGotoRightsContact = nullptr;

    void UpdateButtons();
    // A click on a flag of the focused row: write toggles and switching it on sets read too;
    // read clears both when both are set, else toggles.
    void ToggleRight(const QString &fieldName);
    void AddRight();
    void DeleteRights();
    void RefreshKeepPosition();

protected:
    // What the default-rights tab changes.
    virtual QString ListSql() const;
    virtual void SetListParams();
    virtual QString WriteTable() const { return m_rightsTable; }
    virtual int DataType() const { return 0; }
    // The current user's right on the target of "Add...".
    virtual int TargetRight(qint64 targetId) const;
    virtual void AfterDelete();
    virtual void Retranslate();

    bool eventFilter(QObject *watched, QEvent *event) override;

    qint64 m_subjectId = 0;
    QString m_rightsTable;

private:
    void openList();
    void addGrant(const QVariant &groupId, const QVariant &userId, int canWrite);
};
