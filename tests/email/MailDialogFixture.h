#pragma once

// The e-mail data module on a fresh database with two users' accounts, a keyring in memory and
// every message box answered by the test.

#include "AdminDataModule.h"
#include "Connection.h"
#include "DataModuleTestSupport.h"
#include "EmailDataModule.h"
#include "PasswordVault.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace mailtest {

// A keyring in memory; it notes the calls made while a database transaction is open, where the
// real keyring's wait would run an event loop mid-save.
class MemoryVault : public TPasswordVault
{
public:
    std::optional<QString> ReadPassword(const QString &account) override
    {
        note(QStringLiteral("read ") + account);
        const auto it = entries.find(account);
        return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool WritePassword(const QString &account, const QString &password) override
    {
        note(QStringLiteral("write ") + account);
        if (!reachable)
            return false;
        entries[account] = password;
        return true;
    }
    void ErasePassword(const QString &account) override
    {
        note(QStringLiteral("erase ") + account);
        entries.erase(account);
    }

    std::map<QString, QString> entries;
    bool reachable = true;
    QStringList insideTransaction;

private:
    void note(const QString &call)
    {
        if (morvane::db::OpenTransactionCount() > 0)
            insideTransaction << call;
    }
};

// Runs act on the modal dialog once it is shown.
inline void whenShown(std::function<void(QWidget &)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

class MailDialogTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return answer;
        });
        email.Vault = &vault;
        dmEmail = &email;
        dmConnection = &connection;
        dmModify = &modify;
        db().execScript(QStringLiteral(
            "INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Olga', 1), (8, 'Pavel', 1);"
            "INSERT INTO xr_mailgroup (id, Parent_id, Name, IsPrivate, Owner_id, SysCode) VALUES "
            "(10, 1, 'Clients', 0, NULL, 330), (11, 10, 'Key <clients>', 1, 7, 330);"));
        CurrentUserId = 7;
    }
    void TearDown() override
    {
        EXPECT_EQ(vault.insideTransaction, QStringList{});
        dmEmail = nullptr;
        dmConnection = nullptr;
        dmModify = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    // An account of the user with the columns given.
    qint64 addAccount(qint64 owner, const QString &address, int isDefault = 0)
    {
        db().exec(
            QStringLiteral(
                "INSERT INTO xr_MailAccount (Contact_id, address, sendername, pop3server, pop3port, "
                "pop3username, smtpserver, smtpport, isdefault) VALUES (:o, :a, :a, 'pop', 110, "
                "'user', 'smtp', 25, :d)"),
            {{QStringLiteral("o"), owner}, {QStringLiteral("a"), address}, {QStringLiteral("d"), isDefault}});
        return db().identity();
    }
    // The entry and marker of a password an earlier build kept, named by the account's id.
    QString vaultKey(qint64 account, const char *column)
    {
        return QStringLiteral("mail:") + db().description() + u':' + QString::number(account) + u':' +
               QString::fromLatin1(column);
    }
    static QString legacyMarker(qint64 account)
    {
        return QStringLiteral("\u0001keyring:") + QString::number(account);
    }
    // The entry a column's marker names.
    QString markedKey(const QString &marker, const char *column)
    {
        return QStringLiteral("mail:") + db().description() + u':' + marker.mid(9) + u':' +
               QString::fromLatin1(column);
    }
    std::optional<QString> entry(const QString &key) const
    {
        const auto it = vault.entries.find(key);
        return it == vault.entries.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    int answer = mrOk;
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    MemoryVault vault;
};

} // namespace mailtest
