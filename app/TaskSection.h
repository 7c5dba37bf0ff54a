#pragma once

#include <QDateTime>
#include <QVariant>

class TfmTask;
class TfrmMain;

// Enters the tasks section and the task factory; the section is made on first use.
void RegisterTaskSection(TfrmMain &main);
// The tray's "show section": the tasks section at the task, for the user, in a period that
// holds the two moments.
void ShowTaskFromTray(TfrmMain &main, qint64 taskId, const QVariant &userId, const QDateTime &from,
                      const QDateTime &to);
