// A task save is all or nothing: a program killed while it adds and edits tasks leaves every task
// it kept with its rights, its contacts, its description and its additional value, edited or not
// as a whole, and the tasks stored before untouched.
#include "Connection.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What is wrong with each task whose name begins with prefix; empty when every one is whole.
QStringList brokenTasks(morvane::db::Connection &db, const QString &prefix)
{
    QStringList broken;
    const auto tasks = db.query(u"SELECT ID, Name, Description FROM xr_Task WHERE Name LIKE :p ORDER BY ID"_s,
                                {{u"p"_s, prefix + u'%'}});
    for (const auto &row : tasks.rows) {
        const morvane::db::Params id{{u"id"_s, row[0]}};
        const QString name = row[1].toString();
        // "Saved task 12" or "Saved task 12 edited".
        const QString n = name.mid(prefix.size()).section(u' ', 0, 0);
        const bool edited = name.endsWith(u" edited"_s);
        const auto problem = [&](const QString &what) { broken << name + u": "_s + what; };
        if (row[2].toString() != u"description "_s + n)
            problem(u"description "_s + row[2].toString());
        const QString contacts =
            db.scalar(u"SELECT group_concat(Contact_id, ',') FROM (SELECT Contact_id FROM xr_ContactInTask "
                      u"WHERE Task_id = :id AND TaskRole_id = 1 ORDER BY Contact_id)"_s,
                      id)
                .toString();
        if (contacts != u"10,11"_s)
            problem(u"contacts "_s + contacts);
        const auto values = db.query(u"SELECT StringValue FROM xr_TaskInfo WHERE Subj_id = :id"_s, id);
        const QString expected = (edited ? u"edited "_s : u"added "_s) + n;
        if (values.rows.size() != 1 || values.value(0, u"StringValue"_s).toString() != expected)
            problem(u"values "_s + QString::number(values.rows.size()));
        if (db.scalar(u"SELECT COUNT(*) FROM xr_admTaskRight WHERE Subj_id = :id AND Contact_id = 1 AND "
                      u"CanRead = 1 AND CanWrite = 1"_s,
                      id)
                .toInt() < 1)
            problem(u"no rights"_s);
    }
    return broken;
}

} // namespace

TEST(TaskSaveKill, KilledSavesLeaveEveryTaskWholeAndTheEarlierOnesUntouched)
{
    const QString folder = morvane::test::scratchDir() + u"/tasksavekill"_s;
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + u"/crm.db"_s;
    ASSERT_EQ(QProcess::execute(QStringLiteral(MORVANE_TASK_SAVE_LOOP), {file, u"--prepare"_s}), 0);
    {
        morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + file);
        ASSERT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_Task WHERE Name LIKE 'Kept task %'"_s).toInt(), 3);
        ASSERT_EQ(brokenTasks(db, u"Kept task "_s), QStringList());
    }

    constexpr int kills = 30;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess loop;
        loop.setProgram(QStringLiteral(MORVANE_TASK_SAVE_LOOP));
        loop.setArguments({file});
        loop.setProcessChannelMode(QProcess::SeparateChannels);
        loop.start();
        ASSERT_TRUE(loop.waitForStarted(10000));
        QByteArray said;
        for (QDeadlineTimer ready(30000); !said.contains("ready\n");) {
            ASSERT_FALSE(ready.hasExpired()) << loop.readAllStandardError().toStdString();
            ASSERT_EQ(loop.state(), QProcess::Running) << loop.readAllStandardError().toStdString();
            loop.waitForReadyRead(100);
            said += loop.readAllStandardOutput();
        }
        // Anywhere within its first rounds of an added and an edited task.
        const int after = QRandomGenerator::global()->bounded(400);
        for (QDeadlineTimer wait(after); !wait.hasExpired() && loop.state() == QProcess::Running;)
            loop.waitForFinished(std::max(1, int(wait.remainingTime())));
        ASSERT_EQ(loop.state(), QProcess::Running)
            << "the loop stopped by itself: " << loop.readAllStandardError().toStdString();
        loop.kill(); // SIGKILL
        ASSERT_TRUE(loop.waitForFinished(10000));
        EXPECT_EQ(loop.exitStatus(), QProcess::CrashExit);

        morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + file, {},
                                   morvane::db::Connection::MissingFile::Refuse);
        ASSERT_EQ(db.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        EXPECT_EQ(brokenTasks(db, u"Saved task "_s), QStringList()) << "killed at " << after;
        EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_Task WHERE Name LIKE 'Kept task %'"_s).toInt(), 3);
        EXPECT_EQ(brokenTasks(db, u"Kept task "_s), QStringList()) << "killed at " << after;
        // No contact row, value or grant of a task that was not kept.
        EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_ContactInTask WHERE Task_id NOT IN (SELECT ID FROM "
                            u"xr_Task)"_s)
                      .toInt(),
                  0);
        EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_admTaskRight WHERE Subj_id NOT IN (SELECT ID FROM "
                            u"xr_Task)"_s)
                      .toInt(),
                  0);
        if (HasFailure())
            break;
    }
    if (HasFailure())
        return;
    // Each run saved something before it was killed, so the kills fell among the saves.
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + file);
    EXPECT_GT(db.scalar(u"SELECT COUNT(*) FROM xr_Task WHERE Name LIKE 'Saved task %'"_s).toInt(), kills);
}
