#pragma once

// The user's general settings. One dialog lives for the whole run; the rest of the program reads
// its controls as the current values of the options.

#include "EditTemplate.h"
#include "OptionValues.h"

#include <QDate>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class TMailOptions;
class TWebPageControl;
class TWebTabSheet;

namespace morvane::db {
class DataSet;
}

class TfrmOptions : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // The options feed the row colours, the schedules' working week, the group trees and the
    // detail pages' profile tab for as long as the dialog lives.
    explicit TfrmOptions(QWidget *parent = nullptr, TMailOptions *mailOptions = nullptr);
    ~TfrmOptions() override;

    // Reads every page from the registry; what is missing keeps or gets its default.
    void LoadSettings();
    // Writes every page and hands the e-mail page to the mail options.
    void SaveSettings();
    // Lists the phone types (columns "id" and "Name") the "Phones" page offers.
    void SetPhoneTypeList(morvane::db::DataSet *phoneTypes);
    // Shows the dialog modally on the page of that index; true on OK.
    bool Execute(int pageIndex);

    // Folder and file choosers behind the "..." buttons; an empty answer keeps the editor's text.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &title)>;
    using FileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
    static FolderChooser setFolderChooser(FolderChooser chooser);
    static FileChooser setFileChooser(FileChooser chooser);

    TWebPageControl *pcOptions = nullptr;
    TWebTabSheet *tsGeneral = nullptr;
    TWebTabSheet *tsPhones = nullptr;
    TWebTabSheet *tsEmail = nullptr;
    TWebTabSheet *tsAdditional = nullptr;
    TWebTabSheet *tsTask = nullptr;
    TWebTabSheet *tsConfirmation = nullptr;

    // "General"
    QCheckBox *cbGlobalAutoCalcSale = nullptr;
    QLabel *lblTempPath = nullptr;
    QLineEdit *edtTempPath = nullptr;
    QToolButton *btnTempPath = nullptr;
    QCheckBox *cbFileEdit = nullptr;
    QCheckBox *cbHighLightDelayed = nullptr;
    QCheckBox *cbFilter = nullptr;
    QCheckBox *cbStartTaskTimer = nullptr;
    QCheckBox *dxActivateAddInfo = nullptr;
    QCheckBox *cbReportDialogSelectAll = nullptr;
    QCheckBox *dxExpandTree = nullptr;
    // "Phones"
    QLabel *lblDefaultTypes = nullptr;
    QLabel *lblPhone[4] = {};
    QComboBox *edtPhoneDesc[4] = {};
    // "E-mail"
    QCheckBox *cbUseInternalMailClient = nullptr;
    QCheckBox *cbAutoCheck = nullptr;
    QSpinBox *edtCheckPeriod = nullptr;
    QLabel *lblReadedTime = nullptr;
    QSpinBox *edtReadedTime = nullptr;
    QCheckBox *cbNewMailAlarm = nullptr;
    QLineEdit *edtNewMailAlarmFileName = nullptr;
    QToolButton *btnNewMailAlarmFile = nullptr;
    QCheckBox *cdNewMailTrayToolTip = nullptr;
    // "Additional"
    QLabel *lblHPDateRange = nullptr;
    QSpinBox *seHPDateRange = nullptr;
    QLabel *lblHPDateRangeDays = nullptr;
    QLabel *lblSaleDateBegin = nullptr;
    QLineEdit *edtSaleDateBegin = nullptr;
    QLabel *lblSaleDateEnd = nullptr;
    QLineEdit *edtSaleDateEnd = nullptr;
    QCheckBox *dxDueSales = nullptr;
    QCheckBox *dxDueTask = nullptr;
    QLabel *lblCheckContact = nullptr;
    QCheckBox *dxCheckFIO = nullptr;
    QCheckBox *dxCheckPhone = nullptr;
    QCheckBox *dxCheckEmail = nullptr;
    QLabel *lblCheckCompany = nullptr;
    QCheckBox *dxCheckCompanyName = nullptr;
    QCheckBox *dxCheckCompanyPhone = nullptr;
    QCheckBox *dxCheckCompanyEmail = nullptr;
    // "dTask"
    QLabel *lblAlarmCheckInterval = nullptr;
    QSpinBox *edtAlarmCheckInterval = nullptr;
    QLabel *lblAlarmCheckIntervalMin = nullptr;
    QLabel *lblAlarmFileName = nullptr;
    QLineEdit *edtAlarmFileName = nullptr;
    QToolButton *btnAlarmFile = nullptr;
    QLabel *lblWorkWeek = nullptr;
    QCheckBox *ch[7] = {}; // ch1 (Monday) to ch7 (Sunday)
    QLabel *lblStartTime = nullptr;
    QTimeEdit *edtStartTime = nullptr;
    QLabel *lblEndTime = nullptr;
    QTimeEdit *edtEndTime = nullptr;
    // "Confirmation"
    QCheckBox *dxCheckTaskStatus = nullptr;
    QCheckBox *dxCheckGotoRecord = nullptr;

    // The sales date editors' dates; an editor whose text is no date gives an invalid date.
    QDate SaleDateBegin() const;
    QDate SaleDateEnd() const;
    // Default phone types 1 to 4: the chosen type's id, -1 for none.
    int DefaultPhoneType(int number) const;

    // The values the controls hold now.
    const morvane::core::OptionValues &Values() const { return m_values; }

    void done(int result) override; // any close but OK discards the edits

protected:
    void btnOKClick() override;
    void Retranslate() override;

private:
    void buildPages();
    void setDefaults();
    void loadHomePage();
    void loadGlobal();
    void loadTask();
    void loadChecker();
    void loadMail();
    void saveMail();
    void updateMailEditors();
    void checkSaleDate(QLineEdit *editor);
    void setPhoneType(int number, int id);
    void publishValues();

    TMailOptions *m_mail;
    morvane::db::DataSet *m_phoneTypes = nullptr;
    int m_storedPhoneType[4] = {-1, -1, -1, -1};
    std::function<void()> m_restoreSeams;
    morvane::core::OptionValues m_values;
};

// The global dialog, created after the data modules.
extern TfrmOptions *frmOptions;
// Makes form the global dialog whose values the program reads (null: none).
void SetOptionsForm(TfrmOptions *form);
