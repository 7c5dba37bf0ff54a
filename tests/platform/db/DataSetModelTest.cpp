/*
 * Checks the item model that shows a data set as a table, both with its own calls and through a
 * selection model. The fixture opens a data set over three rows; each test puts a model on it,
 * changes one side and looks at the other. Rows in the model count from 0 and record numbers in
 * the data set from 1, so row 1 is record 2. In two tests refused edits and moves are caught by a
 * collector of reported errors, because the model reports them and does not throw.
 */
#include "DataSetModel.h"
#include "DbError.h"
#include "Fixture.h"
#include "ReportedErrors.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

using namespace morvane::db;

namespace {

class DataSetModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = morvane::db::test::openFresh();
        // With the seed row this gives the codes B, C and S0, in that order.
        db->exec(
            QStringLiteral("INSERT INTO xr_Fixture (Name, Code, Qty) VALUES ('Б', 'B', 2), ('В', 'C', 3)"));
        ds.setConnection(db.get());
        ds.setSql(QStringLiteral("SELECT id, Name, Code, Qty FROM xr_Fixture ORDER BY Code"));
        // A hidden field stays in the data set but gets no column. Code and Qty are not declared,
        // and opening adds them from the query.
        ds.addField(QStringLiteral("id"), FieldType::Integer).setVisible(false);
        ds.addField(QStringLiteral("Name"), FieldType::String).setDisplayLabel(QStringLiteral("Название"));
        ds.addField(QStringLiteral("Twice"), FieldType::Integer, FieldKind::Calculated);
        ds.onCalcFields = [](DataSet &d) {
            d.field(QStringLiteral("Twice")).setValue(d.field(QStringLiteral("Qty")).asInteger() * 2);
        };
        ds.open();
    }

    QString cell(const DataSetModel &m, int row, const char *field)
    {
        return m.data(m.index(row, m.columnOfField(QString::fromLatin1(field)))).toString();
    }

    // Declared before the data set, so it is destroyed after it; the data set holds only a plain
    // pointer to the connection.
    std::unique_ptr<Connection> db;
    DataSet ds;
};

} // namespace

TEST_F(DataSetModelTest, ShowsVisibleFieldsAndFollowsEveryChange)
{
    DataSetModel model(&ds);
    // Watches the model's signals during every change below and aborts the program if they do not
    // fit its rows and columns.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.columnCount(), 4); // Name, Code, Qty, Twice
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Название"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Code"));
    EXPECT_EQ(model.columnOfField(QStringLiteral("id")), -1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(cell(model, 0, "Name"), QStringLiteral("Б"));
    EXPECT_EQ(cell(model, 2, "Twice"), QStringLiteral("6"));

    ds.first();
    ds.insert();
    // The new row is shown while it is still being edited, before the post.
    EXPECT_EQ(model.rowCount(), 4);
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("A"));
    EXPECT_EQ(cell(model, 0, "Code"), QStringLiteral("A"));
    EXPECT_EQ(cell(model, 1, "Code"), QStringLiteral("B"));
    ds.post();
    // The rows are now A, B, C and S0, so record 3 is C.
    ds.setRecNo(3);
    ds.remove();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(cell(model, 2, "Code"), QStringLiteral("S0"));
    // Nothing is compared here; the tester checks that the row is announced when it comes and when
    // it goes.
    ds.append();
    ds.cancel();
    ds.setFilter(QStringLiteral("Qty > 2"));
    ds.setFiltered(true);
    // Only S0 is left with Qty 3: B has 2, and A has none.
    EXPECT_EQ(model.rowCount(), 1);
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
    ds.open();
    // The filter is still on. The query brings C back with Qty 3 next to S0, while A was never
    // written to the database.
    EXPECT_EQ(model.rowCount(), 2); // the delete was in memory only
}

TEST_F(DataSetModelTest, EditsGoThroughTheDataSet)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    morvane::test::ReportedErrors failed;
    const QModelIndex qty = model.index(1, model.columnOfField(QStringLiteral("Qty")));
    EXPECT_TRUE(model.flags(qty) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, model.columnOfField(QStringLiteral("Twice")))) &
                 Qt::ItemIsEditable);
    // Writing a cell first moves the data set to that row and begins an edit.
    EXPECT_TRUE(model.setData(qty, 5));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(model.data(qty, Qt::EditRole).toInt(), 5);
    EXPECT_EQ(cell(model, 1, "Twice"), QStringLiteral("10"));
    // Text that is no number is refused with false and one reported error; nothing is thrown to
    // the view.
    EXPECT_FALSE(model.setData(qty, QStringLiteral("five")));
    EXPECT_EQ(failed.texts.size(), 1);
    ds.post();
    ds.setReadOnly(true);
    EXPECT_FALSE(model.flags(qty) & Qt::ItemIsEditable);
}

TEST_F(DataSetModelTest, CurrentRowFollowsTheSelectionBothWays)
{
    DataSetModel model(&ds);
    QItemSelectionModel selection(&model);
    model.setSelectionModel(&selection);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    ds.last();
    EXPECT_EQ(selection.currentIndex().row(), 2);
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(ds.recNo(), 2);

    // A move that cannot post the pending edit is refused and the selection goes back.
    ds.field(QStringLiteral("Name")).setRequired(true);
    // The current record is 2, which is row 1 of the model.
    ds.edit();
    ds.field(QStringLiteral("Name")).setValue(QString());
    morvane::test::ReportedErrors failed;
    // Leaving the row posts the edit first. The required Name is empty, so the post fails and both
    // sides stay on the row.
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(failed.texts, QStringList{QStringLiteral("Field Название must have a value")});
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(selection.currentIndex().row(), 1);

    // A refusal that is not a database error is shown too, and the link keeps working.
    ds.field(QStringLiteral("Name")).setRequired(false);
    ds.beforePost = [](DataSet &) { throw morvane::Error(QStringLiteral("No edits today")); };
    // Name is no longer required, so now the exception from beforePost stops the move.
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(failed.texts.size(), 2);
    EXPECT_EQ(failed.texts.value(1), QStringLiteral("No edits today"));
    EXPECT_EQ(selection.currentIndex().row(), 1);
    ds.beforePost = nullptr;
    // Without the handler the same move posts the edit and succeeds, with no further error.
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(failed.texts.size(), 2);
}

TEST_F(DataSetModelTest, OutlivesItsDataSet)
{
    auto other = std::make_unique<DataSet>();
    other->setConnection(db.get());
    other->setSql(QStringLiteral("SELECT id, Name FROM xr_Fixture ORDER BY id"));
    other->open();
    DataSetModel model(other.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    // The model is still alive when its data set goes. It must drop the pointer and become an
    // empty table.
    other.reset();
    EXPECT_EQ(model.dataSet(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}
