#pragma once

#include "CallCentreLibrary.h"

#include <QString>

// Puts the call-centre client into the main window: its menu and bar, the processor's host, the
// tabs on the extra panel and the sections' commands the call tabs use.
void WireCallCentre(const QString &settingsFile);
// Lets the processor go before the main window and the data modules.
void UnwireCallCentre();
// Where the client comes from: the library beside the program unless a factory is set (a program
// that links the client itself); null goes back to the library.
void SetCallCentreClientFactory(TCreateCallCentreClient factory);
