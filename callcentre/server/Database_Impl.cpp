/*
 * Answers SQL and keeps the connection settings for CORBA clients and for the server's own code,
 * all over one connection. A call converts its arguments on the caller's thread, hands a closure
 * to m_thread and waits; there openConnection() gives the connection or throws, and the exception
 * travels back through run() to become a false or empty answer. The settings are only stored when
 * set or loaded: they take effect when connect() opens the connection, which has to happen before
 * any statement can succeed.
 */
#include "Database_Impl.h"

#include "CallCenterCommonRoutines.h"
#include "Connection.h"
#include "CryptRoutines.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using morvane::db::Connection;
using morvane::ini::IniFile;

namespace {

const QString SecuredMark = u"SECURED"_s;

QString errorMessage(const std::exception &failure)
{
    // Read as UTF-8 because the messages thrown here are made with toStdString(), which writes
    // UTF-8.
    return QString::fromUtf8(failure.what());
}

// A NULL becomes an empty text, so a client cannot tell it from an empty string. Dates take the
// database layer's canonical form instead of the one QVariant would choose.
QString fieldText(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return morvane::db::canonicalDateTime(value.toDateTime());
    return value.toString();
}

// The named fields of the first row, as text.
QStringList firstRowFields(const morvane::db::ResultSet &result, const QStringList &names)
{
    QStringList values;
    for (const QString &name : names) {
        const int column = result.indexOf(name);
        if (column < 0)
            throw std::runtime_error(u"The query has no field \"%1\""_s.arg(name).toStdString());
        // front() needs a row, so a caller must test for an empty result first. The values follow
        // the order of the names, not of the columns: asked for "Phone" and then "Name", values[0]
        // is the phone.
        values << fieldText(result.rows.front()[static_cast<std::size_t>(column)]);
    }
    return values;
}

// The encrypted connection string lies beside the ini file that holds its "SECURED".
QString securedFolder(const QString &iniFileName)
{
    return QFileInfo(iniFileName).absolutePath();
}

} // namespace

TDatabase_Impl::TDatabase_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa) : TBase_Impl(orb, poa)
{
    CallCenterLog(u"TDatabase_Impl.Create()"_s);
    SetObjectName("Database");
}

TDatabase_Impl::~TDatabase_Impl()
{
    CallCenterLog(u"TDatabase_Impl.Destroy()"_s);
    // The connection has to be closed on the thread that used it, while that thread still runs.
    // Left to the members' own destruction it would be too late: m_thread is declared last and so
    // ends first.
    m_thread.run([this] { m_connection.reset(); });
}

QString TDatabase_Impl::connectionString() const
{
    std::lock_guard guard(m_fields);
    return m_connectionString;
}

bool TDatabase_Impl::crypt() const
{
    std::lock_guard guard(m_fields);
    return m_crypt;
}

char *TDatabase_Impl::GetConnectionString()
{
    return CorbaString(connectionString());
}

// An open connection keeps the string it was opened with; a new one counts from the next connect()
// that follows a disconnect().
void TDatabase_Impl::setConnectionString(const QString &text)
{
    if (setField(m_connectionString, text))
        DoChange();
}

void TDatabase_Impl::SetConnectionString(const char *connectionString)
{
    setConnectionString(FromCorba(connectionString));
}

CORBA::Boolean TDatabase_Impl::GetCryptConnectionString()
{
    return crypt();
}

void TDatabase_Impl::SetCryptConnectionString(CORBA::Boolean value)
{
    if (setField(m_crypt, static_cast<bool>(value)))
        DoChange();
}

CORBA::Boolean TDatabase_Impl::GetConnected()
{
    // An atomic read that does not queue behind the database thread, so it answers at once even
    // during a long statement.
    return m_connected;
}

// The error is cleared first, so it is empty after a success, and no exception leaves this method.
// The message goes to the caller alone, not through reportFailure() as in query().
template <class F> bool TDatabase_Impl::runGivingError(F &&work, QString &error)
{
    error.clear();
    try {
        work();
        return true;
    } catch (const std::exception &failure) {
        error = errorMessage(failure);
    } catch (...) {
        error = u"Unknown failure"_s;
    }
    return false;
}

bool TDatabase_Impl::connect(QString &error)
{
    return runGivingError(
        [&] {
            const QString text = connectionString();
            m_thread.run([&] {
                // Connecting twice succeeds without opening anything, even if the connection
                // string has changed in between.
                if (m_connection)
                    return;
                m_connection =
                    std::make_unique<Connection>(text, morvane::db::Clock{}, Connection::MissingFile::Refuse);
                // Reached only when the constructor did not throw, so a failed attempt leaves both
                // the pointer empty and the flag false.
                m_connected = true;
            });
        },
        error);
}

bool TDatabase_Impl::disconnect(QString &error)
{
    return runGivingError(
        [&] {
            m_thread.run([&] {
                // Resetting an empty pointer does nothing, so disconnecting while closed also
                // succeeds. Statements handed in earlier have finished by now, as the queue keeps
                // its order.
                m_connection.reset();
                m_connected = false;
            });
        },
        error);
}

CORBA::Boolean TDatabase_Impl::SetConnected(CORBA::Boolean connected, CORBA::String_out error)
{
    QString text;
    const bool done = connected ? connect(text) : disconnect(text);
    // Set on success too, then as an empty text: CORBA does not allow a null string to be returned
    // in an out parameter.
    error = CorbaString(text);
    return done;
}

// Touches neither the stored string nor m_connection and does not wait for the database thread, so
// a client can try out settings while the server goes on working.
CORBA::Boolean TDatabase_Impl::TestConnection(const char *connectionString, CORBA::String_out error)
{
    try {
        // A connection of its own on this thread, closed again at once.
        Connection test(FromCorba(connectionString), {}, Connection::MissingFile::Refuse);
        error = CORBA::string_dup("");
        return true;
    } catch (const std::exception &failure) {
        error = CorbaString(errorMessage(failure));
    } catch (...) {
        error = CORBA::string_dup("Unknown failure");
    }
    return false;
}

Connection &TDatabase_Impl::openConnection()
{
    // Tested on the database thread within the same piece of work as the statement, so no
    // disconnect can come between the two.
    if (!m_connection)
        throw std::runtime_error("The database is not connected");
    return *m_connection;
}

CORBA::Boolean TDatabase_Impl::GetFieldValues(const char *sql, const StringSeq &fieldNames, StringSeq &values)
{
    return guarded(false, [&] {
        QStringList names;
        for (CORBA::ULong i = 0; i < fieldNames.length(); ++i)
            names << FromCorba(fieldNames[i]);
        const QString text = FromCorba(sql);
        // The lambda may hold references to locals because run() waits for it. The rows are turned
        // into text before they leave the database thread.
        const auto row = m_thread.run([&]() -> std::optional<QStringList> {
            const auto result = openConnection().query(text);
            if (result.rows.empty())
                return std::nullopt;
            return firstRowFields(result, names);
        });
        // No row is an answer, not an error: false, with the client's sequence left as it came.
        if (!row)
            return false;
        values.length(static_cast<CORBA::ULong>(row->size()));
        // The sequence element takes over the string allocated here, so it must not be freed as
        // well.
        for (qsizetype i = 0; i < row->size(); ++i)
            values[static_cast<CORBA::ULong>(i)] = CorbaString(row->at(i));
        return true;
    });
}

CORBA::Boolean TDatabase_Impl::GetFieldValue(const char *sql, const char *fieldName, char *&value)
{
    return guardedInOut(value, [&](QString &field) {
        const QString text = FromCorba(sql);
        const QStringList names{FromCorba(fieldName)};
        const auto row = m_thread.run([&]() -> std::optional<QStringList> {
            const auto result = openConnection().query(text);
            if (result.rows.empty())
                return std::nullopt;
            return firstRowFields(result, names);
        });
        if (!row)
            return false;
        // One name was asked for, so a row that was found holds exactly one value.
        field = row->front();
        return true;
    });
}

CORBA::Boolean TDatabase_Impl::ExecuteSQL(const char *sql)
{
    return guarded(false, [&] {
        const QString text = FromCorba(sql);
        m_thread.run([&] { openConnection().exec(text); });
        return true;
    });
}

bool TDatabase_Impl::execute(const QString &sql, const morvane::db::Params &params)
{
    return guarded(false, [&] {
        m_thread.run([&] { openConnection().exec(sql, params); });
        return true;
    });
}

// Nothing means the statement failed; a query that merely finds no rows gives a result whose rows
// are empty.
std::optional<morvane::db::ResultSet> TDatabase_Impl::query(const QString &sql,
                                                            const morvane::db::Params &params)
{
    try {
        return m_thread.run([&] { return openConnection().query(sql, params); });
    } catch (...) {
        reportFailure();
    }
    return std::nullopt;
}

CORBA::Boolean TDatabase_Impl::AssignFrom(Base_ptr)
{
    return false;
}

bool TDatabase_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    CallCenterLog(u"TDatabase_Impl.LoadFromIniFile : [%1]"_s.arg(objectName()));
    // With no file the current settings stand and the load counts as done, so a server without
    // settings can still start.
    if (!QFileInfo::exists(fileName))
        return true;
    return inUpdate([&] {
        const IniFile ini(fileName);
        // The current values serve as defaults, so a missing key changes nothing. The flag is read
        // before the string because it decides where the string comes from.
        SetCryptConnectionString(ini.readBool(section, u"CryptConnectionString"_s, crypt()));
        if (crypt()) {
            // Where it was written; an older installation kept it beside the program.
            QString folder = securedFolder(fileName);
            if (!QFile::exists(QDir(folder).filePath(QLatin1String(SecuredConnectionFileName))))
                folder = QString();
            setConnectionString(folder.isEmpty() ? ReadSecuredConnectionFile()
                                                 : ReadSecuredConnectionFile(folder, ProcessRsaKeyPair()));
        } else {
            setConnectionString(ini.readString(section, u"ConnectionString"_s, connectionString()));
        }
        return true;
    });
}

bool TDatabase_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    CallCenterLog(u"TDatabase_Impl.SaveToIniFile : [%1]"_s.arg(objectName()));
    try {
        const bool encrypted = crypt();
        const QString text = connectionString();
        // The secret first: when it cannot be written, [Connection] stays as it was.
        if (encrypted)
            WriteSecuredConnectionFile(securedFolder(fileName), text);
        IniFile ini(fileName);
        ini.writeBool(section, u"CryptConnectionString"_s, encrypted);
        // Loading goes by the flag and does not read this key when the flag is set, so the mark
        // only replaces the plain string that an earlier save may have left here.
        ini.writeString(section, u"ConnectionString"_s, encrypted ? SecuredMark : text);
        ini.save();
        // A plain connection string may hold a password: the file is the user's alone.
        if (!encrypted)
            QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    } catch (...) {
        reportFailure();
        return false;
    }
}
