#pragma once

// The call-centre client's settings: the connection, the line, what a call's records get and
// the other switches. It edits the processor's values and applies them on OK.

#include "EditTemplate.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TCallPickBox;

class TfrmCallCenterOptions : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmCallCenterOptions(QWidget *parent = nullptr);
    ~TfrmCallCenterOptions() override;

    QTabWidget *pcOptions;
    QCheckBox *cbEnableCallCenter;
    QRadioButton *rbServerTypeLocal, *rbServerTypeDistributed;
    QLabel *lblServerName;
    QLineEdit *edServerName;
    TCallPickBox *edtTapiDevices;
    QLabel *lblLoadingWarning;
    // Phone type, task type, priority, state, result and contact role: incoming, then outgoing.
    std::array<QComboBox *, 12> edtDictionaries{};
    QCheckBox *cbSwitchToPause, *cbShowTrayToolTip, *cbFixInnerIncomingCalls, *cbFixInnerOutgoingCalls,
        *cbAutoCompleteCalls;
    bool LinesListStale = true;

    void SetActivePage(int pageIndex);
    void LoadFromProcessor();
    void UpdateEnabling();
    void ReloadLines();
    // After OK: the processor takes the values, reconnecting when the server changed.
    void ApplyOptions();
    // After Cancel: a processor let go of for listing another server's lines connects again.
    void RestoreConnection();
    int SelectedId(QComboBox *box) const;
    // The server type or name edited: the lines listed are another server's no more.
    void ServerValuesEdited();

private:
    void FillLines(bool selectCurrent);
    void LoadTaskResults(int column);
    int EditedServerType() const;

    bool m_processorReleased = false;
    int m_lineBefore = -1;
};
