/*
 * Gives each test a real server process and replaces what would need a desktop or a user.
 * ServerHost writes the files, starts the process and publishes its port; a test then initialises
 * the call centre and may open the server's database. Boxes answers message boxes as long as it
 * lives, and whenModal works from a timer because an open modal dialog blocks the test's own code.
 * Fatal checks inside the helpers leave just the helper, so the calling test goes on.
 */
#pragma once

// A call-centre server host on a free loopback port with two lines and a small CRM database,
// and the doubles of the administrator's tests: the tray, the message boxes, modal dialogs.

#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "Registry.h"
#include "TeleveerRoutines.h"
#include "TestSupport.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace teleward_test {

using namespace Qt::StringLiterals;

inline const QString binDir = QStringLiteral(TELEVEER_BIN_DIR);

inline void writeFile(const QString &name, const QByteArray &text)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    // A file that cannot be opened reads as empty, so a caller cannot tell the two apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Groups: 1 Все > 2 Продажи > 4 Склад, 3 Фильтр (a filter group) under 1, 5 Личная (private) at the top.
inline void writeGroupDatabase(const QString &file)
{
    // A random connection name keeps repeated calls in one process from replacing each other's
    // connection.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(
            query.exec(u"create table xr_Group (ID integer primary key, Parent_id integer, Name text, "
                       "Description text, IsPrivate integer, IsFiltered integer)"_s));
        ASSERT_TRUE(query.exec(u"insert into xr_Group values (1, null, 'Все', 'Все сотрудники', 0, 0), "
                               "(2, 1, 'Продажи', '', 0, 0), (3, 1, 'Фильтр', '', 0, 1), "
                               "(4, 2, 'Склад', 'Второй этаж', 0, 0), (5, null, 'Личная', '', 1, 0)"_s));
    }
    QSqlDatabase::removeDatabase(name);
}

// Owns the server process and its folder. It has to exist before the call centre is initialised,
// since the port is known after the constructor has run.
class ServerHost
{
public:
    ServerHost()
    {
        // The closing slash matters, because the file name is appended to this string directly.
        config = QDir(folder.path()).filePath(u"config"_s) + u'/';
        QDir().mkpath(config);
        database = QDir(folder.path()).filePath(u"crm.db"_s);
        writeGroupDatabase(database);
        connectionString = u"Provider=SQLite;Data Source="_s + database;
        writeFile(config + u"Settings.ini"_s, "[Connection]\nCryptConnectionString=0\nConnectionString=" +
                                                  connectionString.toUtf8() + "\n");
        const QString devices = QDir(folder.path()).filePath(u"devices.ini"_s);
        writeFile(devices, "[Device0]\nName=Reception\nNumber=101\n[Device1]\nName=Hall\nNumber=102\n");
        morvane::registry::Registry registry;
        EXPECT_TRUE(registry.openKey(u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s, true));
        registry.writeString(u"IniFilesPath"_s, config);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The control name carries the test's process id, so test programs running side by side
        // use different names.
        host.start(binDir + u"/televeer-host"_s,
                   {binDir + u"/libTeleveer.so"_s, u"0"_s, u"--devices"_s, devices, u"--control"_s,
                    u"teleward%1"_s.arg(QCoreApplication::applicationPid())});
        // Waits up to 15 seconds, in steps of at most half a second, for the host's first full
        // line. If none comes, the line is empty, the check below fails and the port stays empty.
        for (QDeadlineTimer deadline(15000); !deadline.hasExpired() && !host.canReadLine();)
            host.waitForReadyRead(500);
        const QByteArray line = host.readLine().trimmed();
        EXPECT_TRUE(line.startsWith("PORT ")) << line.constData();
        // Drops the five characters of the prefix: "PORT 4711" gives "4711".
        port = QString::fromLatin1(line.mid(5));
        CallCenterPorts[1] = port;
    }
    ~ServerHost()
    {
        // The client side ends first, while the process can still answer. The exception is caught
        // here because one that leaves a destructor ends the program.
        try {
            DoneCallCenter(CallCenter());
        } catch (const CallCenterError &) {
            ADD_FAILURE() << "the connection did not end cleanly";
        }
        stop();
    }

    void stop()
    {
        // Makes a second call harmless: a test may stop the host itself and the destructor calls
        // this again.
        if (host.state() == QProcess::NotRunning)
            return;
        // Closing its standard input tells the host to finish, and it then has up to 10 seconds.
        host.closeWriteChannel();
        host.waitForFinished(10000);
    }

    // Declared before the process and so destroyed after it: the files are removed once the
    // process object is gone.
    QTemporaryDir folder;
    QString config;
    QString database;
    QString connectionString;
    QString port;
    QProcess host;
};

// Opens the server's database, as the administrator does on leaving the connection page.
inline void connectDatabase()
{
    // The server hands out its database as a textual reference. The orb turns it into an object,
    // and the _var temporaries free the string and the untyped object.
    Database_var database = Database::_narrow(CORBA::Object_var(CallCenter().orb->string_to_object(
        CORBA::String_var(CallCenter().environment->GetDatabaseReference()).in())));
    CORBA::String_var error;
    ASSERT_TRUE(database->SetConnected(true, error.out())) << error.in();
}

// Settings.ini of the administrator naming the host in distributed mode.
inline QString writeLocalSettings(const QString &folder, const QString &serverName = u"127.0.0.1"_s)
{
    const QString file = QDir(folder).filePath(u"Settings.ini"_s);
    writeFile(file,
              "[CallCenter]\nServerType=1\nServerName=" + serverName.toUtf8() + "\nAutoRefreshOperators=1\n");
    return file;
}

// Records what the code under test does to the tray. The icon and the popped-up menu are ignored.
class FakeTray : public TTrayIcon
{
public:
    void setHint(const QString &text) override { hint = text; }
    void setIcon(const QIcon &) override {}
    void setMenu(QMenu *value) override { menu = value; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    void popUp(QMenu *) override {}
    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, int msecs) override
    {
        // One string per balloon, so a test compares a single value, such as
        // "Title|Text|warning|10000".
        balloons << title + u'|' + text + u'|' + (icon == BalloonIcon::Warning ? u"warning"_s : u"info"_s) +
                        u'|' + QString::number(msecs);
    }

    QString hint;
    QMenu *menu = nullptr;
    bool visible = false;
    QStringList balloons;
};

// Answers every message box: the queued answers first, then OK (Yes for a question).
class Boxes
{
public:
    Boxes()
    {
        // The answerer is global and the lambda holds this object's address, so the previous one
        // is kept and put back by the destructor. Nested objects therefore have to end in reverse
        // order.
        m_previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                texts << r.text;
                types << r.type;
                // Queued answers are used up from the front. With one mrNo queued, the first
                // question gets No and the next one Yes.
                if (!answers.empty()) {
                    const int answer = answers.front();
                    answers.pop_front();
                    return answer;
                }
                return int(r.buttons.contains(mbYes) ? mrYes : mrOk);
            });
    }
    ~Boxes() { morvane::controls::setMessageBoxAnswerer(m_previous); }

    QStringList texts;
    QList<TMsgDlgType> types;
    std::deque<int> answers;

private:
    morvane::controls::MessageBoxAnswerer m_previous;
};

// Runs `handler` on the first modal dialog of type T that it accepts (true); polled from the
// event loop, so a test can drive a dialog that a command opens with exec().
template <class T> void whenModal(std::function<bool(T *)> handler)
{
    // The timer has no parent and lives on after this function returns. It deletes itself once the
    // handler has accepted a dialog.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, handler] {
        // The cast gives null when no modal dialog is open or when it is of another type; the next
        // try comes 20 ms later.
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && handler(dialog)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

using morvane::test::waitFor;

} // namespace teleward_test
