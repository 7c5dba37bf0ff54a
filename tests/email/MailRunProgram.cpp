// One send/receive run of the real window over the program's mail library, in a program of its own:
// the mail kill test stops it with SIGKILL in the middle and looks at the store and the servers.
// Prints "changed" each time the run has committed something (a group of received messages, a
// sent mark).
// Usage: mail_run DATABASE prepare POP3PORT SMTPPORT QUEUED | mail_run DATABASE receive|send
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "LocalizedDialogs.h"
#include "MailModule.h"
#include "MailReceiverForm.h"
#include "ModalResult.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        say("usage: mail_run DATABASE prepare POP3PORT SMTPPORT QUEUED | receive | send");
        return 2;
    }
    morvane::controls::setMessageBoxAnswerer([](const morvane::controls::MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(request.text));
        return int(mrOk);
    });
    const QString database = args.at(1), mode = args.at(2);
    const QString folder = QFileInfo(database).absolutePath() + u'/';
    TdmConnection connection;
    connection.ShowErrorBox = [](const QString &text) { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); };
    BuildVersionCaption(u"for"_s);
    connection.Open(u"Provider=SQLite;Data Source="_s + database);
    TdmModify modify(connection);
    modify.LogFolder = folder;
    TdmAdmin admin(connection, modify);
    TdmEmail email(connection, modify, admin);
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmEmail = &email;
    morvane::db::Connection &db = connection.ADOConnection();
    CurrentUserId = int(db.scalar(u"SELECT MIN(id) FROM xr_Contact WHERE IsWorker = 1"_s).toLongLong());
    CurrentUserIsAdmin = true;

    if (mode == u"prepare"_s && args.size() == 6) {
        // An account that deletes its mail from the server, and a queue of outgoing messages.
        db.exec(
            u"INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
            u"pop3username, pop3password, pop3deleteflag, pop3security, smtpserver, smtpport, smtpauth, "
            u"smtpsecurity, isdefault) VALUES (1, :u, 'olga@firm.ru', 'Olga', '127.0.0.1', :pop3, 'olga', "
            u"'pw', 1, 2, '127.0.0.1', :smtp, 0, 2, 1)"_s,
            {{u"u"_s, CurrentUserId}, {u"pop3"_s, args.at(3).toInt()}, {u"smtp"_s, args.at(4).toInt()}});
        const int queued = args.at(5).toInt();
        for (int i = 1; i <= queued; ++i) {
            TMessageHeader h;
            h.Account_id = 1;
            h.Group_id = email.GetSystemFolderId(scOutgoing);
            h.MessageType = mtOutgoing;
            h.Subject = u"Offer %1"_s.arg(i, 3, 10, QLatin1Char('0'));
            h.Content = u"<HTML><BODY>Offer number %1</BODY></HTML>"_s.arg(i);
            email.SaveMessage(h, {}, {{1, u"bob@client.ru"_s}}, {});
        }
        return 0;
    }
    if (mode != u"receive"_s && mode != u"send"_s)
        return 2;

    TMailTransport transport = MailModuleTransport(QStringLiteral(MORVANE_BIN_DIR));
    MailReceiverHost().Transport = &transport;
    MailReceiverHost().LogsFolder = folder + u"Logs"_s;
    MailReceiverHost().TempFolder = [folder] { return folder + u"temp/"_s; };
    MailReceiverHost().MailChanged = [] { say("changed"); };
    QPointer<TfrmMailReceiver> window = new TfrmMailReceiver(mode == u"receive"_s, mode == u"send"_s);
    window->Loader->setInterval(0);
    while (window && !(window->Finished() && window->isVisible()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!window)
        return 0;
    // Left open: the run met an error.
    for (int i = 0; i < window->Log->topLevelItemCount(); ++i)
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(window->Log->topLevelItem(i)->text(1)),
                     qUtf8Printable(window->Log->topLevelItem(i)->text(2)));
    delete window.data();
    return 1;
}
