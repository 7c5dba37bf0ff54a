// Opening the contacts list (all its joins) over 100,000 contacts and 300,000 property values,
// without a filter and with two property conditions from the filter frame.
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "FilterFrameTemplate.h"
#include "MainDataModule.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;

namespace {

// The script in fill() repeats this number as a literal, so the two must change together, along
// with the row counts main() checks at the end.
constexpr int kContacts = 100000;

void fill(morvane::db::Connection &c)
{
    // The property rows are selected from xr_Contact after the contacts are inserted, so a contact
    // that was there before gets its three values too. Hobby depends on id % 5 and Staff on id %
    // 1000: contact 1505 gets 'Рыбалка' and 505. The index on type and subject comes before the
    // rows, so the inserts maintain it.
    c.execScript(uR"(
CREATE TABLE xr_ContactInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id), StringValue CITEXT, IntValue INTEGER,
  FloatValue REAL, DateValue TEXT, DictValue_id INTEGER);
CREATE INDEX IX_xr_ContactInfo_Type ON xr_ContactInfo (InfoType_id, Subj_id);
CREATE INDEX IX_xr_ContactInfo_Subj ON xr_ContactInfo (Subj_id);
INSERT INTO xr_AddInfoType (id, Code, Name, DataType, FieldDataType) VALUES
  (101, 'Hobby', 'Hobby', 2, 1), (102, 'Staff', 'Staff', 2, 2), (103, 'Met', 'Met', 2, 4);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO xr_Contact (Name, Dear, Sex, Phone1, EMailAddress1, IsWorker, IsAdmin, Company_id, City_id, CreateDate)
  SELECT 'Иванов Иван ' || i, 'Иван', 'Male', '+7 495 123-' || (10000 + i), 'ivanov' || i || '@example.com', 0, 0,
         NULL, NULL, '2005-03-05 09:00:00' FROM n;
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, StringValue)
  SELECT id, 101, CASE id % 5 WHEN 0 THEN 'Рыбалка' WHEN 1 THEN 'Шахматы' ELSE 'Теннис ' || id END FROM xr_Contact;
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, IntValue) SELECT id, 102, id % 1000 FROM xr_Contact;
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, DateValue)
  SELECT id, 103, date('2020-01-01', '+' || (id % 2000) || ' days') || ' 00:00:00' FROM xr_Contact;
)"_s);
}

// Only open() is timed; setting the text and the parameters stays outside the clock.
double secondsToOpen(morvane::db::DataSet &list, const QString &sql, const flt::SqlCondition &filter,
                     int *rows)
{
    list.close();
    list.setSql(sql);
    // The same dataset serves all three queries in turn, so the values of the previous filter must
    // go before the new ones are set.
    list.clearParams();
    for (auto it = filter.params.begin(); it != filter.params.end(); ++it)
        list.setParam(it.key(), it.value());
    const auto start = std::chrono::steady_clock::now();
    list.open();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *rows = list.recordCount();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildVersionCaption(u"for"_s); // the version the database is checked against
    QTemporaryDir folder;
    TdmConnection connection;
    // An error ends the process with its text instead of waiting for an answer to a message box.
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(u"Provider=SQLite;Data Source="_s + folder.filePath(u"bench.db"_s));
    morvane::db::Connection &db = connection.ADOConnection();
    {
        morvane::db::Transaction t(db);
        fill(db);
        t.commit();
    }
    // Gathers the statistics SQLite's planner uses to choose indexes and join order, so it has to
    // follow the fill.
    db.exec(u"ANALYZE"_s);

    TfmFilterTemplate frame(nullptr, &db);
    frame.SetSection(2, u"xr_Contact.id"_s, u"xr_ContactInfo"_s);
    // Both conditions hold when id is a multiple of 5 and id % 1000 is above 500: the endings 505,
    // 510 up to 995, which are 99 in each thousand and 9,900 in 100,000 contacts. The lower-case
    // text has to match 'Рыбалка' regardless of case.
    frame.PSCFltBld.conditions = {{u"%Hobby%"_s, flt::Operator::Contains, {u"рыб"_s}},
                                  {u"%Staff%"_s, flt::Operator::More, {qint64(500)}}};
    // The text and values are taken now, because the conditions of the same frame are replaced
    // next.
    const flt::SqlCondition filter = frame.GetFilterSql();
    // The worst case: both conditions hold for every contact (and the administrator), so every row
    // passes both sub-queries.
    frame.PSCFltBld.conditions = {{u"%Hobby%"_s, flt::Operator::NotEmpty, {}},
                                  {u"%Staff%"_s, flt::Operator::MoreOrEqual, {qint64(0)}}};
    const flt::SqlCondition everyone = frame.GetFilterSql();

    const QString list = TdmMain::tmpContactAll();
    morvane::db::DataSet contacts;
    contacts.setConnection(&db);
    int all = 0, filtered = 0, passing = 0;
    // The starting values are larger than any real time, so the first round replaces them.
    double plain = 1e9, withFilter = 1e9, withAll = 1e9;
    for (int round = 0; round < 3; ++round) { // best of three
        plain = std::min(plain, secondsToOpen(contacts, list, {}, &all));
        // Appending WHERE relies on the list's text having no WHERE or ORDER BY of its own at the
        // end. The brackets keep the filter one expression whatever operators it holds.
        withFilter = std::min(withFilter, secondsToOpen(contacts, list + u" WHERE ("_s + filter.text + u')',
                                                        filter, &filtered));
        withAll = std::min(withAll, secondsToOpen(contacts, list + u" WHERE ("_s + everyone.text + u')',
                                                  everyone, &passing));
    }
    std::printf("contacts list, %d contacts, 300,000 property values\n", kContacts);
    std::printf("  without filter:            %8.3f s  (%d rows)\n", plain, all);
    std::printf("  two property conditions:   %8.3f s  (%d rows)\n", withFilter, filtered);
    std::printf("  ratio filtered / plain:    %8.2f\n", withFilter / plain);
    std::printf("  two conditions, all pass:  %8.3f s  (%d rows)\n", withAll, passing);
    std::printf("  ratio all pass / plain:    %8.2f\n", withAll / plain);
    // The exit code checks the filters' results and not the speed: 9,900 matches, and 100,001 rows
    // when all pass, the extra one being the administrator.
    return filtered == 9900 && passing == kContacts + 1 ? 0 : 1;
}
