#pragma once

// Settings that hold for every user of a database (table xr_SysInfo), read once after login.

#include "Money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace morvane::db {
class DataSet;
}

// Value types of xr_SysInfo.FieldDataType.
enum TSysInfoDataType : int { sdtString = 1, sdtInteger = 2, sdtFloat = 3, sdtDate = 4, sdtBoolean = 5 };

struct TSharedSettings
{
    bool UserCanExportGrid = true;
    bool UserCanSetDefaultRights = true;
    bool SetReadAccessAfterInsert = true;
    bool SetWriteAccessAfterInsert = false;
    // The step net unit prices are raised to; 0 switches it off.
    morvane::db::Money AmountDivisibleBy;
    QString PhoneMask;
    bool UserCanEditFullCompanyName = true;
    bool UserCanDeleteFiles = true;
    bool SaveFileHistrory = false;
    bool CheckPluginRight = false;
    bool NextTaskByProcessRequared = false;
    bool UserCanCustomizeTabsInHistory = true;
    bool UserCanDeleteRecords = true;
    bool UserCanEditOrdersDateAndNumber = true;
    QString ObligatoryContactFields = QStringLiteral("#NAME#");
    QString ObligatoryCompanyFields = QStringLiteral("#NAME#");
    QString ObligatoryMarketingFields = QStringLiteral("#NAME#");
    QString ObligatoryOpportunityFields = QStringLiteral("#Name#StartDate#Amount#CurrencyRate#SaleType_id#");
    QString ObligatoryOrderFields =
        QStringLiteral("#Amount#Currency_id#InvoiceDate#InvoiceType_id#Responsible_id#InvoicePaymentType_id#"
                       "SupplierCompany_id#");
    QString ObligatoryTaskFields =
        QStringLiteral("#Name#Type_id#StartDateTime#EndDateTime#TaskState_id#Manager_id#Priority_id#");
    bool ShowStrangeTask = true;
    bool SetAuthorReminder = true;
    int SetRightsToResponsible = 2;
    bool UserCanPrintData = true;
    bool UserCanChangeTaskDate = true;
    bool UserCanCreateTaskInPast = true;
    bool PastTaskReadOnly = false;
    bool InvoiceNumberUnique = false;
    bool ShowAllSalesInDetail = false;
    bool ProductPriceIncludeTax = false;
};

// The settings of this run (defaults until the main window reads them after login).
extern TSharedSettings SharedSettings;

// value := defaultValue; when the rows hold the code (matched exactly), the value becomes the
// column its FieldDataType names (a null column gives that type's empty value); a type other
// than 1 to 5 leaves the default. Moves the dataset's cursor.
void ReadSysInfoValue(morvane::db::DataSet *dataSet, const QString &code, const QVariant &defaultValue,
                      QVariant &value);

// Typed forms: a value that cannot be read as the type keeps the default; a flag is on only
// when the value is 1.
bool ReadSysInfoFlag(morvane::db::DataSet *dataSet, const QString &code, bool defaultValue);
int ReadSysInfoInt(morvane::db::DataSet *dataSet, const QString &code, int defaultValue);
double ReadSysInfoFloat(morvane::db::DataSet *dataSet, const QString &code, double defaultValue);
QString ReadSysInfoString(morvane::db::DataSet *dataSet, const QString &code, const QString &defaultValue);

// Marks as required every field whose upper-cased name, between '#', occurs in the upper-cased
// list (an Obligatory... setting); fields are never made optional here.
void MarkObligatoryFields(morvane::db::DataSet &dataSet, const QString &obligatoryList);

// Every setting of the table above from rows opened with the pattern "%"; missing codes keep
// their defaults.
TSharedSettings ReadSharedSettings(morvane::db::DataSet *dataSet);
