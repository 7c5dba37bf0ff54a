/*
 * Checks the shared call-centre routines for converting ServerDateTime values and for writing the
 * log files. The fixture replaces the clock with a fixed moment, which makes the fallback dates,
 * the log file names and the time stamps inside the files predictable. The log tests create their
 * files in temporary folders and read them back, including the text that omniORB sends to its own
 * log.
 */
#include "CallCenterCommonRoutines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The single-digit hour, minute and second show whether names and stamps are padded with zeros.
const QDateTime fixedNow(QDate(2026, 12, 26), QTime(9, 5, 7, 123));

class CommonRoutines : public testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is shared by the whole process, so TearDown has to remove this one again, or
        // later tests would run at the fixed time.
        SetCallCenterClock([] { return fixedNow; });
    }
    void TearDown() override { SetCallCenterClock({}); }
};

// The marker for an unreadable file keeps it distinct from an empty one in a failed comparison.
QByteArray contents(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(CommonRoutines, ServerDateTimeConvertsWithFallbacksForInvalidFields)
{
    struct Case
    {
        const char *what;
        ServerDateTime value;
        QDateTime expected;
    };
    // Date and time are checked apart, and an invalid half is replaced from the clock while the
    // valid half stays. Hour 24 on 4 March 2025 thus keeps that date and takes 09:05:07.123.
    const Case cases[] = {
        {"valid", {2024, 2, 29, 23, 59, 58, 999}, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999))},
        {"month 13: today, its own time",
         {2024, 13, 1, 10, 20, 30, 40},
         QDateTime(QDate(2026, 12, 26), QTime(10, 20, 30, 40))},
        {"all zero: today at midnight", {0, 0, 0, 0, 0, 0, 0}, QDateTime(QDate(2026, 12, 26), QTime(0, 0))},
        {"30 February", {2025, 2, 30, 1, 2, 3, 4}, QDateTime(QDate(2026, 12, 26), QTime(1, 2, 3, 4))},
        {"hour 24: its date, the current time",
         {2025, 3, 4, 24, 0, 0, 0},
         QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7, 123))},
        {"millisecond 1000", {2025, 3, 4, 8, 0, 0, 1000}, QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7, 123))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServerDateTimeToDateTime(c.value), c.expected) << c.what;

    // The way back is checked with seven different values, so swapped fields would show.
    const ServerDateTime split =
        DateTimeToServerDateTime(QDateTime(QDate(2007, 8, 9), QTime(10, 11, 12, 13)));
    EXPECT_EQ((std::vector<int>{split.Year, split.Month, split.Day, split.Hour, split.Minute, split.Second,
                                split.MilliSecond}),
              (std::vector<int>{2007, 8, 9, 10, 11, 12, 13}));
}

TEST_F(CommonRoutines, LogFilesAreNamedFromTheClockAndAppendedTo)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Config/Logs/"));
    ASSERT_TRUE(CreateCallCenterLog(folder, QStringLiteral("Server")));
    const QString info = folder + QStringLiteral("CallCenterServerInfo 2026.12.26 09-05-07.log");
    const QString error = folder + QStringLiteral("CallCenterServerError 2026.12.26 09-05-07.log");
    // The paths are cleaned before comparing, because separators may be written differently.
    EXPECT_EQ(QDir::cleanPath(CallCenterInfoLogName()), QDir::cleanPath(info));
    EXPECT_EQ(QDir::cleanPath(CallCenterErrorLogName()), QDir::cleanPath(error));
    CallCenterLog(QStringLiteral("first line"));

    // Within the same second the same pair again: nothing written before is lost.
    ASSERT_TRUE(CreateCallCenterLog(folder, QStringLiteral("Server")));
    CallCenterLog(QStringLiteral("second line"));
    CallCenterLogError(QStringLiteral("a failure"));
    // omniORB's messages arrive in the info log too, with the log level in brackets.
    omniORB::logs(0, "trace of the ORB");

    EXPECT_EQ(contents(info).toStdString(),
              "2026-12-26 09:05:07.123 first line\n2026-12-26 09:05:07.123 second line\n"
              "2026-12-26 09:05:07.123 omniORB: (0) trace of the ORB\n");
    EXPECT_EQ(contents(error), "2026-12-26 09:05:07.123 a failure\n");
    // Qt keeps the permissions as one hexadecimal digit each for owner, current user, group and
    // others. The mask skips the current user's digit; 0x6000 is read and write for the owner and
    // nothing for group and others.
    for (const QString &name : {info, error})
        EXPECT_EQ(int(QFile::permissions(name)) & 0x7077, 0x6000) << name.toStdString();
}

TEST_F(CommonRoutines, ALogFolderThatCannotBeMadeFails)
{
    QTemporaryDir root;
    // A plain file takes the place of the parent folder, so the path below it cannot be created.
    QFile blocker(root.filePath(QStringLiteral("Logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(
        CreateCallCenterLog(root.filePath(QStringLiteral("Logs/Deeper/")), QStringLiteral("Server")));
}

} // namespace
