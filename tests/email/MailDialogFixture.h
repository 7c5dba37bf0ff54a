#pragma once

// The e-mail data module on a fresh database with two users' accounts, a keyring in memory and
// every message box answered by the test.

#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "EmailDataModule.h"
#include "PasswordVault.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

namespace mailtest {

class MemoryVault : public TPasswordVault
{
public:
    std::optional<QString> ReadPassword(const QString &account) override
    {
        const auto it = entries.find(account);
        return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool WritePassword(const QString &account, const QString &password) override
    {
        if (!reachable)
            return false;
        entries[account] = password;
        return true;
    }
    void ErasePassword(const QString &account) override { entries.erase(account); }

    std::map<QString, QString> entries;
    bool reachable = true;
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
    QString vaultKey(qint64 account, const char *column)
    {
        return QStringLiteral("mail:") + db().description() + u':' + QString::number(account) + u':' +
               QString::fromLatin1(column);
    }

    int answer = mrOk;
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    MemoryVault vault;
};

} // namespace mailtest
