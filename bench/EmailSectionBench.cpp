// Opening the e-mail section's list of the incoming folder with a filter, as a user who is not an
// administrator over 50,000 messages in three folders (the grid filled on the offscreen platform),
// beside opening the message dataset bare with the same text and values. Each pair times the
// section and then the bare open; the ratio is the median of the pairs'.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "EmailFilterFrame.h"
#include "EmailFrame.h"
#include "ModifyDataModule.h"
#include "SectionPairs.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;

namespace {

constexpr int kMessages = 50000;
constexpr int kUser = 2;

// Messages of two owners spread over the incoming, sent and a user folder, each with a recipient;
// the user reads two in three of his own.
void fill(morvane::db::Connection &c)
{
    c.execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Пользователь', 1, 0), (3, 'Коллега', 1, 0);
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
  smtpport) VALUES (1, 2, 'user@firm.ru', 'Пользователь', 'pop', 110, 'u', 'smtp', 25),
  (2, 3, 'colleague@firm.ru', 'Коллега', 'pop', 110, 'c', 'smtp', 25);
INSERT INTO xr_mailgroup (id, Parent_id, Name, IsPrivate, Owner_id, SysCode)
  SELECT 100, id, 'Клиенты', 1, 2, 330 FROM xr_mailgroup WHERE SysCode = 90;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO xr_MailMessage (group_id, account_id, messagetype, messagestatus, sendername, senderaddress, messagesubject,
                            messagedate, createdate, priority, mark, files, Recipients, owner_id)
  SELECT CASE i % 3 WHEN 0 THEN (SELECT id FROM xr_mailgroup WHERE SysCode = 90)
                    WHEN 1 THEN (SELECT id FROM xr_mailgroup WHERE SysCode = 44) ELSE 100 END,
         1 + (i % 5 = 0), 462, 390, 'Отправитель ' || (i % 200), 'sender' || (i % 200) || '@client.ru',
         'Тема ' || i, datetime('2025-03-01', '+' || (i % 700) || ' days'),
         datetime('2025-03-01', '+' || (i % 700) || ' days'), 3, i % 2, 0, 'user@firm.ru', 2 + (i % 5 = 0) FROM n;
INSERT INTO xr_MailMessageRecipient (mailmessage_id, recipttype, emailaddress)
  SELECT id, 1, CASE id % 4 WHEN 0 THEN 'boss@firm.ru' ELSE 'user@firm.ru' END FROM xr_MailMessage;
INSERT INTO xr_admMessageRight (Subj_id, Contact_id, CanRead, CanWrite)
  SELECT id, owner_id, 1, 1 FROM xr_MailMessage WHERE id % 3 <> 1;
)"_s.arg(kMessages));
}

int run()
{
    QTemporaryDir folder;
    TdmConnection connection;
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(u"Provider=SQLite;Data Source="_s + folder.filePath(u"bench.db"_s));
    morvane::db::Connection &db = connection.ADOConnection();
    {
        morvane::db::Transaction t(db);
        fill(db);
        t.commit();
    }
    db.exec(u"ANALYZE"_s);
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmEmail = &email;
    CurrentUserId = kUser;
    CurrentUserIsAdmin = false;

    QWidget host;
    host.resize(1200, 800);
    email.OpenFolders();
    email.OpenAccounts();
    auto *frame = new TfmEmail(&host, new TfmEmailFilter(nullptr, &db));
    host.show();
    frame->ReloadFolders();
    frame->SelectFolder(email.GetSystemFolderId(scIncoming));
    // Two alternatives: a sender, or a recipient other than the user.
    frame->FilterFrame()->PSCFltBld.conditions = {
        {u"xr_mailmessage.SenderName"_s, flt::Operator::Contains, {u"Отправитель 1"_s}, flt::Join::And, 0},
        {u"#receiveraddress#"_s, flt::Operator::Equal, {u"boss@firm.ru"_s}, flt::Join::Or, 0}};

    constexpr int pairs = 9;
    int rows = 0, bareRows = 0;
    const morvane::bench::SectionPairs medians = morvane::bench::timePairs(pairs, [&] {
        const double s = morvane::bench::seconds([&] {
            frame->ReloadMailList();
            QApplication::processEvents(); // the grid lays out and paints its rows
        });
        rows = email.cdMailList->recordCount();
        const morvane::bench::BareOpen b = morvane::bench::reopenBare(
            *frame->grdData, *email.cdMailList, [](morvane::db::DataSet &d) { d.open(); });
        bareRows = b.rows;
        return morvane::bench::SectionPair{s, b.seconds};
    });
    std::printf("e-mail section, %d messages, user, incoming with an OR filter, %d pairs\n", kMessages,
                pairs);
    morvane::bench::printPairs("cdMailList opened bare:", medians, rows, bareRows);
    delete frame;
    dmEmail = nullptr;
    dmAdmin = nullptr;
    dmModify = nullptr;
    dmConnection = nullptr;
    return rows != bareRows || rows == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildVersionCaption(u"for"_s);
    return run();
}
