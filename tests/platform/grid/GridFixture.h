#pragma once

#include "Connection.h"
#include "DataSet.h"
#include "TestSupport.h"

#include <QDir>

#include <memory>

namespace morvane::grid::fixture {

// A small item table (the tests' schema.sql) in a fresh SQLite file and a dataset over it.
struct ItemTable
{
    std::unique_ptr<db::Connection> db;
    db::DataSet ds;

    // rows: "(id, 'Name', Qty, Price)" tuples joined by commas
    explicit ItemTable(const QString &rows, db::FieldType priceType = db::FieldType::Float)
    {
        static int counter = 0;
        const QString file =
            QDir(morvane::test::scratchDir()).filePath(QStringLiteral("grid%1.db").arg(++counter));
        db = std::make_unique<db::Connection>(QStringLiteral("Provider=SQLite;Data Source=") + file);
        if (!rows.isEmpty())
            db->exec(QStringLiteral("INSERT INTO xr_Item (id, Name, Qty, Price) VALUES ") + rows);
        ds.setConnection(db.get());
        ds.setSql(QStringLiteral("SELECT id, Name, Qty, Price FROM xr_Item ORDER BY id"));
        ds.addField(QStringLiteral("id"), db::FieldType::Integer);
        ds.addField(QStringLiteral("Name"), db::FieldType::String);
        ds.addField(QStringLiteral("Qty"), db::FieldType::Integer);
        ds.addField(QStringLiteral("Price"), priceType);
        ds.open();
    }
};

} // namespace morvane::grid::fixture
