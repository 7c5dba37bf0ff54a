#pragma once

// The rows of xr_Bench (bench schema grid_schema.sql) that the list and report benchmarks read:
// names and cities in Russian and Latin, in an order unlike their ids.
#include "Connection.h"

#include <QStringList>

namespace morvane::bench {

inline void fillBenchRows(db::Connection &db, int rows)
{
    using namespace Qt::StringLiterals;
    db::Transaction t(db);
    const QStringList cities = {u"Москва"_s, u"Самара"_s, u"Тверь"_s, u"Omsk"_s, u"Курск"_s, u"Пермь"_s};
    for (int i = 1; i <= rows; ++i) {
        db.exec(u"INSERT INTO xr_Bench (id, Name, City, Qty) VALUES (:id, :name, :city, :qty)"_s,
                {{u"id"_s, i},
                 {u"name"_s, u"Контакт %1"_s.arg((i * 7919) % rows)},
                 {u"city"_s, cities[i % cities.size()] + QString::number(i % 50)},
                 {u"qty"_s, (i * 31) % 1000}});
    }
    t.commit();
}

} // namespace morvane::bench
