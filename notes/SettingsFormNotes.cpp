// The notes operations of the main window and the commands of the main program.
#include "SettingsForm.h"

#include "LocalizedDialogs.h"
#include "NoteForm.h"
#include "NotesMessages.h"
#include "Registry.h"
#include "RemoteWindow.h"
#include "TrayAnimation.h"
#include "TrayIcon.h"

#include <QFile>

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;
namespace msg = morvane::messages;
using morvane::registry::Registry;

namespace {

QString notFoundText(qint64 id)
{
    return u"Note with ID=%1 not found"_s.arg(id);
}

// Takes the whole screen, taskbar included; without a screen the cascade is given 1024 x 768.
QSize screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// A free name beside `path` for keeping a file that could not be read.
QString asidePath(const QString &path)
{
    // Tries Notes.nlist.damaged, then Notes.nlist.damaged2, Notes.nlist.damaged3 and so on, so a
    // copy kept earlier is left as it was.
    QString aside = path + u".damaged"_s;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + u".damaged"_s + QString::number(n);
    return aside;
}

} // namespace

// Failures while loading the notes or the settings, or while reopening notes, are only queued
// here, so the remaining steps still run. Their boxes open once the event loop turns, which main
// starts after this returns.
void TfrmOptions::start()
{
    m_highestId = 0;
    m_cascade = TNoteCascade();
    m_hideTip = false;
    loadNotesAtStart();
    guarded([this] { LoadSettings(); });
    const QString hint =
        u"Чтобы вызвать меню кликните правой кнопкой мыши, при клике левой кнопкой на экране "
        u"появляются все заметки."_s;
    m_tray->setHint(hint);
    m_tray->show();
    balloon(notesWindowCaption(), u"Для работы с заметками используйте эту иконку.\n\r"_s + hint);
    guarded([this] { ShowAllNotes(true); });
}

void TfrmOptions::loadNotesAtStart()
{
    // The next change would write over the file, so what it holds is kept beside it.
    const auto keepAside = [this] {
        const QString aside = asidePath(notesFileName());
        return QFile::copy(notesFileName(), aside)
                   ? u"\n\nФайл сохранён как "_s + aside
                   : u"\n\nСохранить копию файла не удалось: при следующем изменении он будет перезаписан."_s;
    };
    // A false result means the complete rows are in the table; an exception means the load failed.
    // Either way the copy is made while the message text is being built, before any later Post can
    // write the file.
    try {
        if (!ReloadNotesFile(notesFileName(), morvane::db::CutShort::KeepCompleteRows))
            showMessageLater(u"Файл заметок %1 оборван. Загружены все полные заметки (%2), последняя, "
                             u"неполная, пропущена."_s.arg(notesFileName())
                                     .arg(m_table.rowCount()) +
                                 keepAside(),
                             MessageKind::Warning);
    } catch (const std::exception &e) {
        showMessageLater(QString::fromUtf8(e.what()) + keepAside(), MessageKind::Error);
    }
}

bool TfrmOptions::ReloadNotesFile(const QString &fileName, morvane::db::CutShort cutShort)
{
    // A missing file counts as complete, and the table and the highest identifier stay as they
    // are.
    if (!QFileInfo::exists(fileName))
        return true;
    // Stays 0 when load throws, so the next new note then gets 1.
    m_highestId = 0;
    const bool complete = m_table.load(fileName, bounds(), cutShort);
    m_highestId = m_table.highestId();
    return complete;
}

void TfrmOptions::Post(bool animate)
{
    m_table.save(notesFileName());
    if (animate)
        m_animation->StartAnimation(TTrayAnimation::Save);
}

void TfrmOptions::guarded(const std::function<void()> &command)
{
    // The command runs at once, so a lambda may capture locals by reference; only the error text
    // waits. Exceptions not derived from std::exception pass through.
    try {
        command();
    } catch (const std::exception &e) {
        showMessageLater(QString::fromUtf8(e.what()), true);
    }
}

void TfrmOptions::showMessageLater(const QString &text, MessageKind kind)
{
    // Shown after the current message is answered, so a waiting sender is never held by a box.
    // Every box runs a loop of its own in which more commands arrive; without these limits each
    // would open a box inside the last until the stack ran out.
    for (const PendingMessage &m : std::as_const(m_pendingMessages))
        if (m.text == text || (kind == MessageKind::UnknownNote && m.kind == MessageKind::UnknownNote))
            return;
    // Only the first text starts the timer. Three texts queued in one go give one run of
    // showPendingMessages, and a text added while a box is open is picked up by that same run.
    m_pendingMessages.append({text, kind});
    if (m_pendingMessages.size() == 1 && !m_showingMessages)
        QTimer::singleShot(0, this, &TfrmOptions::showPendingMessages);
}

void TfrmOptions::showPendingMessages()
{
    if (m_showingMessages)
        return;
    m_showingMessages = true;
    while (!m_pendingMessages.isEmpty() && !m_exiting) {
        const PendingMessage m = m_pendingMessages.constFirst(); // the list grows while the box is open
        MessageDlgEx(m.text, m.kind == MessageKind::Error ? mtError : mtWarning, {mbOK}, 0, mbOK);
        // Removed only after its box has closed, so that until then the same text is still refused
        // as a duplicate.
        m_pendingMessages.removeFirst();
    }
    // Texts are left at this point only when the program is exiting; they are dropped unseen.
    m_pendingMessages.clear();
    m_showingMessages = false;
}

msg::LResult TfrmOptions::handleMessage(quint32 message, msg::WParam wParam, msg::LParam)
{
    // The range is tested before the cast, so a number above 2147483647 becomes -1 instead of
    // being cut down to the identifier of some other note. Zero becomes -1 too, as identifiers
    // start at 1. The messages below still quote the number as it was sent.
    const int id = wParam > 0 && wParam <= std::numeric_limits<int>::max() ? int(wParam) : -1;
    switch (message) {
    case WM_NEWNOTE:
        // Both calls share one guard: when CreateNote throws, no window is opened.
        guarded([this] { ShowNote(CreateNote()); });
        break;
    case WM_SHOWNOTE:
        if (id < 0)
            showMessageLater(notFoundText(wParam), MessageKind::UnknownNote);
        else
            guarded([&] { ShowNote(id); });
        break;
    case WM_DELETENOTE:
        m_hideTip = true;
        if (id < 0)
            showMessageLater(notFoundText(wParam), MessageKind::UnknownNote);
        else
            guarded([&] { DeleteNote(id); });
        break;
    default:
        break;
    }
    // The answer is 0 whatever happened, so the sender cannot tell a failed command from it.
    return 0;
}

TfrmNote *TfrmOptions::noteWindow(int id) const
{
    // A QPointer turns null when its window is freed, and a closed window waiting to be freed is
    // hidden. Both count as not open, so ShowNote builds a new window for such a note.
    TfrmNote *note = m_notes.value(id);
    return note && note->isVisible() ? note : nullptr;
}

int TfrmOptions::nextId() const
{
    // With 2147483646 as the highest, the next note still gets 2147483647; after that the addition
    // below would overflow. DeleteNote does not lower m_highestId, so a deleted note's number is
    // not given out again before the file is reloaded.
    if (m_highestId >= std::numeric_limits<int>::max())
        throw std::runtime_error(
            u"Новую заметку создать нельзя: номер заметки достиг наибольшего значения %1."_s
                .arg(std::numeric_limits<int>::max())
                .toStdString());
    return qMax(m_highestId, 0) + 1;
}

int TfrmOptions::CreateNote()
{
    const int id = nextId(); // before the main program's text is taken
    Registry registry;
    const QString now = nowText();
    // Only a missing text is replaced by the time; a text that is present but empty stays empty.
    const QString text = takeNewNoteText(registry).value_or(now);
    m_animation->StartAnimation(TTrayAnimation::NewNote);

    const QPoint corner = m_cascade.next(screenSize());
    morvane::db::Row row(nfFieldCount);
    row[nfCaption] = now;
    row[nfNoteText] = text;
    row[nfColor] = m_settings.defaultColor();
    row[nfStayOnTop] = m_settings.stayOnTop;
    row[nfFntName] = m_settings.fontName;
    row[nfFontSize] = m_settings.fontSize;
    row[nfFontBold] = m_settings.fontBold;
    row[nfFontItalic] = m_settings.fontItalic;
    row[nfFontUnderline] = m_settings.fontUnderline;
    row[nfLeft] = corner.x();
    row[nfTop] = corner.y();
    row[nfHeight] = TNoteCascade::kHeight;
    row[nfWidth] = TNoteCascade::kWidth;
    // nfVisible is not set in this row; ShowNote sets it when the window opens.
    row[nfID] = id;
    TNotesTable::clampRow(row, bounds());
    m_table.append(std::move(row));
    // Raised before the file is written: if Post throws, the row is already in the table and its
    // number must not be used twice.
    m_highestId = id;
    Post();
    SendFeedBack();
    return id;
}

void TfrmOptions::ShowNote(int id)
{
    if (TfrmNote *open = noteWindow(id)) {
        open->raise();
        open->activateWindow();
        return;
    }
    const int row = m_table.locate(id);
    if (row < 0) {
        showMessageLater(notFoundText(id), MessageKind::UnknownNote);
        return;
    }
    auto *note = new TfrmNote(*this, id);
    note->setEditToRow(false);
    note->LoadFromRow(row);
    // Replaces the entry of an earlier, closed window of the same note; that window stays listed
    // in m_noteWindows until it is freed.
    m_notes.insert(id, note);
    m_noteWindows.removeAll(nullptr);
    m_noteWindows.append(note);
    m_table.setValue(row, nfVisible, true);
    note->setEditToRow(true);
    // Blend runs to 255 and opacity to 1.0, so a blend of 204 gives 0.8. Set before show() so that
    // the note does not appear opaque first.
    if (m_settings.makeTransparent)
        note->setWindowOpacity(TNoteFade::initialBlend(m_settings.transparentPercent) / 255.0);
    note->show();
    note->raise();
    note->activateWindow();
    Post();
}

void TfrmOptions::DeleteNote(int id)
{
    if (m_table.locate(id) < 0) {
        showMessageLater(notFoundText(id), MessageKind::UnknownNote);
        return;
    }
    if (TfrmNote *open = noteWindow(id))
        open->close(); // marks the row not visible
    m_notes.remove(id);
    // Looked up again because close() runs the note window's own code and writes to the table, so
    // the position found earlier is not relied on.
    const int row = m_table.locate(id);
    if (row >= 0)
        m_table.remove(row);
    Post(false);
    SendFeedBack();
}

void TfrmOptions::ShowAllNotes(bool onlyVisible)
{
    // Started first because StartAnimation ignores calls while one is running: the save animations
    // that ShowNote asks for through Post then do not replace this one.
    m_animation->StartAnimation(TTrayAnimation::ShowAll);
    // Identifiers are collected before any window opens, since ShowNote changes and saves the
    // table during the second loop. If one note throws, the ones after it are not opened.
    QList<int> ids;
    for (int row = 0; row < m_table.rowCount(); ++row)
        if (!onlyVisible || m_table.value(row, nfVisible).toBool())
            ids << m_table.id(row);
    for (int id : std::as_const(ids))
        ShowNote(id);
}

void TfrmOptions::CloseAllNotes()
{
    // The caller's setting is put back at the end, so closing the notes does not change it for
    // good.
    const bool hideTip = m_hideTip;
    m_hideTip = true;
    for (int row = 0; row < m_table.rowCount(); ++row)
        if (TfrmNote *open = noteWindow(m_table.id(row)))
            open->close();
    m_hideTip = hideTip;
}

void TfrmOptions::SendFeedBack()
{
    // Without a main program running there is nobody to tell, and that is no error. A failed
    // notice is only logged, as the change itself is already saved.
    if (const auto main = msg::FindWindow(mainWindowClass(), mainWindowCaption())) {
        const msg::SendResult result = msg::SendMessage(*main, WM_NOTESCHANGED, 0, 0);
        if (!result.ok())
            qWarning("notes: the main program did not take the change notice: %s",
                     qPrintable(result.errorText()));
    }
}
