/*
 * Builds or upgrades a database by running the SQL scripts embedded as Qt resources. The engine
 * picks the folder, the scripts found there run in name order, and one transaction around them is
 * committed only after the last has succeeded. Creating a database fails when there is no script
 * at all, while an upgrade without scripts does nothing.
 */
#include "Schema.h"

#include "Connection.h"
#include "DbError.h"

#include <QDir>
#include <QFile>

namespace morvane::db {

namespace {

QStringList scriptsIn(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    // Lists the files of this folder alone, so ":/schema" yields neither the upgrade nor the
    // postgresql scripts below it.
    const QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

void runScripts(Connection &connection, const QStringList &scripts)
{
    Transaction transaction(connection);
    for (const QString &path : scripts) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("Cannot read the schema script %1").arg(path));
        const QString script = QString::fromUtf8(file.readAll());
        try {
            connection.execScript(script);
        } catch (const DbError &e) {
            // dirName() returns the last part of the path, here the script's file name.
            throw DbError(QStringLiteral("Schema script %1: %2").arg(QDir(path).dirName(), e.message()));
        }
    }
    transaction.commit();
}

} // namespace

QStringList schemaScripts(Engine engine)
{
    return scriptsIn(engine == Engine::PostgreSQL ? QStringLiteral(":/schema/postgresql")
                                                  : QStringLiteral(":/schema"));
}

QStringList upgradeScripts(Engine engine)
{
    return scriptsIn(engine == Engine::PostgreSQL ? QStringLiteral(":/schema/postgresql/upgrade")
                                                  : QStringLiteral(":/schema/upgrade"));
}

void createSchema(Connection &connection)
{
    const QStringList scripts = schemaScripts(connection.engine());
    if (scripts.isEmpty())
        throw DbError(QStringLiteral("This program carries no database schema and cannot create a database"));
    runScripts(connection, scripts);
}

void upgradeSchema(Connection &connection)
{
    const QStringList scripts = upgradeScripts(connection.engine());
    if (!scripts.isEmpty())
        runScripts(connection, scripts);
}

} // namespace morvane::db
