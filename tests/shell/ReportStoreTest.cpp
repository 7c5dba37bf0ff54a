/*
 * Checks how reports, their groups, rights rows, filter sets and template files are stored, using
 * the database of the base fixture. SetUp adds one group, Sales; the tests then work through plain
 * SQL, to see what the schema itself refuses, or through TdmReport, to see what the data module
 * adds. openGroup() has to run before addReport(), because it opens the report list for the chosen
 * group. Filter sets and template files become bytes and back through static TdmReport methods,
 * and the import tests join these steps: row to file, file to row, row to table.
 */
#include "DataModuleLists.h"
#include "DataModuleTestSupport.h"
#include "MemTableStream.h"
#include "ReportDataModule.h"
#include "ReportError.h"
#include "ReportTemplate.h"
#include "SharedSettings.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using morvane::db::DbError;

namespace {

class ReportStoreTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        CurrentUserIsAdmin = true;
        db().exec(u"INSERT INTO xr_ReportGroup (Name, parent_id, isroot) VALUES ('Sales', 1, 0)"_s);
        // Read straight after the insert, since identity() tells the id of the latest one.
        salesGroup = db().identity();
    }
    void TearDown() override
    {
        // The setting outlives the fixture, so a test that turns it on must not hand it to the
        // next. CurrentUserIsAdmin needs no reset here because SetUp assigns it before each test.
        SharedSettings.UserCanDeleteRecords = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Makes the group current and lists its reports. The parameter is set before the report list
    // opens, so the query runs for this group. A failed ASSERT_TRUE leaves just this helper, and
    // then the report list is not opened.
    void openGroup(qint64 id)
    {
        OpenList(connection, *report.cdReportGroup);
        ASSERT_TRUE(report.cdReportGroup->locate(u"id"_s, id));
        report.cdReport->setParam(u"ReportGroup_id"_s, id);
        OpenList(connection, *report.cdReport);
    }
    void addReport(const QString &name, const QString &code)
    {
        report.cdReport->append();
        report.cdReport->field(u"Name"_s).setValue(name);
        // A null code leaves the field untouched, which is how a test asks for a generated code.
        // An empty but non-null string would be written as it is.
        if (!code.isNull())
            report.cdReport->field(u"Code"_s).setValue(code);
        report.cdReport->post();
    }
    QString codeOf(const QString &name)
    {
        return db().scalar(u"SELECT Code FROM xr_report WHERE Name = :n"_s, {{u"n"_s, name}}).toString();
    }

    // Built together with the fixture, before SetUp runs, so its constructor cannot count on
    // anything SetUp prepares.
    TdmReport report{connection, modify};
    qint64 salesGroup = 0;
};

TEST_F(ReportStoreTest, SchemaHasTheRootGroupAndRefusesUnknownGroups)
{
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReportGroup WHERE isroot = 1 AND parent_id IS NULL"_s), 1);
    EXPECT_THROW(db().exec(u"INSERT INTO xr_report (Name, ReportGroup_id) VALUES ('x', 999)"_s), DbError);
    // This valid report is what makes the group undeletable in the next check: the reference is
    // guarded from both sides.
    db().exec(u"INSERT INTO xr_report (Name, ReportGroup_id) VALUES ('x', :g)"_s, {{u"g"_s, salesGroup}});
    EXPECT_THROW(db().exec(u"DELETE FROM xr_ReportGroup WHERE id = :g"_s, {{u"g"_s, salesGroup}}), DbError);
}

// The link from a rights row to its report is checked on insert, on update and on deletion of the
// report.
TEST_F(ReportStoreTest, RightsRowsNeedTheirReportAndGoWithIt)
{
    db().exec(u"INSERT INTO xr_report (Name, ReportGroup_id) VALUES ('kept', :g)"_s, {{u"g"_s, salesGroup}});
    const qint64 kept = db().identity();
    db().exec(u"INSERT INTO xr_report (Name, ReportGroup_id) VALUES ('gone', :g)"_s, {{u"g"_s, salesGroup}});
    const qint64 gone = db().identity();
    EXPECT_THROW(db().exec(u"INSERT INTO xr_admReportRight (Subj_id, CanRead) VALUES (999, 1)"_s), DbError);
    // The second report gets two rights rows, so its deletion has to remove more than one. Of the
    // three rows inserted here, one is left at the end, and it belongs to the kept report.
    for (const qint64 id : {kept, gone, gone})
        db().exec(u"INSERT INTO xr_admReportRight (Subj_id, CanRead) VALUES (:s, 1)"_s, {{u"s"_s, id}});
    EXPECT_THROW(
        db().exec(u"UPDATE xr_admReportRight SET Subj_id = 999 WHERE Subj_id = :s"_s, {{u"s"_s, kept}}),
        DbError);

    db().exec(u"DELETE FROM xr_report WHERE ID = :s"_s, {{u"s"_s, gone}});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admReportRight"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admReportRight WHERE Subj_id = "_s + QString::number(kept)), 1);
}

TEST_F(ReportStoreTest, NewReportGetsTheGroupAndACodeWhenItHasNone)
{
    openGroup(salesGroup);
    for (const QString &name : {u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s})
        addReport(name, u"Kept"_s);
    // No code is given, so the data module has to make one from the group's name and a number.
    addReport(u"Fifth"_s, QString());
    addReport(u"Same code"_s, u"Kept"_s);

    const auto m = QRegularExpression(u"^Sales(\\d+)$"_s).match(codeOf(u"Fifth"_s));
    ASSERT_TRUE(m.hasMatch()) << codeOf(u"Fifth"_s).toStdString();
    const qint64 number = m.captured(1).toLongLong();
    // Four reports exist when the fifth is added, and the number is that count plus 1 to 100000: 4
    // + 1 = 5 at the least, 4 + 100000 = 100004 at the most.
    EXPECT_GE(number, 5);
    EXPECT_LE(number, 100004);
    // A code that is given is stored unchanged even when other reports have it: codes need not be
    // unique.
    EXPECT_EQ(codeOf(u"Same code"_s), u"Kept"_s);
    // Four, the fifth and the one with the repeated code make six. addReport() sets no group, so
    // the count also shows that new rows got the group opened above.
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM xr_report WHERE ReportGroup_id = "_s + QString::number(salesGroup)), 6);

    // A new group's parent is the group that was current; it is never a root.
    report.cdReportGroup->append();
    report.cdReportGroup->field(u"Name"_s).setValue(u"Sub"_s);
    // The parent is set by hand, but isroot is not, so the 0 checked below is filled in by the
    // store.
    report.cdReportGroup->field(u"parent_id"_s).setValue(salesGroup);
    report.cdReportGroup->post();
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM xr_ReportGroup WHERE Name = 'Sub' AND isroot = 0 AND parent_id = "_s +
              QString::number(salesGroup)),
        1);
}

TEST_F(ReportStoreTest, SeededCodesRepeatAndStayInRange)
{
    // Two generators with the same seed give the same sequence, so the codes must agree at every
    // step as long as NewReportCode() draws equally from both.
    QRandomGenerator a(7), b(7);
    for (int i = 0; i < 50; ++i) {
        const QString code = TdmReport::NewReportCode(u"G"_s, 0, a);
        EXPECT_EQ(code, TdmReport::NewReportCode(u"G"_s, 0, b));
        // Cuts off the one-letter group name. Text that is not a number would convert to 0 and
        // fail the range check below.
        const qint64 n = code.mid(1).toLongLong();
        EXPECT_TRUE(n >= 1 && n <= 100000) << n;
    }
}

TEST_F(ReportStoreTest, DeletingAReportFollowsTheMainTableRule)
{
    openGroup(salesGroup);
    addReport(u"Doomed"_s, u"D"_s);
    // SetUp made the user an administrator. Without that right, the shared setting alone separates
    // the refused deletion from the allowed one.
    CurrentUserIsAdmin = false;
    SharedSettings.UserCanDeleteRecords = false;
    boxes.clear();
    // A refusal shows a message and then throws Abort, which leaves the row in the table.
    EXPECT_THROW(report.cdReport->remove(), morvane::db::Abort);
    EXPECT_EQ(boxes, QStringList{u"You are not allowed to delete records."_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_report"_s), 1);

    SharedSettings.UserCanDeleteRecords = true;
    // The refused record is still the current one, so it can be removed without locating it again.
    report.cdReport->remove();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_report"_s), 0);
}

// Names are compared without regard to case. The third call finds the first entry and changes 5 to
// 9, keeping the entry's place and its first spelling, so three calls leave two entries.
TEST_F(ReportStoreTest, AParameterSetTwiceKeepsOneEntryWithTheLastValue)
{
    report.SetReportParameter(u"Sale_id"_s, 5);
    report.SetReportParameter(u"User_id"_s, u"1"_s);
    report.SetReportParameter(u"SALE_ID"_s, 9);
    ASSERT_EQ(report.ReportParameters().size(), 2u);
    EXPECT_EQ(report.ReportParameters()[0].first, u"Sale_id"_s);
    EXPECT_EQ(report.ReportParameter(u"sale_id"_s), QVariant(9));
    report.ClearReportParameters();
    EXPECT_FALSE(report.ReportParameter(u"Sale_id"_s).isValid());
}

TEST_F(ReportStoreTest, FilterSetHasTheStreamBytesInOrder)
{
    auto filters = TdmReport::NewFilterTable();
    // The row with the 2s is added before the row with the 1s, so the expected bytes come out only
    // if the writer sorts.
    filters.rows.push_back({u"Date"_s, u"t.d"_s, 2, 2, u"7"_s});
    filters.rows.push_back({u"C"_s, u"x"_s, 1, 1, u"1"_s});
    const QByteArray golden = QByteArray::fromHex(
        // "Ver", 1.8 and five fields
        "566572cdccccccccccfc3f05000000"
        "33000000010005004e616d6500"
        "6500000001000d004669656c6453514c4e616d6500"
        "04000000030006004f7264657200"
        "040000000300060047726f757000"
        "150000000100100046696c74657254797065496e64657800"
        // the rows by Order: "C", "x", 1, 1, "1" and "Date", "t.d", 2, 2, "7"
        "020000004300"
        "020000007800"
        "0101000000"
        "0101000000"
        "020000003100"
        "050000004461746500"
        "04000000742e6400"
        "0102000000"
        "0102000000"
        "020000003700");
    const QByteArray bytes = TdmReport::WriteFilterSet(filters);
    // Compared as hex text so that a failure prints something readable.
    EXPECT_EQ(bytes.toHex(), golden.toHex());

    const auto back = TdmReport::ReadFilterSet(bytes);
    ASSERT_EQ(back.rows.size(), 2u);
    // Reading keeps the stored order: the row added second is now first.
    EXPECT_EQ(back.rows[0][0], QVariant(u"C"_s));
    EXPECT_EQ(back.rows[1][1], QVariant(u"t.d"_s));
    // A stream that is cut short is an error, but no bytes at all mean a report without filters.
    EXPECT_THROW(TdmReport::ReadFilterSet(bytes.left(30)), DbError);
    EXPECT_TRUE(TdmReport::ReadFilterSet(QByteArray()).rows.empty());
}

TEST_F(ReportStoreTest, FilterSetRefusesATemplateThatIsNotOneCondition)
{
    // Each text breaks the rule in its own way: a second statement, a comment, a bracket closed or
    // opened too often, a parameter, an open quote, nothing at all. In the fifth the depth goes 0,
    // -1, 0, so comparing the totals would not notice it.
    const char *refused[] = {"x = 1; DELETE FROM xr_report",
                             "x = 1 -- rest",
                             "x = 1)",
                             "(x = 1",
                             "x = 1) OR (1 = 1", // balanced in count, not in order
                             "x = :Contact_id",
                             "x = '1",
                             ""};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        auto filters = TdmReport::NewFilterTable();
        filters.rows.push_back({u"Bad one"_s, QString::fromLatin1(text), 1, 1, u"0"_s});
        // Caught by hand because the message is checked too: it has to name the filter.
        // ADD_FAILURE does not stop the loop, so the remaining texts are still tried.
        try {
            TdmReport::WriteFilterSet(filters);
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), u"The filter \"Bad one\" must hold a single condition."_s);
        }
    }
    auto filters = TdmReport::NewFilterTable();
    // Brackets are fine when they pair up, as in this subquery, and so are the #SIGN# and #VALUE#
    // placeholders.
    filters.rows.push_back({u"Industry"_s,
                            u"xr_Company.id in (Select Company_id From xr_CompanyActivity where industry_id "
                            u"#SIGN# #VALUE#)"_s,
                            1, 1, u"3"_s});
    EXPECT_FALSE(TdmReport::WriteFilterSet(filters).isEmpty());
}

TEST_F(ReportStoreTest, BodyAndFilterSetAreStoredAsBlobsAndReadByIdOrOldestCode)
{
    // Both reports share one code, and the older has the name that sorts last. A lookup ordered by
    // name would return the wrong one.
    const char *insert = "INSERT INTO xr_report (Name, Code, ReportGroup_id) VALUES (:n, 'SAME', 1)";
    db().exec(QString::fromLatin1(insert), {{u"n"_s, u"Zeta first"_s}});
    const qint64 first = db().identity();
    db().exec(QString::fromLatin1(insert), {{u"n"_s, u"Alpha second"_s}});
    const qint64 second = db().identity();

    const QByteArray body = morvane::report::saveTemplate({});
    report.WriteBody(first, body);
    auto filters = TdmReport::NewFilterTable();
    filters.rows.push_back({u"Date"_s, u"xr_Task.StartDateTime"_s, 1, 1, u"7"_s});
    report.WriteFilterSet(first, filters);
    // Asks the database for the storage type of both columns. A value kept as text or left NULL
    // would change the joined word.
    EXPECT_EQ(db().scalar(u"SELECT typeof(Body) || typeof(FilterSet) FROM xr_report WHERE id = :id"_s,
                          {{u"id"_s, first}}),
              QVariant(u"blobblob"_s));

    const auto byCode = report.ReportByCode(u"SAME"_s);
    ASSERT_TRUE(byCode);
    EXPECT_EQ(byCode->id, first);
    EXPECT_EQ(byCode->body, body);
    EXPECT_EQ(TdmReport::ReadFilterSet(byCode->filterSet).rows, filters.rows);
    EXPECT_EQ(report.ReportById(second)->name, u"Alpha second"_s);
    EXPECT_FALSE(report.ReportByCode(u"NONE"_s));
    EXPECT_FALSE(report.ReportById(999));
}

TEST_F(ReportStoreTest, TemplateFileImportedTwiceGivesTwoEqualRows)
{
    ReportRow row;
    row.name = u"Sales by month"_s;
    row.code = u"RPT_MONTH"_s;
    // Text outside Latin-1 has to survive the file and the table.
    row.description = u"Итоги"_s;
    row.body = morvane::report::saveTemplate({});
    auto filters = TdmReport::NewFilterTable();
    filters.rows.push_back({u"Country"_s, u"xr_contact.country_id #SIGN# #VALUE#"_s, 1, 1, u"1"_s});
    row.filterSet = TdmReport::WriteFilterSet(filters);
    row.isInternal = 1;
    row.chapter = 3;
    row.needFilterForm = 0;

    const QByteArray file = TdmReport::WriteTemplateFile(row);
    const ReportRow read = TdmReport::ReadTemplateFile(file);
    EXPECT_EQ(read, row);
    // The import makes a new row each time and does not look for an existing report with the same
    // code.
    const qint64 a = report.ImportReport(read, salesGroup);
    const qint64 b = report.ImportReport(TdmReport::ReadTemplateFile(file), salesGroup);
    ASSERT_NE(a, b);
    ReportRow storedA = *report.ReportById(a), storedB = *report.ReportById(b);
    EXPECT_EQ(storedA.reportGroupId.toLongLong(), salesGroup);
    // The id and the group belong to the stored copy and not to the file, so they are put back to
    // the values of the unsaved row before comparing.
    storedA.id = storedB.id = 0;
    storedA.reportGroupId = storedB.reportGroupId = QVariant();
    EXPECT_EQ(storedA, row);
    EXPECT_EQ(storedB, row);
}

// Each import here fails for one reason at a time, and the count at the end shows that none left a
// row behind.
TEST_F(ReportStoreTest, ImportRefusesForeignBodiesAndDamagedFilesAndStoresNothing)
{
    ReportRow row;
    row.name = u"Foreign"_s;
    row.body = "TRPTFILE\x02 not ours";
    EXPECT_THROW(report.ImportReport(row, salesGroup), morvane::report::ReportError);

    // The body is valid from here on, so the next refusal can come only from the filter set.
    row.body = morvane::report::saveTemplate({});
    auto filters = TdmReport::NewFilterTable();
    filters.rows.push_back({u"Bad"_s, u"1=1; DROP TABLE xr_report"_s, 1, 1, u"0"_s});
    // Written with the plain table writer because WriteFilterSet() would refuse this text. The
    // import therefore has to check the conditions itself.
    row.filterSet = morvane::db::writeMemTable(filters); // as a hand-made file would carry it
    EXPECT_THROW(report.ImportReport(row, salesGroup), DbError);

    const QByteArray file = TdmReport::WriteTemplateFile(row);
    // A file that lacks its last three bytes fails while it is read, before there is a row to
    // import.
    EXPECT_THROW(TdmReport::ReadTemplateFile(file.left(file.size() - 3)), DbError);
    EXPECT_THROW(TdmReport::ReadTemplateFile(QByteArray("Ver")), DbError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_report"_s), 0);
}

} // namespace
