// The notes program as the main program sees it: a separate process driven by window messages.
#include "MemTableStream.h"
#include "MessageWindow.h"
#include "NotesMessages.h"
#include "NotesTable.h"
#include "Registry.h"
#include "RemoteWindow.h"
#include "RuntimeFolder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace msg = morvane::messages;

namespace {

using morvane::test::waitFor;

class NotesProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A program folder of its own for each test, so the notes file one test leaves behind is not
        // the next one's.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = morvane::test::scratchDir() + u'/' + QString::fromLatin1(info->name()) + u"/bin"_s;
        QDir().mkpath(folder);
        program = folder + u"/notes"_s;
        QFile::remove(program);
        ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_NOTES_PROGRAM), program));
        mainWindow = std::make_unique<msg::MessageWindow>([this](quint32 m, qint64, qint64) {
            if (m == WM_NOTESCHANGED)
                ++feedback;
            return msg::LResult(0);
        });
        ASSERT_TRUE(mainWindow->publish(mainWindowClass(), mainWindowCaption()));
    }
    void TearDown() override
    {
        for (QProcess *p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    void start(QProcess &process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted());
    }

    msg::SendResult send(quint32 message, qint64 id)
    {
        const auto window = msg::FindWindow(notesWindowClass(), notesWindowCaption());
        if (!window)
            return {};
        return msg::SendMessage(*window, message, id, id);
    }

    std::vector<morvane::db::Row> notesFile()
    {
        morvane::db::MemTable t{TNotesTable::noteFields(), {}};
        if (QFile::exists(folder + u"/Notes.nlist"_s))
            morvane::db::loadMemTableFromFile(folder + u"/Notes.nlist"_s, t);
        return t.rows;
    }

    QString folder, program;
    int feedback = 0;
    std::unique_ptr<msg::MessageWindow> mainWindow;
    QProcess first, second;
};

} // namespace

TEST_F(NotesProgram, AnswersCommandsAndReportsEveryChange)
{
    start(first);
    ASSERT_TRUE(
        waitFor([] { return msg::FindWindow(notesWindowClass(), notesWindowCaption()).has_value(); }));

    {
        morvane::registry::Registry registry;
        registry.openKey(u"\\Software\\Morvane\\CRM\\NewNote"_s, true);
        registry.writeString(u"NoteText"_s, u"Счёт для ООО «Ромашка»"_s);
    }
    ASSERT_TRUE(send(WM_NEWNOTE, 0).ok());
    // The notice arrives while the command is still being answered.
    EXPECT_EQ(feedback, 1);
    auto rows = notesFile();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][nfNoteText], u"Счёт для ООО «Ромашка»"_s);
    EXPECT_EQ(rows[0][nfVisible], true);
    const int id = rows[0][nfID].toInt();
    EXPECT_TRUE(msg::FindWindow(noteWindowClass(), QString::number(id)).has_value());

    ASSERT_TRUE(send(WM_SHOWNOTE, id).ok());
    // An unknown note: the answer comes at once, the warning is the notes program's own affair.
    const msg::SendResult unknown = send(WM_SHOWNOTE, 77);
    EXPECT_EQ(unknown.status, msg::SendStatus::Ok);

    // A second start hands over to the running program and ends.
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ASSERT_TRUE(send(WM_DELETENOTE, id).ok());
    EXPECT_EQ(feedback, 2);
    EXPECT_TRUE(notesFile().empty());
    EXPECT_FALSE(msg::FindWindow(noteWindowClass(), QString::number(id)).has_value());
}

TEST_F(NotesProgram, DeletingTheNoteUnderAnOpenWarningKeepsTheProgramRunning)
{
    start(first);
    ASSERT_TRUE(
        waitFor([] { return msg::FindWindow(notesWindowClass(), notesWindowCaption()).has_value(); }));
    ASSERT_TRUE(send(WM_NEWNOTE, 0).ok());
    const int id = notesFile().at(0)[nfID].toInt();

    // The warning is queued while the command is answered and opens over the active note as soon
    // as the program is back in its loop, before the socket is read again: the next command is
    // handled inside the warning's loop, and the note and the box over it go.
    ASSERT_TRUE(send(WM_SHOWNOTE, 9999).ok());
    ASSERT_TRUE(send(WM_DELETENOTE, id).ok());
    EXPECT_TRUE(notesFile().empty());
    const msg::SendResult next = send(WM_NEWNOTE, 0);
    EXPECT_EQ(next.status, msg::SendStatus::Ok) << next.errorText().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(NotesProgram, ManyUnknownNotesOpenOneWarning)
{
    // Each warning's box runs a loop in which the next command arrives; every box stays open.
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(MORVANE_NOTES_PEER), {folder});
    ASSERT_TRUE(peer.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return peer.canReadLine(); }));
    ASSERT_EQ(peer.readLine(), "ready\n");

    for (int id = 1000; id < 21000; ++id)
        ASSERT_TRUE(send(WM_SHOWNOTE, id).ok()) << id;
    ASSERT_TRUE(send(WM_NEWNOTE, 0).ok());
    EXPECT_EQ(notesFile().size(), 1u);
    EXPECT_EQ(peer.state(), QProcess::Running);
    // A box says so before the program reads its next command: every line is written by now.
    ASSERT_TRUE(waitFor([&] { return peer.canReadLine(); }));
    EXPECT_EQ(peer.readAllStandardOutput(), "box: Note with ID=1000 not found\n");
    peer.kill();
    peer.waitForFinished();
}

TEST_F(NotesProgram, AConnectionToANoteArrivingWithACommandDoesNotFreezeTheProgram)
{
    start(first);
    ASSERT_TRUE(
        waitFor([] { return msg::FindWindow(notesWindowClass(), notesWindowCaption()).has_value(); }));
    ASSERT_TRUE(send(WM_NEWNOTE, 0).ok());
    const int id = notesFile().at(0)[nfID].toInt();
    const auto options = msg::FindWindow(notesWindowClass(), notesWindowCaption());
    ASSERT_TRUE(options);

    // Both wait for the program at once: a new connection to the note's window and a command whose
    // handler sends the change notice (and serves its own windows while it waits for the answer).
    const QByteArray notePath = QFile::encodeName(
        msg::windowSocketPath(msg::windowSocketFolder(), noteWindowClass(), QString::number(id)));
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, notePath.constData(), size_t(notePath.size()));
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_TRUE(msg::PostMessage(*options, WM_NEWNOTE, 0, 0));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    EXPECT_TRUE(waitFor([this] { return feedback == 2; }));

    const msg::SendResult next = msg::SendMessage(*options, WM_SHOWNOTE, id, id, std::chrono::seconds(30));
    EXPECT_EQ(next.status, msg::SendStatus::Ok) << next.errorText().toStdString();
    ::close(probe);
}

TEST_F(NotesProgram, ARuntimeFolderTooLongForSocketNamesStopsWithAClearError)
{
    const QString runtime = folder + u'/' + QString(100, u'r');
    QDir().mkpath(runtime);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray output;
    while (!output.contains("too long") && first.waitForReadyRead(20000))
        output += first.readAll();
    EXPECT_TRUE(output.contains("too long for socket names")) << output.constData();
    // The error is shown to the user, not taken for another instance and left silently.
    EXPECT_FALSE(first.waitForFinished(1000)) << "exit code " << first.exitCode();
}
