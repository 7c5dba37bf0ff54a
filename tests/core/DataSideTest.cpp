// The data modules on a QCoreApplication: no widget is there, and every question reaches the
// answerer the program hands over.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "Error.h"
#include "ModifyDataModule.h"
#include "SalesDataModule.h"
#include "ScriptedAnswerer.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "TestSupport.h"
#include "UserQuestions.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

using morvane::test::ScriptedAnswerer;

// Gives each test its own database and a scripted answerer in place of dialogs. A test sets the
// answers first, calls a data module, then compares the recorded questions and the rows written.
class DataSideTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildVersionCaption(u"for"_s);
        // The file is named after the running test, so no test meets the rows of another one in
        // this fixture.
        connection.Open(u"Provider=SQLite;Data Source="_s + morvane::test::scratchDir() + u'/' +
                        QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                        u".db"_s);
        modify.LogFolder = morvane::test::scratchDir() + u"/Logs"_s;
        CurrentUserId = 1;
        CurrentUserIsAdmin = false;
        // SharedSettings is global; TearDown restores this copy, so a right switched off in one
        // test does not reach the next.
        saved = SharedSettings;
        // Opening the database and the modules must not ask anything, otherwise the question lists
        // compared later would start with foreign entries.
        ASSERT_TRUE(answers.asked.isEmpty()) << answers.asked.join(u'|').toStdString();
    }
    void TearDown() override
    {
        SharedSettings = saved;
        CurrentUserId = 0;
    }
    morvane::db::Connection &db() { return connection.ADOConnection(); }
    // Returns the key of the row just written; it has to be read on the same connection before
    // another insert.
    qint64 insert(const QString &sql)
    {
        db().exec(sql);
        return db().identity();
    }
    QStringList stageDates()
    {
        QStringList out;
        for (const auto &row : db().query(u"SELECT DateBegin FROM xr_SaleStageInSale ORDER BY id"_s).rows)
            out << row[0].toString();
        return out;
    }

    // The order of these members matters: each module takes references to the ones above it, so
    // they are built first and destroyed last.
    ScriptedAnswerer answers;
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
    TSharedSettings saved;
};

TEST_F(DataSideTest, RunsWithoutWidgets)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
}

// Stage generation asks for the start day, then whether to replace the stages there are; each
// answer decides what is written.
TEST_F(DataSideTest, StageGenerationAsksTheDayAndWhetherToReplace)
{
    // The type has a single stage, so a successful generation leaves exactly one row and its start
    // date tells which run wrote it.
    const qint64 type = insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Deal')"_s);
    db().exec(
        u"INSERT INTO xr_SaleStage (Name, OrderNumber, SaleType_id, AverageDuration) VALUES ('S', 1, "_s +
        QString::number(type) + u", 2)"_s);
    const qint64 sale = insert(u"INSERT INTO xr_Sale (Name, StartDate, CurrencyRate, SaleType_id) VALUES "
                               u"('Boiler', '2026-03-02 00:00:00', 1, "_s +
                               QString::number(type) + u")"_s);

    // Cancelled: nothing asked further, nothing written.
    EXPECT_FALSE(sales.GenerateSaleStages(sale, type, QDate(2026, 3, 9)));
    // The caller's day is passed on as the proposal even though no date was entered in reply.
    EXPECT_EQ(answers.proposedDates, QList<QDate>{QDate(2026, 3, 9)});
    EXPECT_TRUE(stageDates().isEmpty());

    answers.enteredDate = QDate(2026, 3, 10);
    ASSERT_TRUE(sales.GenerateSaleStages(sale, type, QDate(2026, 3, 9)));
    EXPECT_EQ(stageDates(), QStringList{u"2026-03-10 00:00:00"_s});
    // The sale had no stages yet, so there was nothing to replace and no second question.
    EXPECT_TRUE(answers.asked.isEmpty());

    answers.enteredDate = QDate(2026, 3, 17);
    // One answer for each of the next two calls. No keeps the stage of 10 March and returns false;
    // Yes leaves only the stage of 17 March, so the old one is removed and not added to.
    answers.answers = {int(mrNo), int(mrYes)};
    EXPECT_FALSE(sales.GenerateSaleStages(sale, type, QDate(2026, 3, 9)));
    EXPECT_EQ(stageDates(), QStringList{u"2026-03-10 00:00:00"_s});
    ASSERT_TRUE(sales.GenerateSaleStages(sale, type, QDate(2026, 3, 9)));
    EXPECT_EQ(stageDates(), QStringList{u"2026-03-17 00:00:00"_s});
    EXPECT_EQ(answers.asked, (QStringList{u"msgReplaceSaleStages"_s, u"msgReplaceSaleStages"_s}));
    EXPECT_EQ(answers.types, (QList<TMsgDlgType>{mtConfirmation, mtConfirmation}));
}

// A refused delete warns through the answerer and keeps the row.
TEST_F(DataSideTest, ARefusedDeleteWarnsAndKeepsTheRow)
{
    SharedSettings.UserCanDeleteRecords = false;
    insert(u"INSERT INTO xr_Company (Name) VALUES ('Kept')"_s);
    morvane::db::DataSet companies;
    companies.setConnection(&db());
    companies.setSql(u"SELECT id, Name FROM xr_Company"_s);
    companies.open();
    // The refusal comes as Abort, and the question recorded is the one about the user's right, not
    // the msgCantDelete text passed in.
    EXPECT_THROW(modify.DeleteRecordSql(u"xr_Company"_s, companies, u"msgCantDelete"_s), morvane::db::Abort);
    EXPECT_EQ(answers.asked, QStringList{u"msgUserCantDeleteRecords"_s});
    EXPECT_EQ(answers.types, QList<TMsgDlgType>{mtWarning});
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM xr_Company"_s).toInt(), 1);
}

// No question is asked inside a write transaction, and none without an answerer.
TEST_F(DataSideTest, AQuestionIsRefusedInsideATransactionOrWithoutAnAnswerer)
{
    {
        // The block ends the transaction before the next check, so the later refusal can only come
        // from the missing answerer.
        morvane::db::Transaction transaction(db());
        EXPECT_THROW(AskUser(u"Now?"_s, mtConfirmation, {mbYes, mbNo}, 0, mbNo), morvane::Error);
        EXPECT_THROW(AskDate(QDate(2026, 3, 9)), morvane::Error);
        EXPECT_TRUE(answers.asked.isEmpty());
        EXPECT_TRUE(answers.proposedDates.isEmpty());
    }
    // setAnswerer hands back the answerer it replaces, which is kept so that the fixture's own one
    // is installed again before teardown.
    morvane::core::Answerer *ours = morvane::core::setAnswerer(nullptr);
    EXPECT_THROW(AskUser(u"Anyone?"_s, mtWarning, {mbOK}, 0, mbOK), morvane::Error);
    morvane::core::setAnswerer(ours);
}

} // namespace
