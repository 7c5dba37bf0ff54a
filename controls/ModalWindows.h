#pragma once

class QApplication;

// A modal window of the program (a dialog, a question) comes above the windows that stay on top,
// the desktop notes among them, so it is never shown under a note. Windows that are not modal keep
// their own stacking.
void KeepModalWindowsOnTop(QApplication &application);
