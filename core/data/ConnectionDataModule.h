#pragma once

#include "Connection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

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
    // says "SECURED") and opens it. Throws std::runtime_error with the text to show on failure.
    void ConnectFromSettings(const QString &programFolder);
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

    std::unique_ptr<morvane::db::Connection> m_connection;
};

extern TdmConnection *dmConnection;

// Resolves a relative SQLite file name of a connection string against a folder.
QString ResolveConnectionString(const QString &connectionString, const QString &baseFolder);
