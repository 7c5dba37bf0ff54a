/*
 * Runs the notes list frame against a small notes file and a database in a folder of its own for
 * each test. The frame loads the file when it is built, so a test that needs other contents writes
 * them before make(). Its new, edit and delete buttons act only through the three callbacks passed
 * in, which the fixture logs, so no note is changed by a command. Reloading is tested by
 * replacing, removing or damaging the file under a live frame.
 */
#include "NotesFrame.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "MemTableStream.h"
#include "TestSupport.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// Notes as the notes program writes them, with a column the list does not use.
void writeNotes(const QString &file, const std::vector<db::Row> &rows)
{
    // Row values follow this field order, so {"Купить", "бумагу", 7, 8} has Left 7 and id 8; the
    // commands must carry the 8.
    db::MemTable table;
    table.fields = {{u"Caption"_s, db::MemFieldType::String, 255},
                    {u"NoteText"_s, db::MemFieldType::Memo, 0},
                    {u"Left"_s, db::MemFieldType::Integer, 0},
                    {u"id"_s, db::MemFieldType::Integer, 0}};
    table.rows = rows;
    db::saveMemTableToFile(table, file);
}

class NotesFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name goes into the path, so files rewritten by one test do not reach another.
        const QString name =
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = test::scratchDir() + u'/' + name + u'/';
        QDir().mkpath(folder);
        // The translator is shared by the whole program and must be set before the frame is built,
        // as the tests expect Russian captions.
        i18n::translator().load(test::binDir() + u"/MorvaneCRM.mld"_s);
        i18n::translator().setLanguage(i18n::Language::Russian);
        connection =
            std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s + folder + u"crm.db"_s);
        // Yes is the answer that would let a confirmed delete proceed, so a question could only be
        // noticed through boxes.
        previous = controls::setMessageBoxAnswerer([this](const controls::MessageBoxRequest &r) {
            boxes << r.text;
            return int(mrYes);
        });
        writeNotes(file(), {{u"Позвонить"_s, u"Клиенту в 10"_s, 5, 3}, {u"Купить"_s, u"бумагу"_s, 7, 8}});
    }
    void TearDown() override
    {
        // The frame was given a reference to the connection, so it is destroyed while that still
        // exists.
        frame.reset();
        controls::setMessageBoxAnswerer(previous);
    }

    QString file() const { return folder + u"Notes.nlist"_s; }
    TfmNotes &make()
    {
        // A second call replaces the frame, which leaves earlier references from make() dangling.
        frame = std::make_unique<TfmNotes>(
            nullptr, folder, *connection,
            TNotesCommands{[this](const QString &text) { created << text; },
                           [this](int id) { commands << u"show %1"_s.arg(id); },
                           [this](int id) { commands << u"delete %1"_s.arg(id); }});
        return *frame;
    }
    QStringList captions() const
    {
        // Rows count from 0 here, while recNo() counts from 1: setRecNo(2) selects the note at row
        // 1.
        QStringList list;
        for (int row = 0; row < frame->mdNotes->rowCount(); ++row)
            list << frame->mdNotes->valueAt(row, frame->mdNotes->field(u"Caption"_s).index()).toString();
        return list;
    }

    QString folder;
    std::unique_ptr<db::Connection> connection;
    controls::MessageBoxAnswerer previous;
    QStringList boxes, created, commands;
    std::unique_ptr<TfmNotes> frame;
};

TEST_F(NotesFrame, ListsTheNotesFileAndSendsTheCommandsWithoutAsking)
{
    TfmNotes &notes = make();
    EXPECT_EQ(captions(), (QStringList{u"Позвонить"_s, u"Купить"_s}));
    EXPECT_EQ(notes.lblFrameCaption->text(), u"Заметки"_s);
    EXPECT_EQ(notes.tsMain->Caption(), u"Заметки"_s);
    EXPECT_EQ(notes.mdNotes->field(u"Caption"_s).displayLabel(), u"Заголовок"_s);
    EXPECT_TRUE(notes.btnCopy->isHidden());
    EXPECT_TRUE(notes.btnEdit->isEnabled());
    EXPECT_TRUE(notes.btnDelete->isEnabled());

    // A fresh list stands on its first note, hence show 3. Moving to record 2 makes the delete
    // carry id 8.
    notes.btnEdit->click();
    notes.mdNotes->setRecNo(2);
    notes.btnDelete->click();
    EXPECT_EQ(commands, (QStringList{u"show 3"_s, u"delete 8"_s}));
    EXPECT_TRUE(boxes.isEmpty());

    // A new note is titled with the moment it was made, in the user's format.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    notes.btnNew->click();
    ASSERT_EQ(created.size(), 1);
    // The short format has no seconds, so a note made at 10:15:42 reads back as 10:15:00. The
    // lower bound therefore lies two minutes before the click, 60 seconds in before and 60 more in
    // the comparison.
    const QDateTime made = QLocale().toDateTime(created.first(), QLocale::ShortFormat);
    EXPECT_TRUE(made.isValid()) << created.first().toStdString();
    EXPECT_GE(made, before.addSecs(-60));
}

TEST_F(NotesFrame, ReloadKeepsThePositionAndAMissingFileKeepsTheList)
{
    TfmNotes &notes = make();
    // Record 2 is the note with id 8, which the new file lacks. The position is kept by number, so
    // the list ends up on the new second note, id 2.
    notes.mdNotes->setRecNo(2);
    writeNotes(file(),
               {{u"Первая"_s, QVariant(), 0, 1}, {u"Вторая"_s, u"b"_s, 0, 2}, {u"Третья"_s, u"c"_s, 0, 4}});
    notes.lblRefresh->click();
    EXPECT_EQ(captions(), (QStringList{u"Первая"_s, u"Вторая"_s, u"Третья"_s}));
    EXPECT_EQ(notes.mdNotes->recNo(), 2);
    EXPECT_EQ(notes.mdNotes->field(u"id"_s).asInteger(), 2);

    // A missing file is not an error: the reload returns normally and the three rows remain.
    QFile::remove(file());
    notes.ReloadNotes();
    EXPECT_EQ(captions().size(), 3);

    // A damaged file says so and keeps the list.
    QFile damaged(file());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("Ver not a notes file");
    // Closing flushes the text to disk, so the reload below really reads the damaged contents.
    damaged.close();
    EXPECT_THROW(notes.ReloadNotes(), std::exception);
    EXPECT_EQ(captions().size(), 3);
}

TEST_F(NotesFrame, EmptyListOffersOnlyNew)
{
    writeNotes(file(), {});
    TfmNotes &notes = make();
    EXPECT_TRUE(notes.mdNotes->isEmpty());
    EXPECT_TRUE(notes.btnNew->isEnabled());
    EXPECT_FALSE(notes.btnEdit->isEnabled());
    EXPECT_FALSE(notes.btnDelete->isEnabled());
    // Called directly because a disabled button ignores click(). With no current note both return
    // false and send no command.
    EXPECT_FALSE(notes.DeleteRecord());
    EXPECT_FALSE(notes.EditRecord());
    EXPECT_TRUE(commands.isEmpty());
}

} // namespace
