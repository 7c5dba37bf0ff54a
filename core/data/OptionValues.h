#pragma once

// The current values of the user's general settings. The options dialog loads and edits them;
// the rest of the program reads them here.

#include <QString>
#include <QTime>

namespace morvane::core {

struct OptionValues
{
    // "General"
    bool autoCalcSale = false;
    QString tempPath;
    bool fileEdit = true;
    bool highlightDelayed = false;
    bool onlyWithFilter = false;
    bool startTaskTimer = true;
    bool activateAddInfo = false;
    bool reportDialogSelectAll = true;
    bool expandTree = true;
    bool checkTaskStatus = true;
    bool checkGotoRecord = true;
    // "Phones": default phone types 1 to 4, -1 for none
    int defaultPhoneType[4] = {-1, -1, -1, -1};
    // "Additional"
    int homeDateRange = 7;
    QString saleDateBegin; // as the editors show them: dd.MM.yyyy
    QString saleDateEnd;
    bool dueSales = true;
    bool dueTask = true;
    bool checkName = true;
    bool checkPhone = true;
    bool checkEmail = true;
    bool checkCompanyName = true;
    bool checkCompanyPhone = true;
    bool checkCompanyEmail = true;
    // "Task"
    int alarmCheckInterval = 1;
    QString alarmFileName;
    bool workDay[7] = {true, true, true, true, true, false, false}; // Monday to Sunday
    QTime startTime{9, 0};
    QTime endTime{18, 0};
};

// The values of the program's options dialog; null while it has none.
const OptionValues *CurrentOptions();
// The options dialog hands its values over (not owned), or null when it goes.
void SetCurrentOptions(const OptionValues *values);

} // namespace morvane::core

// The default temporary folder: "CRM_temp-" + the user's name in the system's temporary folder,
// created private (0700). One that is a link, not a folder, someone else's or open to others is
// not used: the error text is set and a fresh private folder is made in its place. With a
// trailing separator. The fresh folders, and the copies in them, go when the program ends.
QString DefaultTempFolder(QString *error);
// Removes the fresh folders DefaultTempFolder made so far; it runs at the program's end.
void RemoveFallbackTempFolders();
