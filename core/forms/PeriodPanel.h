#pragma once

class QComboBox;
class QDateEdit;

// The period panel of a section: two date edits and a preset list. The guard is the frame's own
// flag that stops its date handlers (and reload) while the program itself sets the edits.

// Mends a range whose end is before its start: warns, then moves the other edit to the one the
// user changed. Returns false while the guard is held, so the caller skips its reload.
bool AcceptPeriodDates(QDateEdit &from, QDateEdit &to, bool &guard, bool fromChanged);

// Shows the preset the dates match, the guard held so the list's change does not reload.
void ShowPeriodPreset(QComboBox &period, int index, bool &guard);
