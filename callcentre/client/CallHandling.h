#pragma once

// What the call processor does with calls: the tabs of incoming and outgoing calls, the dial
// tab, hold and transfer, and the records a completed call leaves in the CRM database.

#include "CallDetailsFrame.h"
#include "CallProcessor.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

class TfmCallCenterDial;

class TCallHandling : public CallHandler
{
public:
    TCallHandling() = default;

    // CallHandler
    void RefreshCallFrames() override;
    void CallDeallocated(int call, bool askToRegister) override;
    void FillCalledNumber(int call) override;
    void FillCallerNumber(int call) override;
    void IncomingCall(int call) override;
    void IncomingCallCounted(int call) override;
    void Redirection(int call) override;
    void Handset(int call) override;
    void OutgoingCall(int call) override;
    void OutgoingCallConnected(int call) override;
    void OutgoingCallBusy(int call) override;
    void SetCallHold(int call, int holdType) override;
    void UnholdCall(int call) override;
    void CallFinished(int call) override;
    bool HasCallTab(int call) override { return FindCallDetails(call) != nullptr; }

    // The user's hold, transfer or release of a call.
    void ChangeCallHold(int call, int holdType);
    void HandleIncomingCall(int call);
    TfmCallDetails *ShowCallDetails(const TCallDetails &details);
    void OpenDialFrame(int call, int kind, qint64 subjectId, const QString &number, qint64 taskId);
    void CloseDialFrame(int call, bool force);
    void DialTask(qint64 taskId);
    bool CompleteCall(TCallDetails details);
    // The main window's "Incoming call" command: a tab for a typed number.
    void RegisterIncomingCall();
    // The main window's dial command for the current section's record.
    void DialFromSection(int kind, qint64 subjectId);

    TfmCallDetails *FindCallDetails(int call);
    TfmCallDetails *FindCallDetailsBySheet(const QWidget *sheet);
    TfmCallDetails *FindActiveCallTab();
    TfmCallDetails *FindCallTabByHoldType(std::initializer_list<int> holdTypes);
    void ActivateBestCallTab();
    TfmCallCenterDial *DialFrame() const;

    void SetDialTarget(int kind, qint64 subjectId, const QString &number);
    void ClearDialTarget() { SetDialTarget(0, -1, QString()); }
    int DialTargetKind = 0;
    qint64 DialTargetSubjectId = -1;
    QString DialTargetNumber;

private:
    bool TakeHoldEcho(int call, int holdType);
    // Per call: the hold events (0 release, 1 hold, 2 transfer) the line owes for the user's requests.
    QHash<int, QList<int>> m_holdEchoes;
    bool CreateCompany(TCallDetails &details);
    bool CreateContact(TCallDetails &details);
    void AddPhone(const TCallDetails &details);
    qint64 CreateTask(const TCallDetails &details);
    bool EditTask(qint64 taskId, const TCallDetails &details);
    bool EnsureList(const std::function<bool()> &open, const std::function<void()> &ensure,
                    const QString &question, const QString &failure);

    int m_incomingCounter = 0;
    QString m_lastTypedNumber;
};

// Call notes kept on the server's call.
int GetHoldType(int call);
qint64 GetCallTaskId(int call);
void SetCallTaskId(int call, qint64 taskId);
bool TaskExists(qint64 taskId);
// The named fields of the first row; false without a row. Blobs read as text, nulls unassigned.
bool ReadQueryValues(const QString &sql, const morvane::db::Params &params, const QStringList &fields,
                     QVariantList &values);
bool ReadTaskValues(qint64 taskId, const QStringList &fields, QVariantList &values);

// The handling the main window gives the processor; made on first use.
TCallHandling &CallHandling();
