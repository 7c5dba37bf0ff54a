#pragma once

#include "Connection.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

// The embedded database a program folder's settings name, opened on a thread of its own while
// the program builds its windows, so that the start-up's connect finds it open. A server
// database, an encrypted connection file and any failure are left to the connect, which opens
// and reports them as it always does.
class TConnectionAhead
{
public:
    explicit TConnectionAhead(const QString &programFolder);
    ~TConnectionAhead(); // waits for the open; a connection nobody took is closed
    TConnectionAhead(const TConnectionAhead &) = delete;
    TConnectionAhead &operator=(const TConnectionAhead &) = delete;

    // The connection opened for this connection string (as resolved against the program folder),
    // now the calling thread's; null when none was opened for it. Once only. When the open of
    // that string failed, failure (if given) gets the reason.
    std::unique_ptr<morvane::db::Connection> Take(const QString &resolvedConnectionString,
                                                  QString *failure = nullptr);
    // Whether a connection has been opened and waits to be taken.
    bool Ready() const { return m_ready.load(); }
    // Whether the open ahead has ended, opened or not.
    bool Finished() const { return m_finished.load(); }

private:
    struct Opened
    {
        QString connectionString;
        std::unique_ptr<morvane::db::Connection> connection;
        QString failure;
    };
    std::future<Opened> m_opened;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_finished{false};
};

// Owns the program's one database connection, checks the database's kind and version when it
// opens, and hands out the identity of the last inserted row.
class TdmConnection : public QObject
{
    Q_OBJECT
public:
    explicit TdmConnection(QObject *parent = nullptr);
    ~TdmConnection() override;

    // The connection every query of the program uses; throws when it is not open.
    morvane::db::Connection &ADOConnection();
    bool Connected() const { return m_connection != nullptr; }

    // Reads the connection string from Settings.ini in programFolder (or the encrypted file when it
    // says "SECURED") and opens it, or takes the connection opened ahead for it. Throws
    // std::runtime_error with the text to show on failure.
    void ConnectFromSettings(const QString &programFolder);
    void SetConnectionAhead(TConnectionAhead *ahead) { m_ahead = ahead; }
    // Whether ConnectFromSettings may wait on the database: not when it was opened ahead already.
    bool ConnectMayWait() const { return !m_ahead || !m_ahead->Ready(); }
    // Opens a connection string; runs the version check.
    void Open(const QString &connectionString, const QString &baseFolder = {});
    void Close();

    // Identity of the last row inserted on the connection.
    qint64 GetIdentity();

    // Shows an error box with an OK button; tests replace it.
    std::function<void(const QString &text)> ShowErrorBox;

private:
    // Runs the kind and version check; throws the silent abort on a mismatch.
    void ADOConnectionAfterConnect();
    void Adopt(std::unique_ptr<morvane::db::Connection> connection);

    std::unique_ptr<morvane::db::Connection> m_connection;
    TConnectionAhead *m_ahead = nullptr;
};

extern TdmConnection *dmConnection;

// Resolves a relative SQLite file name of a connection string against a folder.
QString ResolveConnectionString(const QString &connectionString, const QString &baseFolder);
