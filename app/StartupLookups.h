#pragma once

class TdmAddInfo;
class TdmMain;
class TfrmMain;

// The start-up's lookup steps open the reference lists of the main and additional-information data
// modules, so the dialogs' lookups show the stored values from the first time they are opened.
void RegisterStartupLookups(TfrmMain &main, TdmMain &mainData, TdmAddInfo &addInfo);
