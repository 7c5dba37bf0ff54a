#pragma once

// The phones tab of a contact or a company: the record's numbers with their types, edited one at a
// time, and the current number handed to the call centre's dial tab.

#include <QString>
#include <QWidget>

#include <array>

class TdmCallCenter;
class TdmModify;
class TfrmPhonesEdit;
class TWebStyleButton;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db
namespace morvane::grid {
class DataGrid;
}

// The call-centre client's dial tab, registered by the client when it starts.
class IPhoneDialer
{
public:
    virtual ~IPhoneDialer() = default;
    // The client is switched on and connected to its server.
    virtual bool IsConnected() = 0;
    // subjectKind: 1 a worker, 2 a contact, 3 a company; taskId -1 for none.
    virtual void OpenDialFrame(int callId, int subjectKind, qint64 subjectId, const QString &number,
                               qint64 taskId) = 0;
};
void SetPhoneDialer(IPhoneDialer *dialer);
IPhoneDialer *PhoneDialer();

class TfmPhones : public QWidget
{
    Q_OBJECT
public:
    TfmPhones(morvane::db::Connection &connection, TdmModify &modify, TdmCallCenter &callCenter,
              QWidget *parent = nullptr);
    ~TfmPhones() override;

    // Kind 0 a contact, 1 a company. canWrite: the section's write right for the record.
    void ShowPhones(int kind, qint64 subjectId, bool canWrite, bool isWorker);
    void ShowSubject(qint64 subjectId);
    int Kind() const { return m_kind; }
    qint64 SubjectId() const { return m_subjectId; }
    morvane::db::DataSet *List() const { return m_lists[static_cast<size_t>(m_kind)]; }

    void AddPhone();
    void CopyPhone();
    void EditPhone();
    void DeletePhones();
    void Dial();
    void UpdateButtons();
    void RefreshKeepPosition();
    TfrmPhonesEdit *PhoneDialog();

    bool CanEdit = true;
    morvane::grid::DataGrid *grdData = nullptr;
    TWebStyleButton *btnAdd = nullptr;
    TWebStyleButton *btnCopy = nullptr;
    TWebStyleButton *btnEdit = nullptr;
    TWebStyleButton *btnDelete = nullptr;
    TWebStyleButton *btnDial = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Retranslate();
    void bindGrid();

    morvane::db::Connection &m_connection;
    TdmModify &m_modify;
    TdmCallCenter &m_callCenter;
    std::array<morvane::db::DataSet *, 2> m_lists{};
    int m_kind = 0;
    qint64 m_subjectId = -1;
    bool m_isWorker = false;
};
