// The program as a user starts it: its own folder, nothing there but what the build installs.
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The first administrator of the database the program made, or nothing while it is not there yet.
QString firstAdministrator(const QString &file)
{
    if (!QFile::exists(file))
        return {};
    QString name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"probe"_s);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery query(u"SELECT Name FROM xr_Contact WHERE IsAdmin = 1 ORDER BY id"_s, db);
            if (query.next())
                name = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(u"probe"_s);
    return name;
}

} // namespace

TEST(ProgramStart, AFreshFolderGetsItsDatabaseAndTheProgramWaitsAtTheLogin)
{
    const QString folder = morvane::test::scratchDir() + u"/program/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // What the build installs, without what a run there left behind.
    for (const QFileInfo &file : QDir(QStringLiteral(MORVANE_BIN_DIR)).entryInfoList(QDir::Files)) {
        if (!file.fileName().startsWith(u"MorvaneCRM.db"_s) && file.fileName() != u"Settings.ini"_s) {
            ASSERT_TRUE(QFile::copy(file.absoluteFilePath(), folder + file.fileName()))
                << file.fileName().toStdString();
        }
    }
    // The settings a fresh installation gets, not what runs in the build folder left there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_DEFAULT_SETTINGS), folder + u"Settings.ini"_s));

    QProcess program;
    program.setProgram(folder + u"MorvaneCRM"_s);
    program.setWorkingDirectory(folder);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));

    QString administrator;
    for (QDeadlineTimer deadline(60000); administrator.isEmpty() && !deadline.hasExpired();) {
        if (program.waitForFinished(200))
            break;
        administrator = firstAdministrator(folder + u"MorvaneCRM.db"_s);
    }
    EXPECT_EQ(administrator, u"Administrator"_s);
    // The login is modal and waits for the user: a start that fails ends the program instead.
    EXPECT_FALSE(program.waitForFinished(2000)) << program.readAll().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    // A fresh installation has the call-centre client off: neither its library nor the ORB and
    // the call-centre binding behind it are loaded for the login. Nor is any image plug-in: the
    // windows up to the login read no picture file.
    QFile maps(u"/proc/%1/maps"_s.arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char *library :
         {"/libMorvaneCallCentre.so", "/libTeleveer", "/libomniORB4", "/libomnithread", "/imageformats/"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    program.kill();
    program.waitForFinished(10000);
}
