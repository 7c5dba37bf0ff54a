#pragma once

#include "MessageWindow.h"
#include "NoteGeometry.h"
#include "NotesSettings.h"
#include "NotesTable.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSpinBox;
class QTableView;
class TfrmNote;
class TMapiControl;
class TTrayAnimation;
class TTrayIcon;

// The notes program's main window: it owns the notes and their file, creates, shows and
// deletes note windows, answers the main program's commands and tells it about changes. As a
// window it is the settings dialog, hidden except while the user edits the settings.
class TfrmOptions : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Asks for a file name to save to or open; empty when cancelled.
    using FileDialog = std::function<QString(QWidget *parent, bool save, const QString &title,
                                             const QString &filter, const QString &suffix)>;

    // The notes file is "Notes.nlist" in programFolder; programPath is the executable, the
    // target of the autostart entry.
    TfrmOptions(TTrayIcon *tray, const QString &programPath, const QString &programFolder,
                QWidget *parent = nullptr);
    ~TfrmOptions() override;

    // Makes the command window reachable by the main program; false when another instance has it.
    bool publish(QString *error = nullptr);
    // Loads the notes and the settings, greets from the tray and reopens the visible notes.
    void start();

    int CreateNote(); // the new note's identifier
    void ShowNote(int id);
    void DeleteNote(int id);
    void ShowAllNotes(bool onlyVisible);
    void CloseAllNotes();
    void SendFeedBack();
    // False when the file was cut short and only its complete rows were loaded (when asked for).
    bool ReloadNotesFile(const QString &fileName,
                         morvane::db::CutShort cutShort = morvane::db::CutShort::Refuse);
    bool ExportNotes(); // false when cancelled
    void ImportNotes();
    void SendNotesByMail();
    void LoadSettings();
    void SaveSettings();
    void OpenSettings();
    void Exit();

    // Writes the notes file after a change of a row; the save animation plays when asked.
    void Post(bool animate = true);
    // Runs a command; a failure is shown in an error box once the current message is handled.
    void guarded(const std::function<void()> &command);
    // Boxes are shown once the current message is handled, one after another and never one inside
    // another; a text already waiting is not queued again. Of the warnings about unknown notes,
    // one at most waits or is open at a time: the rest are dropped.
    enum class MessageKind { Warning, Error, UnknownNote };
    void showMessageLater(const QString &text, MessageKind kind);
    void showMessageLater(const QString &text, bool error)
    {
        showMessageLater(text, error ? MessageKind::Error : MessageKind::Warning);
    }
    // The identifier the next new note gets; throws when identifiers have run out.
    int nextId() const;
    TNoteBounds bounds() const { return TNoteBounds::current(); }

    morvane::messages::LResult handleMessage(quint32 message, morvane::messages::WParam wParam,
                                             morvane::messages::LParam lParam);

    TNotesTable &table() { return m_table; }
    QString notesFileName() const;
    const TNotesSettings &settings() const { return m_settings; }
    TTrayIcon &tray() { return *m_tray; }
    TMapiControl &mailer() { return *m_mail; }
    bool hideTip() const { return m_hideTip; }
    void setHideTip(bool on) { m_hideTip = on; }
    TfrmNote *noteWindow(int id) const; // the open window of the note, or null
    QMenu *trayMenu() const { return m_trayMenu; }

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }
    QString chooseFile(QWidget *parent, bool save, const QString &title, const QString &filter,
                       const QString &suffix);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildDialog();
    void buildTrayMenu();
    QWidget *buildAboutPage();
    QWidget *buildViewPage();
    QWidget *buildListPage();
    QWidget *buildSettingsPage();
    void settingsToControls();
    void controlsToSettings();
    void repaintPreview();
    void parkDialog();
    void OkClick();
    void CancelClick();
    QString nowText() const;
    void loadNotesAtStart();
    void balloon(const QString &title, const QString &text);
    void showPendingMessages();

    TTrayIcon *m_tray;
    TTrayAnimation *m_animation;
    TMapiControl *m_mail;
    QString m_programPath;
    QString m_programFolder;
    TNotesTable m_table;
    TNotesSettings m_settings;
    TNoteCascade m_cascade;
    int m_highestId = 0;
    bool m_hideTip = false;
    bool m_exiting = false;
    QHash<int, QPointer<TfrmNote>> m_notes;
    // Every note window not yet freed, also closed ones waiting to be; they have no parent.
    QList<QPointer<TfrmNote>> m_noteWindows;
    morvane::messages::MessageWindow m_window;
    struct PendingMessage
    {
        QString text;
        MessageKind kind;
    };
    QList<PendingMessage> m_pendingMessages; // the first is open while m_showingMessages
    bool m_showingMessages = false;
    Clock m_clock;
    FileDialog m_fileDialog;
    QMenu *m_trayMenu = nullptr;

    // Controls of the settings dialog.
    QCheckBox *m_tips = nullptr;
    QCheckBox *m_autostart = nullptr;
    QCheckBox *m_transparent = nullptr;
    QSpinBox *m_percent = nullptr;
    QLabel *m_percentLabel = nullptr;
    QLabel *m_percentSign = nullptr;
    QCheckBox *m_stayOnTop = nullptr;
    QComboBox *m_colors = nullptr;
    QLabel *m_preview = nullptr;
    QFont m_defaultFont;
    QTableView *m_list = nullptr;
};
