#pragma once

// The mail routines that open and fill windows: starting a send/receive run, the message window
// for a new, stored, answered or forwarded message, and the viewer of a stored message.

#include <QDateTime>
#include <QList>
#include <QString>

class IMessageContentFrame;
class IMessageEditorWindow;
class QWidget;

enum TMessageEditorMode { emOpen = 0, emReply = 1, emReplyAll = 2, emForward = 3 };

// Starts the single send/receive window, or shows the one that exists unless silent.
void StartSendReceive(bool silent, bool receive, bool send);

// The message window opened last; OpenMessageEditor sets it.
IMessageEditorWindow *CurrentMessageEditor();
// A window that closes is forgotten: it is no longer current nor open.
void ForgetMessageEditor(IMessageEditorWindow *window);
// The windows OpenMessageEditor opened and not yet forgotten, the last opened last.
const QList<IMessageEditorWindow *> &OpenMessageEditors();

// Opens a message window for a new message (id 0, from a template when given) or for a stored
// one in a mode; null while no window factory is registered.
IMessageEditorWindow *OpenMessageEditor(qint64 messageId, qint64 templateId, bool readOnly, int mode,
                                        bool modal);

// Makes the viewer on the panel when there is none yet and shows the message in it.
void ShowMessageContent(IMessageContentFrame *&frame, QWidget *grid, QWidget *panel, bool prepareFiles,
                        bool readOnly, qint64 messageId);

// The current window's To, Copy and Blind copy from the stored recipients of the message.
void FillRecipientEdits(qint64 messageId);
// Puts the header block of the answered message in front of the current window's body.
void QuoteAnsweredMessage();
