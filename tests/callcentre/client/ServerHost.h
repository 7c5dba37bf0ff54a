#pragma once

// A call-centre server host as a child process on a free loopback port, by default with one
// simulated line (device 0, "Reception", number 101); the port goes to the client runtime.

#include "ControlSocket.h"
#include "Registry.h"
#include "TeleveerRoutines.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace callcentre_test {

inline void writeFile(const QString &name, const QByteArray &text)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ServerHost
{
public:
    // The server's CRM database is that file (its own new one when empty); the devices are those
    // of a simulated device file.
    explicit ServerHost(const QString &binDir, const QString &database = {},
                        const QByteArray &deviceFile = "[Device0]\nName=Reception\nNumber=101\n")
    {
        using namespace Qt::StringLiterals;
        config = QDir(folder.path()).filePath(u"config"_s) + u'/';
        QDir().mkpath(config);
        const QString db = database.isEmpty() ? QDir(folder.path()).filePath(u"crm.db"_s) : database;
        writeFile(config + u"Settings.ini"_s,
                  "[Connection]\nCryptConnectionString=0\nConnectionString=Provider=SQLite;Data Source=" +
                      db.toUtf8() + "\n");
        const QString devices = QDir(folder.path()).filePath(u"devices.ini"_s);
        writeFile(devices, deviceFile);
        morvane::registry::Registry registry;
        EXPECT_TRUE(registry.openKey(u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s, true));
        registry.writeString(u"IniFilesPath"_s, config);
        static int serial = 0;
        control = u"cc%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++serial);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(binDir + u"/televeer-host"_s,
                   {binDir + u"/libTeleveer.so"_s, u"0"_s, u"--devices"_s, devices, u"--control"_s, control});
        for (QDeadlineTimer deadline(15000); !deadline.hasExpired() && !host.canReadLine();)
            host.waitForReadyRead(500);
        const QByteArray line = host.readLine().trimmed();
        EXPECT_TRUE(line.startsWith("PORT ")) << line.constData();
        CallCenterPorts[1] = QString::fromLatin1(line.mid(5));
    }
    ~ServerHost()
    {
        host.closeWriteChannel();
        host.waitForFinished(10000);
    }

    // Runs a command of the simulated line; its last reply line.
    QString command(const QString &line)
    {
        QStringList reply;
        QString error;
        EXPECT_TRUE(morvane::telephony::sendControlCommand(control, line, &reply, &error))
            << error.toStdString();
        return reply.isEmpty() ? QString() : reply.last();
    }

    // The handle of a call that now rings on device 0.
    int ring(const QString &from)
    {
        using namespace Qt::StringLiterals;
        QStringList reply;
        QString error;
        EXPECT_TRUE(morvane::telephony::sendControlCommand(control, u"ring 0 "_s + from, &reply, &error))
            << error.toStdString();
        const QString last = reply.isEmpty() ? QString() : reply.last();
        EXPECT_TRUE(last.startsWith(u"call "_s)) << last.toStdString();
        return last.mid(5).toInt();
    }

    QTemporaryDir folder;
    QString config;
    QString control;
    QProcess host;
};

using morvane::test::waitFor;

} // namespace callcentre_test
