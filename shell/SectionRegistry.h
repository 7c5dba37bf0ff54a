#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

class QWidget;

// A section of the main window as the history names it.
using TSectionId = int;
namespace SectionId {
constexpr TSectionId Reports = 0;
constexpr TSectionId Contacts = 1;
constexpr TSectionId Sales = 2;
constexpr TSectionId Tasks = 3;
constexpr TSectionId Home = 4;
constexpr TSectionId ReportPreview = 5;
constexpr TSectionId Notes = 6;
constexpr TSectionId Email = 7;
constexpr TSectionId Processes = 8;
constexpr TSectionId Companies = 9;
constexpr TSectionId Site = 10;
constexpr TSectionId Invoices = 11;
constexpr TSectionId Campaigns = 12;
constexpr TSectionId FirstPlugin = 1000;
} // namespace SectionId

// When showing a section records it in the history.
enum class THistoryRule {
    Always,        // every show, even of the current section
    WhenNotCurrent // only when another section was current
};

// What showing the section that is already current does.
enum class TCurrentRule {
    Stop, // nothing more: the record asked for is not looked for
    GoOn  // the record is looked for all the same
};

// A "Create ..." command of the New menu and bar, run from whatever section is current.
struct TNewRecordCommand
{
    // The command's key, also its menu item's name ("Create Company").
    QString Name;
    // Whether the list the command adds to is open; none: nothing is asked.
    std::function<bool()> ListOpen;
    QString NotActiveKey;    // asked while the list is closed ("msgCompanyPageIsNotActive")
    QString CantActivateKey; // when the list is still closed after that ("msgCantActivateCompanyPage")
    // Run after the frame was made in the background for the command (loads the list).
    std::function<void(QWidget *frame)> Activate;
    // The section's own new-record command: the record to show (as ShowSection takes it), or an
    // invalid value when the dialog was cancelled.
    std::function<QVariant()> Create;
};

// What a section brings to the main window; the shell knows sections only through this.
struct TSectionDef
{
    TSectionId Id = -1;
    THistoryRule History = THistoryRule::Always;
    TCurrentRule WhenCurrent = TCurrentRule::Stop;
    // Makes the section's frame on first use; the main window owns and keeps it.
    std::function<QWidget *(QWidget *host)> CreateFrame;
    // Switches the frame's lists on when it is shown and off when another section is.
    std::function<void(QWidget *frame, bool enabled)> EnableData;
    // Runs after every show that did not stop at the current section (refreshes, detail page).
    std::function<void(QWidget *frame, const QVariant &recordId)> Shown;
    // While the section is current the main window hands it Page Up and Page Down, with or
    // without Ctrl, whatever has the focus (the report preview turns its pages by them).
    std::function<void(QWidget *frame, int key, Qt::KeyboardModifiers modifiers)> PageKeys;
    // Brings a record into view in the shown frame; false when the filters hide it.
    std::function<bool(QWidget *frame, const QVariant &recordId)> ShowAtRecord;
    // The section's commands on the New menu; a command without one stays disabled.
    QList<TNewRecordCommand> NewRecords;
    // The general settings were changed: reload what depends on them (the current section's
    // list, the groups of the user).
    std::function<void(QWidget *frame, bool current)> OptionsChanged;
    // Asked before the program closes; false (after telling the user why) keeps it running.
    std::function<bool()> CanClose;
    // Reloads the section's list when the data behind it changed elsewhere (the notes file).
    std::function<void(QWidget *frame)> Reload;
    // Run by the close handler for a section whose frame exists.
    std::function<void(QWidget *frame)> Close;
};

class TSectionRegistry
{
public:
    // A later registration of the same id replaces the earlier one.
    void Register(TSectionDef def);
    void Unregister(TSectionId id);
    const TSectionDef *Find(TSectionId id) const;
    QList<TSectionId> Ids() const;

private:
    std::map<TSectionId, TSectionDef> m_sections;
};

// A record to show with what its section needs to find it: "id" and, by section, "DateFrom",
// "DateTo" (the period that should hold it), "ContactId" (the user to filter by) and
// "DetailTab" (the contact's detail page to open, -1 for the one shown).
using TRecordRequest = QVariantMap;
// The record's id in what ShowSection was given: a plain id or a request; 0 for none.
qint64 RecordIdOf(const QVariant &record);

// The program's sections, filled by the program before the main window is shown.
TSectionRegistry &Sections();

// Back and Forward over the sections shown: a new section goes right after the entry shown now,
// and the entries after it stay for a later Forward.
class TNavigationHistory
{
public:
    void Push(TSectionId id);
    // The entry to show, or -1 when there is none that way.
    TSectionId Back();
    TSectionId Forward();

    const QList<TSectionId> &List() const { return m_list; }
    int Index() const { return m_index; }
    // True while Back or Forward replays an entry: the show it causes records nothing.
    bool Replaying = false;

private:
    QList<TSectionId> m_list;
    int m_index = -1;
};
