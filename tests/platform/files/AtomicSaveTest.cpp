/*
 * Checks that saves through a temporary copy survive killed writers, keep permissions and links,
 * and respect a lock held elsewhere. The table of writers runs the same two tests over three file
 * formats, while a separate program, started by startWriter and ended by killWriter, supplies real
 * processes that die in the middle of a save. The outcome is mostly judged by listing the folder:
 * after a good save no temporary copy or lock of a dead process may remain beside the file.
 */
#include "AtomicSave.h"
#include "FileLock.h"
#include "IniFile.h"
#include "MemTableStream.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using morvane::files::FileLock;

namespace {

QString freshFolder(const QString &name)
{
    const QString folder = morvane::test::scratchDir() + u'/' + name;
    // Clears what an earlier run left, since the tests compare the complete list of files.
    QDir(folder).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
}

QStringList folderEntries(const QString &folder)
{
    // Hidden and system entries are included so that a leftover copy cannot escape the listing.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a missing file from passing for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Returns nothing because ASSERT_TRUE needs a void function. A failure here ends this helper but
// not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    // The mask drops the file type and keeps the permission bits. A file that is not there gives
    // 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Starts the writer program and waits for the word it prints once it is under way.
void startWriter(QProcess &writer, const QStringList &args, const char *word)
{
    writer.start(QStringLiteral(MORVANE_SAVE_WRITER), args);
    ASSERT_TRUE(writer.waitForStarted(10'000));
    // Output may arrive in pieces, so this waits for a full line. If the writer dies or stays
    // silent for ten seconds, its error output becomes the message.
    while (!writer.canReadLine())
        ASSERT_TRUE(writer.waitForReadyRead(10'000)) << writer.readAllStandardError().toStdString();
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray(word));
}

void killWriter(QProcess &writer)
{
    ::kill(pid_t(writer.processId()), SIGKILL);
    // SIGKILL cannot be caught, so no destructor of the writer runs and its copy or lock stays on
    // disk. CrashExit then confirms it was killed and had not ended by itself.
    ASSERT_TRUE(writer.waitForFinished(10'000));
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
}

// The pid of a process that has ended.
qint64 goneProcessId()
{
    QProcess done;
    done.start(u"true"_s, {});
    EXPECT_TRUE(done.waitForStarted(10'000));
    // Read before the wait, as QProcess gives 0 once the process has finished.
    const qint64 pid = done.processId();
    EXPECT_TRUE(done.waitForFinished(10'000));
    return pid;
}

// One save through each writer of the suite that goes through a temporary copy, with a check
// that the file it leaves is whole.
struct Writer
{
    const char *kind;
    const char *fileName;
    bool locks; // saves under "<file>.lock"
    std::function<void(const QString &file)> save;
    std::function<void(const QString &file)> checkWhole;
};

// The ini and registry entries use the section and key that the writer program uses, so their save
// has to build on a file it left. The notes entry replaces the whole table, so exactly one row
// must remain of the writer's 200.
const Writer writers[] = {
    {"ini", "Settings.ini", true,
     [](const QString &file) { morvane::ini::writeProfileString(file, u"Keys"_s, u"Last"_s, u"1"_s); },
     [](const QString &file) {
         EXPECT_EQ(morvane::ini::readProfileString(file, u"Keys"_s, u"Last"_s), u"1"_s);
         EXPECT_TRUE(readBytes(file).endsWith('\n'));
     }},
    {"registry", "registry.json", true,
     [](const QString &file) {
         morvane::registry::Registry reg(file);
         reg.openKey(u"\\Software\\Writer"_s, true);
         reg.writeInteger(u"Last"_s, 1);
     },
     [](const QString &file) {
         morvane::registry::Registry reg(file);
         ASSERT_TRUE(reg.openKey(u"\\Software\\Writer"_s, false));
         EXPECT_EQ(reg.readInteger(u"Last"_s), 1);
     }},
    {"notes", "Notes.nlist", false,
     [](const QString &file) {
         morvane::db::saveMemTableToFile({{{u"Text"_s, morvane::db::MemFieldType::Memo, 0}}, {{u"last"_s}}},
                                         file);
     },
     [](const QString &file) {
         morvane::db::MemTable table{{{u"Text"_s, morvane::db::MemFieldType::Memo, 0}}, {}};
         morvane::db::loadMemTableFromFile(file, table);
         ASSERT_EQ(table.rows.size(), 1u);
         EXPECT_EQ(table.rows[0][0], QVariant(u"last"_s));
     }},
};

// GoogleTest finds this by its argument type; otherwise it would print the raw bytes of the
// struct.
void PrintTo(const Writer &w, std::ostream *os)
{
    *os << w.kind;
}

std::string listed(const QStringList &names)
{
    return names.join(u", "_s).toStdString();
}

class EveryWriter : public testing::TestWithParam<Writer>
{
};

TEST_P(EveryWriter, WritersKilledMidSaveLeaveNothingBehindTheNextSave)
{
    const Writer &w = GetParam();
    const QString folder = freshFolder(u"killed-"_s + QString::fromLatin1(w.kind));
    const QString file = folder + u'/' + QString::fromLatin1(w.fileName);
    // Rounds build on one another: nothing is cleaned in between, so leftovers of earlier kills
    // are present when the next writer starts.
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        startWriter(writer, {QString::fromLatin1(w.kind), file}, "ready");
        // Gives twelve different delays from 0 to 18 ms: 0, 3, 6 up to 18, then 1, 4, 7, 10, 13.
        // The kills thus fall at different points of a save.
        QThread::msleep(round * 3 % 20);
        killWriter(writer);
    }
    w.save(file);
    w.checkWhole(file);
    // The file alone is left, so both the copies and the lock are gone.
    EXPECT_EQ(listed(folderEntries(folder)), w.fileName);
}

TEST_P(EveryWriter, CopiesAndLocksOfProcessesThatAreGoneAreRemovedAtTheNextSave)
{
    const Writer &w = GetParam();
    const QString folder = freshFolder(u"stale-"_s + QString::fromLatin1(w.kind));
    const QString name = QString::fromLatin1(w.fileName), file = folder + u'/' + name;
    w.save(file);

    // A lock abandoned by a killed holder, two copies of a killed writer, and files that are not
    // ours to remove: another program's copy, a copy of a writer that still runs, a user's backup.
    if (w.locks) {
        QProcess holder;
        startWriter(holder, {u"lock"_s, file}, "locked");
        killWriter(holder);
        // Makes sure there is an abandoned lock to deal with; without it the save below would
        // prove nothing about locks.
        ASSERT_TRUE(QFile::exists(file + u".lock"_s));
    }
    const qint64 gone = goneProcessId();
    // A copy is named after its file, the process id of its writer and a number. Both of these
    // belong to a process that has ended, so both must go.
    const QString staleA = name + u".tmp-%1-0"_s.arg(gone), staleB = name + u".tmp-%1-17"_s.arg(gone);
    const QString running = name + u".tmp-1-3"_s; // init never ends
    // The last name has the right form and a dead process, but belongs to another file, so saving
    // this one must leave it.
    const QStringList kept{running, name + u".tmp-x-1"_s, name + u".tmp-backup"_s,
                           u"Other.ini.tmp-%1-0"_s.arg(gone)};
    for (const QString &planted : QStringList{staleA, staleB} + kept)
        writeBytes(folder + u'/' + planted, "partial");

    w.save(file);
    w.checkWhole(file);
    QStringList expected = kept + QStringList{name};
    expected.sort();
    EXPECT_EQ(listed(folderEntries(folder)), listed(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, EveryWriter, testing::ValuesIn(writers),
                         [](const testing::TestParamInfo<Writer> &info) {
                             // The kind becomes part of the test name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.kind);
                         });

TEST(AtomicSave, KeepsTheFilesPermissionsOrSetsTheGivenOnes)
{
    const QString folder = freshFolder(u"modes"_s);
    const struct
    {
        const char *name;
        mode_t before; // 0: no file yet
        std::optional<mode_t> asked;
        mode_t after;
    } cases[] = {
        {"kept", 0640, std::nullopt, 0640},
        {"given", 0644, 0600, 0600},
        {"new-given", 0, 0600, 0600},
    };
    for (const auto &c : cases) {
        const QString file = folder + u'/' + QString::fromLatin1(c.name);
        if (c.before) {
            writeBytes(file, "old");
            // Set explicitly because the mode of a newly created file also depends on the umask.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.before), 0);
        }
        QString error;
        ASSERT_TRUE(morvane::files::saveAtomically(file, "new", &error, c.asked)) << error.toStdString();
        EXPECT_EQ(readBytes(file), QByteArray("new")) << c.name;
        EXPECT_EQ(modeOf(file), c.after) << c.name;
    }
}

TEST(AtomicSave, FollowsALinkAndFailsClearlyWithoutTouchingAnything)
{
    const QString folder = freshFolder(u"link"_s);
    writeBytes(folder + u"/real.ini"_s, "old");
    ASSERT_TRUE(QFile::link(folder + u"/real.ini"_s, folder + u"/link.ini"_s));
    QString error;
    ASSERT_TRUE(morvane::files::saveAtomically(folder + u"/link.ini"_s, "new", &error));
    // The new contents must land in the target. Renaming the copy over the link would leave
    // real.ini old and turn the link into a plain file.
    EXPECT_EQ(readBytes(folder + u"/real.ini"_s), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(folder + u"/link.ini"_s).isSymLink());

    EXPECT_FALSE(morvane::files::saveAtomically(folder + u"/missing/file.ini"_s, "x", &error));
    EXPECT_EQ(error, u"No such file or directory"_s);
    // The failed save left no copy in the folder.
    EXPECT_EQ(listed(folderEntries(folder)), "link.ini, real.ini");
}

TEST(FileLock, AnotherProgramsLockHoldsUntilItEndsAndIsTakenAtOnceAfterAKill)
{
    const QString folder = freshFolder(u"lock"_s);
    const QString file = folder + u"/registry.json"_s;
    QProcess holder;
    startWriter(holder, {u"lock"_s, file}, "locked");

    FileLock lock(file + u".lock"_s);
    // The holder is alive, so the attempt gives up with Busy. The same object is used again after
    // the kill.
    EXPECT_EQ(lock.lock(50), FileLock::Result::Busy);
    try {
        // The registry locks the same path, the file name with .lock added, so its change runs
        // into the holder and must throw.
        morvane::registry::RegistryFile(file, 0).change([](auto &) { return true; });
        ADD_FAILURE() << "written past another program's lock";
    } catch (const morvane::registry::RegistryError &e) {
        EXPECT_NE(std::string(e.what()).find("another program holds it"), std::string::npos) << e.what();
    }

    killWriter(holder);
    // The dead holder's lock file is still there, yet the lock is granted without a wait.
    EXPECT_EQ(lock.lock(0), FileLock::Result::Locked);
    lock.unlock();
    // Unlocking removes the lock file, and the refused change created no registry.json.
    EXPECT_EQ(listed(folderEntries(folder)), "");

    QString error;
    // A missing folder is reported as Failed, not Busy, since waiting would not help.
    EXPECT_EQ(FileLock(folder + u"/missing/x.lock"_s).lock(0, &error), FileLock::Result::Failed);
    EXPECT_EQ(error, u"No such file or directory"_s);
}

} // namespace
