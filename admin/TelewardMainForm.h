#pragma once

// The administrator's main window: the pages over a running call-centre server, the tray icon,
// and the application of the settings.

#include "CallCenter.h"
#include "MessageWindow.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseEvents_Impl;
class TContainerEvents_Impl;
class TTrayIcon;
class TWebPageControl;
class TWebTabSheet;

class TfrmTelewardMain : public QWidget
{
    Q_OBJECT
public:
    // The tray icon is the window's to show and hide; without a system tray, closing the window
    // ends the program. Settings.ini is the file of the [CallCenter] section.
    TfrmTelewardMain(TTrayIcon *tray, bool trayAvailable, const QString &settingsFile,
                     QWidget *parent = nullptr);
    ~TfrmTelewardMain() override;

    void LoadLocalSettings();
    void SaveLocalSettings();
    void ConnectToServer();
    void SubscribeServerEvents();
    void UnsubscribeServerEvents();
    void LoadServerPages();
    void UpdateControlStates();
    bool CheckIniFilesDirectory();
    bool TestDatabaseConnection(bool showSuccess);
    // True when everything was sent and saved; otherwise the window stays marked.
    bool ApplySettings();

    bool IsConnected() const;
    bool Modified() const { return m_modified; }
    morvane::messages::MessageWindow *Handle() { return &m_handle; }

    // The list rebuilds, each selecting `select` when it is given.
    void FillLinesList(ContainerItem_ptr select = ContainerItem::_nil());
    void FillRulesList(ContainerItem_ptr select = ContainerItem::_nil());
    void FillTranslateRulesList(ContainerItem_ptr select = ContainerItem::_nil());
    void FillOperatorsList();

    // Commands of the buttons.
    void AddRule();
    void EditRule();
    void DeleteRule();
    void AddTranslateRule();
    void EditTranslateRule();
    void DeleteTranslateRule();
    void MoveTranslateRule(bool up);
    void SetupConnectionString();
    void OkClick();
    void CancelClick();
    // "Закрыть" of the tray menu: the window goes for good.
    void CloseForGood();
    void ToggleVisible();

    // Pages and their controls.
    TWebPageControl *pcMain;
    TWebTabSheet *tsConnection, *tsGeneral, *tsRules, *tsTranslateRules, *tsOperators, *tsErrors;
    QRadioButton *rbLocal, *rbDistributed;
    QLineEdit *edServerName;
    QLabel *lblServerType;
    QLineEdit *edIniFilesPath;
    QCheckBox *cbCryptConnectionString;
    QPlainTextEdit *mmConnectionString;
    QPushButton *btnSetupConnection, *btnTestConnection;
    QRadioButton *rbLoading, *rbOrder;
    QLineEdit *edSystemPhoneNumber;
    QTreeWidget *lvLines;
    QCheckBox *cbRulesEnabled;
    QTreeWidget *lvRules;
    QPushButton *btnAddRule, *btnEditRule, *btnDeleteRule;
    QTreeWidget *lvTranslateRules;
    QPushButton *btnAddTranslateRule, *btnEditTranslateRule, *btnDeleteTranslateRule;
    QPushButton *btnTranslateRuleUp, *btnTranslateRuleDown;
    QTreeWidget *lvOperators;
    QPushButton *btnRefreshOperators;
    QCheckBox *cbAutoRefreshOperators;
    QTreeWidget *lvErrorLog;
    QPushButton *btnClearErrors;
    QPushButton *btnOK, *btnCancel, *btnApply;

signals:
    // The window has gone for good; the program ends.
    void Terminated();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    morvane::messages::LResult WndProc(quint32 message, qint64 wParam, qint64 lParam);
    void WMServerError();
    void WMOperatorsChanged();

    void BuildConnectionPage();
    void BuildGeneralPage();
    void BuildRulesPage();
    void BuildTranslateRulesPage();
    void BuildOperatorsPage();
    void BuildErrorsPage();
    void BuildTray();
    void SetModified();
    void ClearModified();
    void ListItemChanged(QTreeWidgetItem *item, int column);
    void ServerNameLeft();
    void IniFilesPathLeft();
    void PageChanging(TWebTabSheet *newPage, bool &allow);
    // Asks about unapplied changes; Yes discards them. False keeps the window.
    bool ConfirmDiscard();
    void DiscardChanges();
    void SetMemoText(const QString &text);
    QString MemoText() const;
    // The string apply sends: the memo's, or while the memo reads "SECURED" the one chosen
    // with "Настроить..." (empty: none).
    QString StringToSend() const;
    QString IniFilesFolder() const;
    void LoadLayouts();
    void SaveLayouts();

    TTrayIcon *m_tray;
    bool m_trayAvailable;
    QString m_settingsFile;
    morvane::messages::MessageWindow m_handle;
    bool m_modified = false;
    bool m_loaded = false;
    bool m_updating = false;
    bool m_loading = false;
    bool m_closingForGood = false;
    bool m_serverNameChanged = false;
    bool m_iniFilesPathChanged = false;
    bool m_memoChanged = false;
    QString m_chosenConnectionString;
    TBaseEvents_Impl *m_baseEvents = nullptr;
    TContainerEvents_Impl *m_containerEvents = nullptr;
};
