#pragma once

#include <QString>

// Puts the call-centre client into the main window: its menu and bar, the processor's host, the
// tabs on the extra panel and the sections' commands the call tabs use.
void WireCallCentre(const QString &settingsFile);
// Lets the processor go before the main window and the data modules.
void UnwireCallCentre();
