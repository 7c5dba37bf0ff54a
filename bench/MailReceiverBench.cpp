// The send/receive window itself receiving 1,000 messages of 20 KB from the loopback test POP3 server into
// the store, in pairs with the same messages read over a plain socket from the same server (the
// floor: RETR and the bytes, nothing parsed or stored).
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "MailModule.h"
#include "MailReceiverForm.h"
#include "ModifyDataModule.h"
#include "PasswordVault.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int messageCount = 1000;
constexpr int messageBytes = 20 * 1024;

// The benchmark functions receive nothing but their state, so the folder and the port reach them
// through these two. Both are set in main before any benchmark runs; a port of 0 means that the
// server did not start.
QTemporaryDir *work = nullptr;
int serverPort = 0;

// A plain-text message of about 20 KB, its lines of 76 characters.
QByteArray message(int n)
{
    QByteArray text =
        "From: Ann <ann@client.ru>\r\nTo: olga@firm.ru\r\nSubject: Order " + QByteArray::number(n) +
        "\r\nDate: Tue, 1 Mar 2005 10:20:30 +0300\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    // The letter follows the message number, so neighbouring messages differ: number 27 is filled
    // with b. No line begins with a dot, so POP3 adds no bytes to the text when sending it.
    const QByteArray line = QByteArray(74, 'a' + char(n % 26)) + "\r\n";
    while (text.size() < messageBytes)
        text += line;
    return text;
}

// Starts the test server and waits for it to name its port. The caller owns the process returned,
// also when the start failed, so that its error output can still be read.
QProcess *startServer(const QString &maildir)
{
    QFile config(work->filePath(u"pop3.json"_s));
    config.open(QIODevice::WriteOnly);
    config.write(R"({"user": "olga", "password": "pw", "security": "none"})");
    config.close();
    auto *server = new QProcess;
    server->start(u"/usr/bin/python3"_s,
                  {QStringLiteral(POP3_SERVER), u"--maildir"_s, maildir, u"--config"_s, config.fileName()});
    // The first line may come in pieces, so output is gathered until a newline is there. If the
    // process ends or stays silent for 20 seconds, what has come is judged as it is, and without
    // the PORT word the port becomes 0.
    QByteArray out;
    while (!out.contains('\n') && server->waitForReadyRead(20000))
        out += server->readAllStandardOutput();
    serverPort = out.startsWith("PORT ") ? out.mid(5).trimmed().toInt() : 0;
    return server;
}

// The floor: log in and RETR every message, reading up to its terminating line.
class PlainClient
{
public:
    PlainClient()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(serverPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // The server speaks first: its greeting must be taken before a command is sent, or it
        // would be read as the reply to USER and every later reply would be one behind.
        readUntil("\r\n");
        command("USER olga\r\n", "\r\n");
        command("PASS pw\r\n", "\r\n");
    }
    ~PlainClient()
    {
        command("QUIT\r\n", "\r\n");
        ::close(m_fd);
    }
    qint64 retrieve(int n) { return command("RETR " + QByteArray::number(n) + "\r\n", "\r\n.\r\n"); }

private:
    qint64 command(const QByteArray &line, const char *end)
    {
        ::send(m_fd, line.constData(), size_t(line.size()), 0);
        return readUntil(end);
    }
    // Takes one reply, end mark included, and gives its length. A read can bring more than that,
    // and the surplus stays in m_pending for the next call. With "+OK" and a line end waiting, the
    // mark is found at 3, so 5 bytes are removed and returned.
    qint64 readUntil(const char *end)
    {
        qint64 total = 0;
        char buffer[65536];
        while (!m_pending.contains(end)) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            m_pending.append(buffer, got);
        }
        const qsizetype at = m_pending.indexOf(end) + qsizetype(strlen(end));
        total = at;
        m_pending.remove(0, at);
        return total;
    }
    int m_fd = -1;
    QByteArray m_pending;
};

void PlainSocketFloor(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new connection for each iteration, inside the timing: login and QUIT belong to the
        // floor.
        PlainClient client;
        for (int n = 1; n <= messageCount; ++n)
            bytes += client.retrieve(n);
    }
    state.SetBytesProcessed(bytes);
}

// A vault that holds nothing and keeps nothing, so the run leaves the user's real password store
// alone. The account's password is put in its database row instead.
class Vault : public TPasswordVault
{
public:
    std::optional<QString> ReadPassword(const QString &) override { return std::nullopt; }
    bool WritePassword(const QString &, const QString &) override { return false; }
    void ErasePassword(const QString &) override {}
};

void ReceiveIntoStore(benchmark::State &state)
{
    TdmConnection connection;
    // An error box would wait for a click that never comes; ending the process with the text makes
    // the failure visible.
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    BuildVersionCaption(u"for"_s);
    // The file goes before the connection opens, so a repeated call of this function does not meet
    // the fixed account id 1 already in use.
    QFile::remove(work->filePath(u"crm.db"_s));
    connection.Open(u"Provider=SQLite;Data Source="_s + work->filePath(u"crm.db"_s));
    TdmModify modify(connection);
    TdmAdmin admin(connection, modify);
    TdmEmail email(connection, modify, admin);
    Vault vault;
    email.Vault = &vault;
    // These globals point at locals of this function, so they are cleared again before it returns.
    dmConnection = &connection;
    dmEmail = &email;
    morvane::db::Connection &db = connection.ADOConnection();
    // Chosen before the account is inserted, since the account's owner is taken from it.
    CurrentUserId = int(db.scalar(u"SELECT MIN(id) FROM xr_Contact WHERE IsWorker = 1"_s).toLongLong());
    CurrentUserIsAdmin = true;
    // The account keeps its mail on the server, so every run finds the same messages new again.
    db.exec(
        u"INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
        u"pop3username, "
        u"pop3password, pop3deleteflag, pop3security, smtpserver, smtpport) VALUES (1, :u, 'olga@firm.ru', "
        u"'Olga', '127.0.0.1', :port, 'olga', 'pw', 0, 2, '127.0.0.1', 25)"_s,
        {{u"u"_s, CurrentUserId}, {u"port"_s, serverPort}});
    TMailTransport transport = MailModuleTransport(QStringLiteral(MORVANE_BIN_DIR));
    MailReceiverHost().Transport = &transport;
    MailReceiverHost().LogsFolder = work->filePath(u"Logs"_s);
    MailReceiverHost().TempFolder = [] { return work->filePath(u"temp/"_s); };
    qint64 bytes = 0;
    for (auto _ : state) {
        // Emptying the store is kept out of the timing. It gives each iteration the same start,
        // and it is why the count after the loop is compared with one run's 1000 messages and not
        // with 3000.
        state.PauseTiming();
        db.exec(u"DELETE FROM xr_ReceivedMail"_s);
        db.exec(u"DELETE FROM xr_admMessageRight"_s);
        db.exec(u"DELETE FROM xr_MailMessageRecipient"_s);
        db.exec(u"DELETE FROM xr_MailMessage"_s);
        state.ResumeTiming();
        // The guarded pointer turns null when the window deletes itself, which is how a run
        // without errors ends here.
        QPointer<TfrmMailReceiver> window = new TfrmMailReceiver(true, false);
        window->Loader->setInterval(0);
        // Two ways out: the window is gone, or it has finished and is still visible, which means
        // it stayed open to show its log. Waiting for events keeps the loop from spinning.
        while (window && !(window->Finished() && window->isVisible()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (window) {
            for (int i = 0; i < window->Log->topLevelItemCount(); ++i)
                qWarning("%s: %s", qUtf8Printable(window->Log->topLevelItem(i)->text(1)),
                         qUtf8Printable(window->Log->topLevelItem(i)->text(2)));
            // The library requires leaving the loop after this call. The window did not close
            // itself, so it is deleted here.
            state.SkipWithError("the run reported an error");
            delete window.data();
            break;
        }
        // The nominal size is counted here, while the floor counts bytes actually read, so the two
        // throughput figures differ slightly in their basis; the times compare directly.
        bytes += qint64(messageCount) * messageBytes;
    }
    const qint64 stored = db.scalar(u"SELECT COUNT(*) FROM xr_MailMessage"_s).toLongLong();
    if (stored != messageCount)
        state.SkipWithError("not every message was stored");
    state.SetBytesProcessed(bytes);
    // The host holds a pointer to the local transport, so it is reset while that still exists.
    MailReceiverHost() = {};
    dmEmail = nullptr;
    dmConnection = nullptr;
}

// Both have a fixed count of three iterations, so the library does not choose a different number
// for each.
BENCHMARK(PlainSocketFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReceiveIntoStore)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is made, which picks its platform plugin then; the
    // window can so be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    work = &dir;
    const QString maildir = dir.filePath(u"mailbox"_s);
    QDir().mkpath(maildir);
    for (int n = 1; n <= messageCount; ++n) {
        QFile file(maildir + u"/%1.eml"_s.arg(n, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(message(n));
    }
    // Started only after all the messages are written, and after the folder pointer is set, which
    // startServer uses for its configuration file.
    std::unique_ptr<QProcess> server(startServer(maildir));
    if (serverPort <= 0) {
        qCritical("the POP3 server did not start: %s", server->readAllStandardError().constData());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The process is stopped and waited for before its owner deletes it, as Qt warns when a
    // running process object is destroyed.
    server->kill();
    server->waitForFinished();
    return 0;
}
