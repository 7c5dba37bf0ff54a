/*
 * Runs the notes program inside the test process and drives it with the messages, dialogs and
 * window events that the main program or a user would cause. The fixture supplies the
 * surroundings: a scratch folder, an emptied registry, recorded message boxes, a fake tray, a
 * fixed clock and a window that counts WM_NOTESCHANGED. Stored options and the notes file are put
 * in place before startOptions(), since they are read at the start. A test then acts, lets queued
 * work run with runQueued(), and compares the note windows, the table in memory and Notes.nlist on
 * disk.
 */
#include "FakeTray.h"
#include "LocalizedDialogs.h"
#include "MemTableStream.h"
#include "NoteForm.h"
#include "NoteMemo.h"
#include "NotesMessages.h"
#include "Registry.h"
#include "SettingsForm.h"
#include "TestSupport.h"
#include "WebPageControl.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::registry::Registry;

namespace {

// A QString is stored as a string and any other type as an integer through toInt(), which gives 0
// for a value it cannot convert.
void writeRegistry(const QString &key, const QString &name, const QVariant &value)
{
    Registry registry;
    registry.openKey(key, true);
    if (value.typeId() == QMetaType::QString)
        registry.writeString(name, value.toString());
    else
        registry.writeInteger(name, value.toInt());
}

// Several passes, so that work queued by a handler that has just run gets its turn too. It does
// not wait for timers that are not yet due.
void runQueued()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Members are destroyed in reverse order, so the options window goes first, while the tray it
// points to and the main window it reports to still exist.
class NotesFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One program folder and registry per test, also when the cases share a process.
        folder = morvane::test::scratchDir() + u'/' +
                 QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(folder);
        // Options or a note text left by an earlier test would change what the program does at its
        // start.
        QFile::remove(Registry::defaultFileName());
        // Each box is answered at once and its text recorded. `answer` is read when the box opens,
        // so a test can change it between two steps.
        morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
            boxes << r.text;
            return answer;
        });
        // Plays the main program: it is published under that program's window class and caption,
        // and counts the change reports it receives.
        mainWindow = std::make_unique<morvane::messages::MessageWindow>([this](quint32 m, qint64, qint64) {
            if (m == WM_NOTESCHANGED)
                ++feedback;
            return morvane::messages::LResult(0);
        });
        ASSERT_TRUE(mainWindow->publish(mainWindowClass(), mainWindowCaption()));
    }
    // The answerer captures `this`, so it must not stay installed after the fixture is gone.
    void TearDown() override { morvane::controls::setMessageBoxAnswerer({}); }

    // A second call in one test acts as a restart. The new window is constructed before the
    // assignment destroys the old one, and only then does start() run. A test that must touch the
    // files in between calls options.reset() first.
    TfrmOptions &startOptions()
    {
        options = std::make_unique<TfrmOptions>(&tray, folder + u"/notes"_s, folder);
        // With the clock fixed, the caption of a new note is known in advance: 21.12.2026 9:05:07.
        options->setClock([] { return QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7)); });
        // No dialog opens; the path is taken from `chosenFile` at the time of the call, so it can
        // be set after the start.
        options->setFileDialog([this](QWidget *, bool, const QString &, const QString &, const QString &) {
            return chosenFile;
        });
        options->start();
        return *options;
    }

    // Reads the file anew on each call, so a check sees what was really saved and not the table in
    // memory.
    morvane::db::MemTable fileOnDisk(const QString &name = u"Notes.nlist"_s)
    {
        morvane::db::MemTable t{TNotesTable::noteFields(), {}};
        morvane::db::loadMemTableFromFile(folder + u'/' + name, t);
        return t;
    }

    QString folder;
    QStringList boxes;
    int answer = mrOk;
    int feedback = 0;
    QString chosenFile;
    FakeTray tray;
    std::unique_ptr<morvane::messages::MessageWindow> mainWindow;
    std::unique_ptr<TfrmOptions> options;
};

} // namespace

TEST_F(NotesFormTest, CommandsCreateShowAndDeleteNotes)
{
    TfrmOptions &o = startOptions();
    // The text of a new note travels through the registry, not in the message, so it has to be
    // written before WM_NEWNOTE is handled.
    writeRegistry(u"\\Software\\Morvane\\CRM\\NewNote"_s, u"NoteText"_s, u"Перезвонить\r\nзавтра"_s);
    o.handleMessage(WM_NEWNOTE, 0, 0);
    o.handleMessage(WM_NEWNOTE, 0, 0); // the value was consumed: the date and time again
    EXPECT_EQ(feedback, 2);

    auto file = fileOnDisk();
    ASSERT_EQ(file.rows.size(), 2u);
    const auto &first = file.rows[0];
    EXPECT_EQ(first[nfID], 1);
    EXPECT_EQ(first[nfCaption], u"21.12.2026 9:05:07"_s);
    EXPECT_EQ(first[nfNoteText], u"Перезвонить\r\nзавтра"_s);
    EXPECT_EQ(first[nfColor], 13434879);
    EXPECT_EQ(first[nfVisible], true);
    EXPECT_EQ(first[nfFntName], u"Comic Sans MS"_s);
    EXPECT_EQ(file.rows[1][nfNoteText], u"21.12.2026 9:05:07"_s);
    // The second note is 15 pixels lower and to the right.
    EXPECT_EQ(file.rows[1][nfLeft].toInt() - first[nfLeft].toInt(), 15);
    EXPECT_EQ(file.rows[1][nfTop].toInt() - first[nfTop].toInt(), 15);

    TfrmNote *note = o.noteWindow(1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->windowTitle(), u"1"_s);
    EXPECT_EQ(note->memo()->noteText(), u"Перезвонить\r\nзавтра"_s);
    // The height stays 128: a new note is not snapped to multiples of five, which happens only
    // when a move or resize ends.
    EXPECT_EQ(note->geometry(), QRect(first[nfLeft].toInt(), first[nfTop].toInt(), 200, 128));

    o.handleMessage(WM_SHOWNOTE, 1, 1);
    EXPECT_EQ(o.noteWindow(1), note); // an open note is only brought forward

    o.handleMessage(WM_DELETENOTE, 2, 2);
    // Two creations and one deletion make three reports; showing a note in between added none.
    EXPECT_EQ(feedback, 3);
    EXPECT_EQ(fileOnDisk().rows.size(), 1u);
    EXPECT_EQ(o.noteWindow(2), nullptr);
    // Note 2 was deleted and note 1 is left, yet the new one gets 3 rather than the free 2.
    o.handleMessage(WM_NEWNOTE, 0, 0);
    EXPECT_EQ(o.table().id(1), 3); // identifiers only grow within a run

    note->close(); // a delete command suppressed the hidden-note balloon for the run
    runQueued();
    for (const auto &b : tray.balloons)
        EXPECT_NE(b.title, u"Заметка спрятана"_s);
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
}

TEST_F(NotesFormTest, UnknownNotesAreReportedAfterTheAnswerOneBoxAtATime)
{
    TfrmOptions &o = startOptions();
    // While the box is open its loop takes more commands, as a real box's does.
    int depth = 0, deepest = 0;
    morvane::controls::setMessageBoxAnswerer([&](const morvane::controls::MessageBoxRequest &r) {
        boxes << r.text;
        deepest = qMax(deepest, ++depth);
        // Only the first box sends this flood, otherwise each further box would start another. The
        // 50 commands all name unknown notes, half to show and half to delete.
        if (boxes.size() == 1) {
            for (int id = 100; id < 150; ++id)
                o.handleMessage(id % 2 ? WM_SHOWNOTE : WM_DELETENOTE, id, id);
            o.showMessageLater(u"Диск полон"_s, true);
            runQueued();
        }
        --depth;
        return int(mrOk);
    });
    // Both commands fail, but only the first gets a box: a report that another note was not found
    // is dropped while one is waiting or open.
    o.handleMessage(WM_SHOWNOTE, 42, 42);
    o.handleMessage(WM_DELETENOTE, 43, 43);
    // No box may open inside handleMessage(), because the sender would wait for its answer until
    // the user closed it.
    EXPECT_TRUE(boxes.isEmpty());
    runQueued();
    // None of the 50 commands left a box, while the message passed with `true` was kept and shown
    // after the first box closed.
    EXPECT_EQ(boxes, (QStringList{u"Note with ID=42 not found"_s, u"Диск полон"_s}));
    EXPECT_EQ(deepest, 1);

    o.handleMessage(WM_SHOWNOTE, 44, 44); // the box was closed: the next one shows
    runQueued();
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes.value(2), u"Note with ID=44 not found"_s);
    // A command for an unknown note changes nothing, so the main program is told nothing.
    EXPECT_EQ(feedback, 0);
}

TEST_F(NotesFormTest, NoteWindowSnapsAndWritesEveryChangeToItsRow)
{
    TfrmOptions &o = startOptions();
    o.handleMessage(WM_NEWNOTE, 0, 0);
    TfrmNote *note = o.noteWindow(1);
    ASSERT_NE(note, nullptr);
    // Creating the note was itself reported, so later reports are counted from here.
    const int before = feedback;

    note->setGeometry(-7, 22, 203, 128);
    // setGeometry() alone leaves the odd values in place; this handler, run at the end of a drag,
    // snaps the window and writes the four numbers to the row.
    note->WMEXITSIZEMOVE();
    EXPECT_EQ(note->geometry(), QRect(-5, 20, 200, 125));
    auto row = fileOnDisk().rows.at(0);
    EXPECT_EQ((QList<QVariant>{row[nfLeft], row[nfTop], row[nfWidth], row[nfHeight]}),
              (QList<QVariant>{-5, 20, 200, 125}));

    note->SetColor(15780518);
    // A new note takes this flag from the settings, so one trigger must leave the opposite of the
    // setting in the file.
    note->stayOnTopAction()->trigger();
    row = fileOnDisk().rows.at(0);
    EXPECT_EQ(row[nfColor], 15780518);
    EXPECT_EQ(row[nfStayOnTop], !o.settings().stayOnTop);
    EXPECT_EQ(feedback, before); // colour, bounds and stay-on-top are not reported

    // The row is written as the text changes, without Enter or loss of focus, and unlike the
    // colour a caption is reported.
    note->captionField()->setText(u"Встреча"_s);
    EXPECT_EQ(fileOnDisk().rows.at(0)[nfCaption], u"Встреча"_s);
    EXPECT_EQ(feedback, before + 1);
}

TEST_F(NotesFormTest, InactiveNoteFadesToItsPercentAndBackToOpaque)
{
    // Has to come before startOptions(), as the stored percent is read at the start.
    writeRegistry(u"\\Software\\Morvane\\CRM\\Options\\Notes"_s, u"MakeTransparentPercent"_s, 10);
    TfrmOptions &o = startOptions();
    o.handleMessage(WM_NEWNOTE, 0, 0);
    TfrmNote *note = o.noteWindow(1);
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(note->windowOpacity(), 25 / 255.0, 0.01); // shown at percent * 255 / 100

    note->MakeTransparent(true);
    // The timer's handler is called by hand, so the test does not wait for real time; the limit of
    // 100 keeps a fade that never ends from hanging it.
    for (int i = 0; note->fading() && i < 100; ++i)
        note->TimerTimer();
    EXPECT_FALSE(note->fading());
    EXPECT_EQ(note->blend(), 25);
    EXPECT_NEAR(note->windowOpacity(), 25 / 255.0, 0.01);

    note->MakeTransparent(false);
    for (int i = 0; note->fading() && i < 100; ++i)
        note->TimerTimer();
    // Back to 255, fully opaque, and not to the 250 at which a fade to 100 percent would rest.
    EXPECT_EQ(note->blend(), 255);
    EXPECT_NEAR(note->windowOpacity(), 1.0, 0.01);
}

TEST_F(NotesFormTest, ClosingHidesTheNoteAndTellsSoOncePerRun)
{
    TfrmOptions &o = startOptions();
    o.handleMessage(WM_NEWNOTE, 0, 0);
    o.handleMessage(WM_NEWNOTE, 0, 0);
    // Balloons from the start or from creating notes would spoil the count below.
    tray.balloons.clear();
    o.noteWindow(1)->close();
    o.noteWindow(2)->close();
    // Two notes were closed but the hint appears once; both rows are still marked as hidden.
    ASSERT_EQ(tray.balloons.size(), 1);
    EXPECT_EQ(tray.balloons[0].title, u"Заметка спрятана"_s);
    EXPECT_EQ(tray.balloons[0].icon, TTrayIcon::BalloonIcon::Warning);
    const auto file = fileOnDisk();
    EXPECT_EQ(file.rows.at(0)[nfVisible], false);
    EXPECT_EQ(file.rows.at(1)[nfVisible], false);

    o.handleMessage(WM_SHOWNOTE, 2, 2); // a hidden note opens again
    // The window was gone after close(), so the command builds a new one from the row and sets the
    // visible flag again.
    EXPECT_NE(o.noteWindow(2), nullptr);
    EXPECT_EQ(fileOnDisk().rows.at(1)[nfVisible], true);
}

TEST_F(NotesFormTest, OpenNotesReopenAfterARestart)
{
    startOptions().handleMessage(WM_NEWNOTE, 0, 0);
    options->handleMessage(WM_NEWNOTE, 0, 0);
    options->noteWindow(2)->close();
    options.reset(); // the program ends: the open note keeps its visible flag

    TfrmOptions &o = startOptions();
    EXPECT_NE(o.noteWindow(1), nullptr);
    // Note 2 was closed by hand before the restart, so its row says hidden and no window is made
    // for it.
    EXPECT_EQ(o.noteWindow(2), nullptr);
    o.handleMessage(WM_NEWNOTE, 0, 0);
    EXPECT_EQ(o.table().id(2), 3); // the counter starts from the file's highest identifier
}

TEST_F(NotesFormTest, ExitKeepsOpenNotesOpenForTheNextStart)
{
    startOptions().handleMessage(WM_NEWNOTE, 0, 0);
    options->handleMessage(WM_NEWNOTE, 0, 0);
    options->noteWindow(2)->close();
    tray.balloons.clear();
    // "Закрыть" of the tray menu, run as the program runs it: from its event loop.
    QTimer::singleShot(0, options.get(), [this] { options->Exit(); });
    // If Exit() fails to end the event loop, this timer ends it after five seconds with code 1, so
    // the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    const auto file = fileOnDisk();
    ASSERT_EQ(file.rows.size(), 2u);
    // Exit closes the window of note 1 without treating that as hiding it; only note 2, closed by
    // hand, is stored as hidden.
    EXPECT_EQ(file.rows.at(0)[nfVisible], true);
    EXPECT_EQ(file.rows.at(1)[nfVisible], false);
    EXPECT_TRUE(tray.balloons.isEmpty());
}

TEST_F(NotesFormTest, DamagedNotesFileIsKeptAsideAndReported)
{
    // Builds the bytes of a well-formed file whose rows hold nothing but an identifier, so that
    // the identifiers are the only thing to object to.
    const auto withIds = [](const QList<QVariant> &ids) {
        morvane::db::MemTable t{TNotesTable::noteFields(), {}};
        for (const QVariant &id : ids) {
            morvane::db::Row row(nfFieldCount);
            row[nfID] = id;
            t.rows.push_back(row);
        }
        return morvane::db::writeMemTable(t);
    };
    // An identifier must be present, positive and unique, whether the repeats are neighbours (1,
    // 4, 4, 6) or apart (4, 5, 4). A missing one prints as nothing, which leaves two spaces in the
    // expected text.
    const struct
    {
        const char *name;
        QByteArray data;
        const char *message;
    } cases[] = {
        {"field count past the data", "Ver\xcd\xcc\xcc\xcc\xcc\xcc\xfc\x3f\xff\xff\xff\x7f",
         "exceeds the data"},
        {"identifier 0", withIds({1, 0}), "identifier 0 is missing or repeated"},
        {"no identifier", withIds({QVariant(), 2}), "identifier  is missing or repeated"},
        {"negative identifier", withIds({-3}), "identifier -3 is missing or repeated"},
        {"identifier twice", withIds({4, 5, 4}), "identifier 4 is missing or repeated"},
        {"identifier twice in a row", withIds({1, 4, 4, 6}), "identifier 4 is missing or repeated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share a folder, so the copy set aside by the last case must go before it can
        // pass for this one's.
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + u'/' + name);
        {
            // The inner block closes the file, so its bytes are on disk before the program starts.
            QFile file(folder + u"/Notes.nlist"_s);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.data);
        }
        boxes.clear();
        TfrmOptions &o = startOptions();
        runQueued();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(u"The data is incorrect"_s)) << qPrintable(boxes[0]);
        EXPECT_TRUE(boxes[0].contains(QLatin1String(c.message))) << qPrintable(boxes[0]);
        EXPECT_TRUE(boxes[0].contains(u"Notes.nlist.damaged"_s));
        // One bad row refuses the whole file: with identifiers 1 and 0 even the valid first note
        // is not loaded.
        EXPECT_EQ(o.table().rowCount(), 0);
        QFile aside(folder + u"/Notes.nlist.damaged"_s);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The copy is compared byte for byte, as the user's notes may have to be recovered from
        // it.
        EXPECT_EQ(aside.readAll(), c.data);
    }
}

TEST_F(NotesFormTest, TruncatedNotesFileKeepsItsCompleteNotes)
{
    startOptions();
    for (int i = 0; i < 3; ++i)
        options->handleMessage(WM_NEWNOTE, 0, 0);
    // The program has to end before its file is cut, or it could still write to it.
    options.reset();
    QFile file(folder + u"/Notes.nlist"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray cut = whole.left(whole.size() - 3); // inside the third note
    file.write(cut);
    file.close();

    TfrmOptions &o = startOptions();
    runQueued();
    // Unlike a bad identifier, a cut end does not cost the other notes: the two complete ones are
    // loaded and opened.
    EXPECT_EQ(o.table().rowCount(), 2);
    EXPECT_NE(o.noteWindow(2), nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], u"Файл заметок %1/Notes.nlist оборван. Загружены все полные заметки (2), последняя, "
                        u"неполная, пропущена.\n\nФайл сохранён как %1/Notes.nlist.damaged"_s.arg(folder));
    QFile aside(folder + u"/Notes.nlist.damaged"_s);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), cut);
    o.handleMessage(WM_NEWNOTE, 0, 0); // the next change writes the complete notes back
    const auto saved = fileOnDisk();
    ASSERT_EQ(saved.rows.size(), 3u);
    // The highest identifier loaded is 2, so the number of the lost third note is given out again.
    EXPECT_EQ(saved.rows[2][nfID], 3);
}

TEST_F(NotesFormTest, NoIdentifierIsHandedOutPastTheLargest)
{
    // The largest signed 32-bit integer; one more would not fit, so no further note can be
    // numbered after this row.
    morvane::db::MemTable last{TNotesTable::noteFields(), {morvane::db::Row(nfFieldCount)}};
    last.rows[0][nfID] = 2147483647;
    const QString refused =
        u"Новую заметку создать нельзя: номер заметки достиг наибольшего значения 2147483647."_s;

    const auto idsOnDisk = [this] {
        QList<QVariant> ids;
        for (const auto &row : fileOnDisk().rows)
            ids << row[nfID];
        return ids;
    };

    // Found at start.
    morvane::db::saveMemTableToFile(last, folder + u"/Notes.nlist"_s);
    TfrmOptions &o = startOptions();
    writeRegistry(u"\\Software\\Morvane\\CRM\\NewNote"_s, u"NoteText"_s, u"Позвонить"_s);
    o.handleMessage(WM_NEWNOTE, 0, 0);
    runQueued();
    // The refusal is a queued box, hence runQueued() before this check. The table and the file
    // stay as they were.
    EXPECT_EQ(boxes, QStringList{refused});
    EXPECT_EQ(o.table().rowCount(), 1);
    EXPECT_EQ(idsOnDisk(), QList<QVariant>{2147483647});
    Registry registry; // the main program's text waits for a note that can be made
    registry.openKey(u"\\Software\\Morvane\\CRM\\NewNote"_s, false);
    EXPECT_EQ(registry.readString(u"NoteText"_s), u"Позвонить"_s);

    // Brought in by an import.
    options.reset();
    // Without a file, numbering starts afresh and a note can be made. The import must then raise
    // the counter to the imported maximum.
    QFile::remove(folder + u"/Notes.nlist"_s);
    startOptions().handleMessage(WM_NEWNOTE, 0, 0);
    chosenFile = folder + u"/last.nlist"_s;
    morvane::db::saveMemTableToFile(last, chosenFile);
    // Answers the question about saving the current notes first, so the import goes ahead without
    // an export.
    answer = mrNo;
    boxes.clear();
    options->guarded([this] { options->ImportNotes(); });
    options->handleMessage(WM_NEWNOTE, 0, 0);
    runQueued();
    EXPECT_EQ(boxes, (QStringList{u"Эта операция приведёт к потере текущих заметок.\n\r"
                                  u"Вы хотите сохранить текущие заметки в файл?"_s,
                                  refused}));
    // The imported row has replaced note 1, and the refused note has not been written.
    EXPECT_EQ(idsOnDisk(), QList<QVariant>{2147483647});
}

TEST_F(NotesFormTest, NoteBoundsAndFontAreKeptToTheScreen)
{
    // The offscreen screen is 800 x 800.
    morvane::db::MemTable huge{TNotesTable::noteFields(), {morvane::db::Row(nfFieldCount)}};
    // A reference into `huge`, used again below to change the identifier before the second save;
    // it stays valid because no rows are added.
    morvane::db::Row &row = huge.rows[0];
    row[nfID] = 1;
    row[nfVisible] = true;
    row[nfLeft] = 100000;
    row[nfTop] = -100000;
    row[nfWidth] = 40000;
    row[nfHeight] = 40000;
    row[nfFontSize] = 100000;
    row[nfFntName] = u"Sans"_s;
    morvane::db::saveMemTableToFile(huge, folder + u"/Notes.nlist"_s);

    TfrmOptions &o = startOptions();
    TfrmNote *note = o.noteWindow(1);
    ASSERT_NE(note, nullptr);
    // The left edge is held at 800 - 20 = 780, the top at 0 and both sizes at the screen's 800.
    // The font gets three quarters of the height, 600.
    EXPECT_EQ(note->geometry(), QRect(780, 0, 800, 800));
    EXPECT_EQ(note->memo()->font().pointSize(), 600);
    // The bounded size is put back into the table, not just applied to the editor.
    EXPECT_EQ(o.table().value(0, nfFontSize), 600);

    // The size is raised to the minimum of 100 x 70 first, and the left edge then stops at 20 -
    // 100 = -80, which leaves 20 pixels to grab.
    note->setGeometry(-5000, 300, 50, 30); // moved by hand far off the screen
    note->WMEXITSIZEMOVE();
    const auto saved = fileOnDisk().rows.at(0);
    EXPECT_EQ((QList<QVariant>{saved[nfLeft], saved[nfTop], saved[nfWidth], saved[nfHeight]}),
              (QList<QVariant>{-80, 300, 100, 70}));

    // An import is bounded the same way.
    chosenFile = folder + u"/huge.nlist"_s;
    // A new identifier tells the imported note's window from that of note 1, which is open
    // already.
    row[nfID] = 7;
    morvane::db::saveMemTableToFile(huge, chosenFile);
    answer = mrNo;
    o.guarded([&] { o.ImportNotes(); });
    ASSERT_NE(o.noteWindow(7), nullptr);
    EXPECT_EQ(o.noteWindow(7)->geometry(), QRect(780, 0, 800, 800));
}

TEST_F(NotesFormTest, ImportRefusesADamagedFileAndSavesAGoodOne)
{
    TfrmOptions &o = startOptions();
    o.handleMessage(WM_NEWNOTE, 0, 0);
    answer = mrNo; // do not export the current notes first

    chosenFile = folder + u"/bad.nlist"_s;
    {
        QFile bad(chosenFile);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("Ver") + QByteArray(20, '\x7f'));
    }
    o.guarded([&] { o.ImportNotes(); });
    runQueued();
    ASSERT_EQ(boxes.size(), 2); // the question, then the error
    EXPECT_TRUE(boxes[1].contains(u"The data is incorrect"_s));
    // The current notes are given up only once the file has been read, so a refused import leaves
    // the table and the open window alone.
    EXPECT_EQ(o.table().rowCount(), 1);
    EXPECT_NE(o.noteWindow(1), nullptr);

    morvane::db::MemTable other{TNotesTable::noteFields(), {}};
    for (int id : {5, 9}) {
        morvane::db::Row row(nfFieldCount);
        row[nfID] = id;
        row[nfCaption] = u"Импорт %1"_s.arg(id);
        // Note 5 is hidden and note 9 visible, so only the latter should get a window.
        row[nfVisible] = id == 9;
        row[nfWidth] = 150;
        row[nfHeight] = 100;
        other.rows.push_back(row);
    }
    chosenFile = folder + u"/good.nlist"_s;
    morvane::db::saveMemTableToFile(other, chosenFile);
    const int before = feedback;
    tray.balloons.clear();
    o.guarded([&] { o.ImportNotes(); });
    // An import replaces the notes and does not merge them: two rows, not three, and the window of
    // note 1 is closed.
    EXPECT_EQ(o.table().rowCount(), 2);
    EXPECT_EQ(o.noteWindow(1), nullptr);
    EXPECT_NE(o.noteWindow(9), nullptr);
    const auto saved = fileOnDisk();
    ASSERT_EQ(saved.rows.size(), 2u);
    EXPECT_EQ(saved.rows[0][nfID], 5);
    // The whole import is one report to the main program, not one for each note.
    EXPECT_EQ(feedback, before + 1);
    ASSERT_FALSE(tray.balloons.isEmpty());
    EXPECT_EQ(tray.balloons.last().text,
              u"Импорт успешно завершен.\n\rКоличество проимпортированных заметок - 2."_s);
    o.handleMessage(WM_NEWNOTE, 0, 0);
    // Numbering goes on from the highest imported identifier, 9.
    EXPECT_EQ(o.table().id(2), 10);
}

TEST_F(NotesFormTest, SettingsDialogShowsTheStoredOptionsAndSavesThemOnOk)
{
    writeRegistry(u"\\Software\\Morvane\\CRM\\Options\\Notes"_s, u"Tips"_s, 0);
    writeRegistry(u"\\Software\\Morvane\\CRM\\Options\\Notes"_s, u"MakeTransparentPercent"_s, 30);
    TfrmOptions &o = startOptions();
    EXPECT_TRUE(tray.balloons.isEmpty()); // no start-up balloon without tips
    o.OpenSettings();
    ASSERT_TRUE(o.isVisible());
    // Finds a button by its label and gives nullptr if there is none, so a changed label fails at
    // the ASSERT below and not as a crash.
    auto button = [&o](const QString &text) -> QAbstractButton * {
        for (QAbstractButton *b : o.findChildren<QAbstractButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    QAbstractButton *tips = button(u"Отображать подсказки"_s);
    QAbstractButton *autostartBox = button(u"Запускать автоматически при входе в систему"_s);
    QAbstractButton *ok = button(u"ОК"_s);
    QSpinBox *percent = o.findChild<QSpinBox *>();
    ASSERT_TRUE(tips && autostartBox && ok && percent);
    EXPECT_FALSE(tips->isChecked());
    EXPECT_EQ(percent->value(), 30);
    EXPECT_FALSE(autostartBox->isChecked());

    // Both controls are moved away from their stored state, so that the checks after OK can only
    // pass if the dialog saved them.
    percent->setValue(70);
    autostartBox->setChecked(true);
    ok->click();
    EXPECT_FALSE(o.isVisible());
    EXPECT_EQ(o.settings().transparentPercent, 70);
    Registry registry;
    registry.openKey(u"\\Software\\Morvane\\CRM\\Options\\Notes"_s, false);
    EXPECT_EQ(registry.readInteger(u"MakeTransparentPercent"_s), 70);
    // Autostart is looked up under the program path that startOptions() passed to the window.
    EXPECT_TRUE(autostart::isEnabled(folder + u"/notes"_s));
}

TEST_F(NotesFormTest, SettingsDialogShowsEveryControlWholeAboveTheNotes)
{
    TfrmOptions &o = startOptions();
    o.handleMessage(WM_NEWNOTE, 0, 0);
    TfrmNote *note = o.noteWindow(1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->parentWidget(), nullptr); // a note kept above its parent would cover the dialog
    o.OpenSettings();
    // The dialog is kept on top only while it is open, so that notes set to stay on top cannot
    // cover it; closing clears the flag again.
    EXPECT_TRUE(o.windowFlags() & Qt::WindowStaysOnTopHint);

    // Each button lies within every widget around it, on every page.
    auto *pages = o.findChild<TWebPageControl *>();
    ASSERT_NE(pages, nullptr);
    QStringList checked;
    for (int page = 0; page < pages->GetPageCount(); ++page) {
        // Each page is made active and its events are run before measuring, because a page that
        // was never shown may not be laid out yet.
        pages->SetActivePageIndex(page);
        runQueued();
        for (QAbstractButton *b : pages->GetPage(page)->findChildren<QAbstractButton *>()) {
            if (b->text().isEmpty())
                continue;
            checked << b->text();
            // Climbs from the button to the dialog, since a button may fit its own group while the
            // group itself is cut off by the page.
            for (QWidget *w = b; w != &o; w = w->parentWidget())
                EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
                    << qPrintable(b->text()) << " is cut off by "
                    << w->parentWidget()->metaObject()->className();
            EXPECT_GE(b->width(), b->minimumSizeHint().width()) << qPrintable(b->text());
        }
    }
    // Proves that the loop really reached the labelled buttons; with no buttons found, the checks
    // above would pass without testing anything.
    EXPECT_TRUE(checked.contains(u"Отправить по e-mail"_s)) << qPrintable(checked.join(u'|'));

    auto buttons = o.findChildren<QAbstractButton *>();
    auto cancel =
        std::find_if(buttons.begin(), buttons.end(), [](auto *b) { return b->text() == u"Отменить"_s; });
    // Stops before the dereference below if no button has this label.
    ASSERT_NE(cancel, buttons.end());
    (*cancel)->click();
    EXPECT_FALSE(o.isVisible());
    EXPECT_FALSE(o.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(NotesFormTest, FailedSaveKeepsTheChangeAndTheNextChangeWritesIt)
{
    TfrmOptions &o = startOptions();
    // A folder blocks the write even for root, whom file permissions would not stop.
    ASSERT_TRUE(QDir(folder).mkdir(u"Notes.nlist"_s)); // a folder where the file should go
    o.handleMessage(WM_NEWNOTE, 0, 0);
    runQueued();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes[0].contains(u"Notes.nlist"_s)) << qPrintable(boxes[0]);
    // The note stays in memory although it could not be saved.
    EXPECT_EQ(o.table().rowCount(), 1);

    ASSERT_TRUE(QDir(folder).rmdir(u"Notes.nlist"_s));
    o.handleMessage(WM_NEWNOTE, 0, 0);
    // Each save writes the whole table, so the second note's save also brings the first one to
    // disk.
    EXPECT_EQ(fileOnDisk().rows.size(), 2u);
}
