/*
 * Opens the program's database and accepts it only if its version row fits the program.
 * TConnectionAhead may start opening a SQLite file on a second thread while the program is still
 * starting; ConnectFromSettings then takes over that connection or its failure, and otherwise
 * opens the database itself. Either way the connection passes through Adopt, which runs the
 * version check and drops the connection if the check throws. Relative SQLite paths are resolved
 * first by ResolveConnectionString, and the resolved string is also how the two threads' results
 * are matched.
 */
#include "ConnectionDataModule.h"

#include "CryptRoutines.h"
#include "DbError.h"
#include "Error.h"
#include "IniFile.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QThread>

#include <cmath>
#include <stdexcept>
#include <utility>

using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

Q_LOGGING_CATEGORY(lcConnectionModule, "morvane.core.connection")

} // namespace

TdmConnection *dmConnection = nullptr;

TdmConnection::TdmConnection(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmConnection"));
    // Held as a replaceable function, so the checks after connecting can report without being tied
    // to a dialog.
    ShowErrorBox = [](const QString &text) { AskUser(text, mtError, {mbOK}, 0, mbOK); };
}

TdmConnection::~TdmConnection() = default;

morvane::db::Connection &TdmConnection::ADOConnection()
{
    if (!m_connection)
        throw morvane::Error(QStringLiteral("The database connection is not open"));
    return *m_connection;
}

QString ResolveConnectionString(const QString &connectionString, const QString &baseFolder)
{
    const auto settings = morvane::db::ConnectionSettings::parse(connectionString);
    // Server connections, in-memory databases and absolute paths need no folder and come back
    // unchanged.
    if (settings.engine != morvane::db::Engine::SQLite || baseFolder.isEmpty() ||
        settings.dataSource == QLatin1String(":memory:") || QFileInfo(settings.dataSource).isAbsolute())
        return connectionString;
    // With the base folder C:/App, a data source of data.db becomes C:/App/data.db, whatever the
    // current directory is.
    QString file = QDir(baseFolder).absoluteFilePath(settings.dataSource);
    // The path is placed between double quotes below, so a quote inside it has to be doubled.
    file.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(file);
}

namespace {

QString settingsConnectionString(const QString &iniPath)
{
    // The default ERROR stands for a missing entry; both callers compare with it.
    return morvane::ini::readProfileString(iniPath, QStringLiteral("Connection"),
                                           QStringLiteral("ConnectionString"), QStringLiteral("ERROR"));
}

} // namespace

TConnectionAhead::TConnectionAhead(const QString &programFolder)
{
    // Noted before the thread starts, because inside the lambda currentThread would be the worker.
    QThread *caller = QThread::currentThread();
    // The async policy starts the work at once; a deferred task would not run until Take asked for
    // it. The lambda uses this object's members, so the object must outlive it.
    m_opened = std::async(std::launch::async, [this, programFolder, caller] {
        Opened opened;
        // Set on every way out, including the early returns and a failure.
        const auto finished = qScopeGuard([this] { m_finished = true; });
        try {
            const QString connectionString = settingsConnectionString(
                QDir(programFolder).absoluteFilePath(QStringLiteral("Settings.ini")));
            // These cases are left to ConnectFromSettings. The empty result has neither a
            // connection nor a failure text, so nothing is reported from here.
            if (connectionString.toUpper() == QLatin1String("SECURED") ||
                connectionString == QLatin1String("ERROR") || connectionString.trimmed().isEmpty())
                return opened;
            const auto settings = morvane::db::ConnectionSettings::parse(connectionString);
            if (settings.engine != morvane::db::Engine::SQLite ||
                settings.dataSource == QLatin1String(":memory:"))
                return opened;
            // Stored before the open, so that a failed attempt can still be matched to its string
            // in Take.
            opened.connectionString = ResolveConnectionString(connectionString, programFolder);
            opened.connection = std::make_unique<morvane::db::Connection>(opened.connectionString);
            // Qt lets an object be moved only from the thread it belongs to, so the worker must
            // hand it over; the receiver could not fetch it.
            opened.connection->moveToThread(caller);
            m_ready = true;
        } catch (const std::exception &e) {
            // The connect reports it; opening again would wait on a locked file a second time.
            qCInfo(lcConnectionModule) << "The database was not opened ahead:" << e.what();
            opened.connection.reset();
            opened.failure = QString::fromUtf8(e.what());
        }
        return opened;
    });
}

TConnectionAhead::~TConnectionAhead()
{
    // Waits for the worker, which still writes to members of this object, and discards a
    // connection nobody took.
    if (m_opened.valid())
        m_opened.get();
}

std::unique_ptr<morvane::db::Connection> TConnectionAhead::Take(const QString &resolvedConnectionString,
                                                                QString *failure)
{
    // The future gives its result once; a second call ends here with nothing.
    if (!m_opened.valid())
        return nullptr;
    // Blocks until the worker has finished, so a database that is slow to open delays the caller
    // here.
    Opened opened = m_opened.get();
    m_ready = false;
    // If the settings now name another database, both the connection and any failure belong to the
    // wrong one and are dropped.
    if (opened.connectionString != resolvedConnectionString)
        return nullptr;
    if (!opened.connection && failure)
        *failure = opened.failure;
    return std::move(opened.connection);
}

void TdmConnection::ConnectFromSettings(const QString &programFolder)
{
    Close();
    const QString iniPath = QDir(programFolder).absoluteFilePath(QStringLiteral("Settings.ini"));
    QString connectionString = settingsConnectionString(iniPath);
    // The pointer is cleared as it is read, so a later connect opens the database directly.
    if (TConnectionAhead *ahead = std::exchange(m_ahead, nullptr)) {
        std::unique_ptr<morvane::db::Connection> opened;
        QString failure;
        try {
            opened = ahead->Take(ResolveConnectionString(connectionString, programFolder), &failure);
        } catch (const morvane::db::DbError &e) {
            // A string that does not parse is reported by the open below.
            qCInfo(lcConnectionModule) << "No database was opened ahead for the settings:" << e.message();
        }
        if (opened) {
            Adopt(std::move(opened));
            return;
        }
        // The database is opened once per run: what failed ahead is what the user is told.
        if (!failure.isEmpty())
            throw morvane::db::DbError(failure);
    }
    // SECURED is a marker, accepted in any letter case, that the real string is in a separate
    // file. It must be replaced before Open tries to parse it.
    if (connectionString.toUpper() == QLatin1String("SECURED"))
        connectionString = ReadSecuredConnectionFile(programFolder, ProcessRsaKeyPair());
    if (connectionString == QLatin1String("ERROR"))
        throw morvane::Error(msgFormat(QStringLiteral("msgfrmMainCantreadConnectionstring"),
                                       QDir::toNativeSeparators(iniPath)));
    Open(connectionString, programFolder);
}

void TdmConnection::Open(const QString &connectionString, const QString &baseFolder)
{
    // The old connection goes first, so a failed open leaves none at all and not the previous one.
    Close();
    if (connectionString.trimmed().isEmpty())
        throw morvane::db::DbError(QStringLiteral("The connection string is empty"));
    Adopt(std::make_unique<morvane::db::Connection>(ResolveConnectionString(connectionString, baseFolder)));
}

void TdmConnection::Adopt(std::unique_ptr<morvane::db::Connection> connection)
{
    m_connection = std::move(connection);
    try {
        // The check queries through m_connection, so the connection has to be in place before it
        // runs. After a refusal it is removed again, and ADOConnection throws until another open
        // succeeds.
        ADOConnectionAfterConnect();
    } catch (...) {
        m_connection.reset();
        throw;
    }
}

void TdmConnection::Close()
{
    m_connection.reset();
}

qint64 TdmConnection::GetIdentity()
{
    return ADOConnection().identity();
}

void TdmConnection::ADOConnectionAfterConnect()
{
    // Without a version row the database is not one of ours (an empty file, an empty server
    // database): every later query would fail on a missing table, so it is refused here.
    morvane::db::ResultSet result;
    try {
        result =
            m_connection->query(QStringLiteral("SELECT TOP 1 version, type FROM xr_Version ORDER BY id"));
    } catch (const std::exception &e) {
        // The actual cause goes only to the log; the user gets the general message whatever made
        // the query fail.
        qCWarning(lcConnectionModule) << "No readable database version:" << e.what();
        throw morvane::Error(msg(QStringLiteral("msgNoDatabaseVersion")));
    }
    if (result.rows.empty())
        throw morvane::Error(msg(QStringLiteral("msgNoDatabaseVersion")));
    // Collected and not thrown at once, so a database with both a wrong type and a wrong version
    // gets both messages.
    bool mismatch = false;
    const QVariant version = result.value(0, QStringLiteral("version"));
    const int type = result.value(0, QStringLiteral("type")).toInt();
    if (type != DatabaseKind) {
        mismatch = true;
        ShowErrorBox(msgFormat(QStringLiteral("msgErrorDBType"), DatabaseKindName(DatabaseKind),
                               DatabaseKindName(type)));
    }
    const double dbVersion = version.toDouble();
    // Compared as whole hundredths, because doubles read from a database may differ in the last
    // digits: 3.1 and 3.10 both give 310, while 3.11 gives 311.
    if (std::lround(dbVersion * 100) != std::lround(ProgramVersion * 100)) {
        mismatch = true;
        ShowErrorBox(msgFormat(QStringLiteral("msgErrorDBVersion"), QString::number(ProgramVersion, 'g'),
                               QString::number(dbVersion, 'g')));
    }
    // The boxes above have already told the user why, so the exception carries no text; Adopt
    // drops the connection as it passes.
    if (mismatch)
        throw morvane::db::Abort();
}
