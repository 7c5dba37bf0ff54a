/*
 * Finds the notes program by its window, starts it if needed and sends it commands as window
 * messages. The three note commands share sendToNotes, which sends only after EnsureNotesRunning
 * has succeeded. A note's number travels in the message, a new note's text through the registry.
 */
#include "NoteRoutines.h"

#include "LocalizedDialogs.h"
#include "NotesMessages.h"
#include "Registry.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using morvane::i18n::msgFormat;
namespace msg = morvane::messages;

std::optional<msg::RemoteWindow> FindNotesWindow()
{
    return msg::FindWindow(notesWindowClass(), notesWindowCaption());
}

bool EnsureNotesRunning(const QString &programFolder, qint64 *startedPid)
{
    if (startedPid)
        *startedPid = 0;
    if (FindNotesWindow())
        return true;
    const QString program = QDir(programFolder).absoluteFilePath(QStringLiteral("notes"));
    // If the file is not executable, started stays false, the wait is skipped and the message box
    // comes at once.
    bool started =
        QFileInfo(program).isExecutable() && QProcess::startDetached(program, {}, programFolder, startedPid);
    // Fifty sleeps of 100 ms make about five seconds. Events are handled in between, so other
    // handlers can run before this returns.
    for (int i = 0; started && i < 50; ++i) {
        if (FindNotesWindow())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(100);
    }
    // Sending to a window that never came would silently do nothing.
    MessageDlgEx(msgFormat(QStringLiteral("msgCantLaunchNotes"), QDir::toNativeSeparators(program)),
                 mtWarning, {mbOK}, 0, mbOK);
    return false;
}

namespace {
void sendToNotes(const QString &programFolder, quint32 message, int noteId)
{
    if (!EnsureNotesRunning(programFolder))
        return;
    // Looked up again, since the window may have closed meanwhile; then nothing is sent.
    if (const auto window = FindNotesWindow())
        msg::SendMessage(*window, message, msg::WParam(noteId), msg::LParam(noteId));
}
} // namespace

void CreateNote(const QString &programFolder, const QString &text)
{
    morvane::registry::Registry registry;
    // Written before the message goes out, so the text is there when the program reacts.
    if (registry.openKey(QStringLiteral("\\Software\\Morvane\\CRM\\NewNote"), true))
        registry.writeString(QStringLiteral("NoteText"), text);
    sendToNotes(programFolder, WM_NEWNOTE, 0);
}

void ShowNote(const QString &programFolder, int noteId)
{
    sendToNotes(programFolder, WM_SHOWNOTE, noteId);
}

void DeleteNote(const QString &programFolder, int noteId)
{
    sendToNotes(programFolder, WM_DELETENOTE, noteId);
}
