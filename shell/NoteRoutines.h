#pragma once

#include "RemoteWindow.h"

#include <QString>

#include <optional>

// The main program's side of the notes program: find it, start it, command it.

// The notes program's command window, when it runs.
std::optional<morvane::messages::RemoteWindow> FindNotesWindow();
// True when a command may be sent: the notes program runs, or was started from programFolder
// (without a shell) and its window appeared within about five seconds. Otherwise the user is
// told "msgCantLaunchNotes" with the program's path, and false.
// startedPid, when given, receives the id of a process started here (0 when none was).
bool EnsureNotesRunning(const QString &programFolder, qint64 *startedPid = nullptr);
// The text goes through the registry value the notes program reads for its next new note.
void CreateNote(const QString &programFolder, const QString &text);
void ShowNote(const QString &programFolder, int noteId);
void DeleteNote(const QString &programFolder, int noteId);
