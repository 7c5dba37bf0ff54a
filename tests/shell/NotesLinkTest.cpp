/*
 * Tests both directions of the link between the main window and the separate notes program.
 * Incoming messages are passed to HandleMessage by hand, with label sections logging the records
 * and reloads they are asked for. Outgoing commands go to the real program, started from a scratch
 * folder, whose changes must come back as reloads. The form has to be published and show the notes
 * section before those changes can be counted.
 */
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "NoteRoutines.h"
#include "NotesMessages.h"
#include "RemoteWindow.h"
#include "TestSupport.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>

#include <csignal>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace msg = morvane::messages;

namespace {

using morvane::test::waitFor;

class NotesLink : public testing::Test
{
protected:
    void SetUp() override
    {
        auto &translator = morvane::i18n::translator();
        translator.load(morvane::test::binDir() + QStringLiteral("/MorvaneCRM.mld"));
        translator.setLanguage(morvane::i18n::Language::Russian);
        // The whole text of each box is kept, so comparing boxes with a one-entry list also proves
        // that only one appeared.
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return int(mrOk);
            });
        for (TSectionId id : {SectionId::Notes, SectionId::Contacts, SectionId::Companies}) {
            TSectionDef def;
            def.Id = id;
            // Needed for two records in a row in one section: with contacts already current,
            // record 13 must still be looked for after 12.
            def.WhenCurrent = TCurrentRule::GoOn;
            def.CreateFrame = [](QWidget *host) { return new QLabel(host); };
            def.ShowAtRecord = [this, id](QWidget *, const QVariant &record) {
                QString text = QStringLiteral("%1:%2").arg(id).arg(RecordIdOf(record));
                // The suffix appears whenever the request carries a DetailTab, even 0, so tab 0
                // differs from no tab at all, as in 9:5.
                if (const QVariant tab = record.toMap().value(QStringLiteral("DetailTab")); tab.isValid())
                    text += QStringLiteral(" tab %1").arg(tab.toInt());
                located << text;
                return true;
            };
            // One counter serves all three sections, so it does not tell which of them was
            // reloaded.
            def.Reload = [this](QWidget *) { ++reloads; };
            Sections().Register(def);
        }
    }
    void TearDown() override
    {
        // The callbacks capture this fixture, so they must leave the registry before it is
        // destroyed.
        for (TSectionId id : {SectionId::Notes, SectionId::Contacts, SectionId::Companies})
            Sections().Unregister(id);
        morvane::controls::setMessageBoxAnswerer(previous);
    }

    QStringList boxes, located;
    int reloads = 0;
    morvane::controls::MessageBoxAnswerer previous;
};

TEST_F(NotesLink, AMissingProgramIsReportedAndNoCommandIsSent)
{
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/nonotes");
    QDir().mkpath(folder);
    // The folder exists but holds no program, so the start fails, the box names the full path
    // tried and the result is false.
    EXPECT_FALSE(EnsureNotesRunning(folder));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Не удалось запустить программу заметок ") + folder +
                                 QStringLiteral("/notes")});
}

TEST_F(NotesLink, MessagesToTheMainWindowShowRecordsAndReloadTheNotes)
{
    TfrmMain form(nullptr, morvane::test::scratchDir() + QStringLiteral("/mainmsg"));
    form.HandleMessage(WM_NOTESCHANGED, 0, 0); // no notes section yet: nothing
    EXPECT_EQ(reloads, 0);
    form.ShowSection(SectionId::Notes);
    form.HandleMessage(WM_NOTESCHANGED, 0, 0);
    EXPECT_EQ(reloads, 1);
    // The second argument is the record id and the third the detail page. 1045 leads to contacts
    // and 1046 to companies, whose request carries no page.
    form.HandleMessage(1045, 12, 0);
    form.HandleMessage(1045, 13, 3); // the contact's detail page goes with it
    form.HandleMessage(1046, 5, 0);
    EXPECT_EQ(located, (QStringList{QStringLiteral("1:12 tab 0"), QStringLiteral("1:13 tab 3"),
                                    QStringLiteral("9:5")}));
    EXPECT_EQ(form.CurrentSection(), SectionId::Companies);
}

// The real notes program, started from the program folder, answers the commands and tells the
// published main window of each change.
TEST_F(NotesLink, CommandsReachTheRealNotesProgramAndItsChangesComeBack)
{
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/withnotes");
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so this also requires that the folder holds no notes program
    // yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_NOTES_PROGRAM), folder + QStringLiteral("/notes")));
    TfrmMain form(nullptr, folder);
    QString error;
    // Published before the program starts, so the window can already be found when the first
    // change is announced.
    ASSERT_TRUE(form.PublishWindow(&error)) << error.toStdString();
    form.ShowSection(SectionId::Notes);

    qint64 pid = 0;
    // Set up before the start and holding pid by reference, so the program is stopped even when an
    // assertion leaves the test early. The check for a positive pid matters, since kill() with 0
    // would signal the test's own process group.
    const auto stop = qScopeGuard([&pid] {
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    });
    ASSERT_TRUE(EnsureNotesRunning(folder, &pid));
    ASSERT_GT(pid, 0);
    CreateNote(folder, QStringLiteral("Call back"));
    // The change is announced by another process at its own pace, so the test waits for the
    // counter instead of reading it once.
    ASSERT_TRUE(waitFor([this] { return reloads >= 1; }));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Notes.nlist")));

    // The first note in this fresh folder has id 1, and its window is found by that number as the
    // title.
    ShowNote(folder, 1);
    EXPECT_TRUE(waitFor([] { return msg::FindWindow(noteWindowClass(), QStringLiteral("1")).has_value(); }));
    // Creating and showing the note may already have caused several reloads, so the delete is
    // measured against this value and not a fixed count.
    const int beforeDelete = reloads;
    DeleteNote(folder, 1);
    EXPECT_TRUE(waitFor([] { return !msg::FindWindow(noteWindowClass(), QStringLiteral("1")).has_value(); }));
    EXPECT_TRUE(waitFor([&] { return reloads > beforeDelete; }));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    // Running already: no second start.
    qint64 second = -1;
    EXPECT_TRUE(EnsureNotesRunning(folder, &second));
    EXPECT_EQ(second, 0);
}

} // namespace
