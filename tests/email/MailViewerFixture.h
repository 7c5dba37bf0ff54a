/*
 * Gives mail tests a small database and runs them as worker 7. SetUp lets the base open the store
 * first, because the folder, the connection and the inserts need it, and then points the globals
 * dmConnection and dmEmail at the fixture's own objects. A test calls storeMessage, which saves
 * through TdmEmail, and may hand the returned id to storePart, which writes a file row straight
 * into the table.
 */
#pragma once

// A store with two workers and the temporary folder in the test's own folder, for the viewer and
// the linked-messages tab.

#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "EmailDataModule.h"

#include <QDir>

namespace morvane::test {

class MailViewerTest : public DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmEmail = &email;
        temp = folder + QStringLiteral("/temp/");
        QDir().mkpath(temp);
        // The hook reads temp at the time of the call, so a test may point temp elsewhere later.
        email.ComposeHooks.TempFolder = [this] { return temp; };
        CurrentUserId = 7;
        db().execScript(QStringLiteral(
            "INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Olga', 1), (8, 'Pavel', 1);"
            "INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
            "pop3username, "
            "smtpserver, smtpport) VALUES (3, 7, 'olga@firm.ru', 'Olga', 'pop', 110, 'olga', 'smtp', 25);"));
    }
    void TearDown() override
    {
        // Cleared before the base tears down, so the globals don't outlive the objects they point
        // at.
        dmEmail = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    // A received message of the owner with its read right for him only.
    qint64 storeMessage(qint64 owner, const QString &subject, const QString &body, int type = mtIncoming,
                        const QString &senderName = QStringLiteral("Ann"))
    {
        // The switch comes before the folder lookup and the save, so both run as the owner.
        const qint64 user = CurrentUserId;
        CurrentUserId = owner;
        TMessageHeader h;
        h.MessageDate = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 5));
        h.Account_id = 3;
        h.Group_id = email.GetSystemFolderId(type == mtIncoming ? scIncoming : scOutgoing);
        h.MessageType = type;
        h.SenderName = senderName;
        h.SenderAddress = QStringLiteral("ann@client.ru");
        h.Subject = subject;
        h.Content = body;
        const qint64 id = email.SaveMessage(h, {}, {{1, QStringLiteral("olga@firm.ru")}}, {});
        CurrentUserId = user;
        return id;
    }
    qint64 storePart(qint64 messageId, const QString &name, const QByteArray &content, int inner,
                     qint64 size = -1)
    {
        // A negative size records the content's real length; any other value is stored as given,
        // even if it differs from the content.
        db().exec(
            QStringLiteral("INSERT INTO xr_MailMessagePart (message_id, filename, filecontent, isinner, "
                           "FileSize) VALUES (:M, :N, :C, :I, :S)"),
            {{QStringLiteral("M"), messageId},
             {QStringLiteral("N"), name},
             {QStringLiteral("C"), content},
             {QStringLiteral("I"), inner},
             {QStringLiteral("S"), size < 0 ? qint64(content.size()) : size}});
        return db().scalar(QStringLiteral("SELECT MAX(id) FROM xr_MailMessagePart")).toLongLong();
    }

    // Declared before email, whose constructor takes it.
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    QString temp;
};

} // namespace morvane::test
