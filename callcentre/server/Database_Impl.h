#pragma once

#include "Base_Impl.h"
#include "DatabaseThread.h"
#include "Types.h"

#include <atomic>
#include <memory>
#include <optional>

namespace morvane::db {
class Connection;
}

// The server's handle on the CRM database. Its one connection lives on a thread of its own, to
// which the ORB's threads and the line events hand their statements. It never creates a
// database, and its connection string enters no log and no error text.
class TDatabase_Impl : public virtual POA_Database, public TBase_Impl
{
public:
    TDatabase_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TDatabase_Impl() override;

    char *GetConnectionString() override;
    void SetConnectionString(const char *connectionString) override;
    CORBA::Boolean GetCryptConnectionString() override;
    void SetCryptConnectionString(CORBA::Boolean crypt) override;
    CORBA::Boolean GetConnected() override;
    CORBA::Boolean SetConnected(CORBA::Boolean connected, CORBA::String_out error) override;
    CORBA::Boolean TestConnection(const char *connectionString, CORBA::String_out error) override;
    CORBA::Boolean GetFieldValues(const char *sql, const StringSeq &fieldNames, StringSeq &values) override;
    CORBA::Boolean GetFieldValue(const char *sql, const char *fieldName, char *&value) override;
    CORBA::Boolean ExecuteSQL(const char *sql) override;

    CORBA::Boolean AssignFrom(Base_ptr source) override;
    // [Connection]: "CryptConnectionString" and "ConnectionString", the string itself or "SECURED"
    // with the string encrypted in SecuredConnection.rsa beside the ini file.
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;

    bool connect(QString &error);
    bool disconnect(QString &error);

    // The server's own statements, every value bound; false (or nothing) with DoError on failure.
    bool execute(const QString &sql, const morvane::db::Params &params = {});
    std::optional<morvane::db::ResultSet> query(const QString &sql, const morvane::db::Params &params = {});
    // Runs the work on the connection's thread, where the statements above run at once; `later`
    // does not wait for it. Work handed in runs in the order it came and must not throw.
    template <class F> auto onThread(F &&work) { return m_thread.run(std::forward<F>(work)); }
    void later(std::function<void()> work) { m_thread.post(std::move(work)); }

private:
    // Runs the work; a failure answers false with its message in `error`.
    template <class F> bool runGivingError(F &&work, QString &error);
    QString connectionString() const;
    bool crypt() const;
    void setConnectionString(const QString &text);
    morvane::db::Connection &openConnection(); // on the database thread; throws when closed

    QString m_connectionString;
    bool m_crypt = false;
    std::atomic<bool> m_connected = false;
    std::unique_ptr<morvane::db::Connection> m_connection; // used on m_thread only
    DatabaseThread m_thread;
};
