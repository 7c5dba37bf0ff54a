/*
 * Checks how a list layout turns a dataset into grid columns: which fields appear, under which
 * captions, in what order, and as text, flag, picture or amount. The fixture loads two fixed rows,
 * fills the shared translator and offers a layout to pass to ShowListColumns. Results are read
 * back from the header, from the column chooser and from cell data by role. Because a grid keeps
 * its layout in the registry, a second grid on the same path can show what survives from the
 * first.
 */
#include "ListColumns.h"
#include "ColumnChooser.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Field.h"
#include "MessageTable.h"
#include "TestSupport.h"
#include "Translator.h"

#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// A list with a key, keys of other records, a flag, an inner colour and a picture by ImageIndex.
struct ListColumns : ::testing::Test
{
    void SetUp() override
    {
        // The counter gives each test in this process a database file of its own: columns1.db,
        // columns2.db and so on.
        static int counter = 0;
        db = std::make_unique<db::Connection>(
            u"Provider=SQLite;Data Source="_s +
            QDir(morvane::test::scratchDir()).filePath(u"columns%1.db"_s.arg(++counter)));
        ds.setConnection(db.get());
        // ORDER BY 1 sorts by id, so row 0 is Ann with flag 1 and picture 2, and row 1 is Bob with
        // flag 0 and picture 0. Bob's company and phones are NULL.
        ds.setSql(u"SELECT 5 AS id, 'Ann' AS Name, 7 AS Company_id, 'Alpha' AS CompanyName, 1 AS IsWorker, "
                  u"255 AS Color, 2 AS ImageIndex, '555' AS Phone1, '556' AS Phone2 "
                  u"UNION SELECT 6, 'Bob', NULL, NULL, 0, 0, 0, NULL, NULL ORDER BY 1"_s);
        ds.open();
        grid.setDataSet(&ds);
        grid.setRegistryPath(u"\\Software\\Morvane\\CRM\\fmTest\\grdColumns"_s);
        i18n::MessageTable table;
        table.texts.insert(u"eCompany:"_s, {u"Компания:"_s, u"Company:"_s});
        table.texts.insert(u"Phone"_s, {u"Телефон"_s, u"Phone"_s});
        table.texts.insert(u"eEmployee/user"_s, {u"Сотрудник"_s, u"Employee/user"_s});
        table.texts.insert(u"msgFlagYes"_s, {u"Да"_s, u"Yes"_s});
        table.texts.insert(u"msgFlagNo"_s, {u"Нет"_s, u"No"_s});
        i18n::translator().setTable(table);
        i18n::translator().setLanguage(i18n::Language::English);
    }
    // The translator outlives the fixture, so its table is emptied here. The language is set again
    // by SetUp, because a test may leave it on Russian.
    void TearDown() override { i18n::translator().setTable({}); }

    TListLayout layout()
    {
        // Neither ImageIndex nor Name has a caption: the picture column then gets an empty header,
        // and Name is headed by its field name. The colon in the text for eCompany: does not reach
        // the header.
        TListLayout l;
        l.columns = {{u"ImageIndex", nullptr, TColumnShow::Image,
                      [](const db::DataSet &list, int row) {
                          return GranteeImage(list.valueAt(row, list.field(u"ImageIndex"_s).index()).toInt());
                      }},
                     {u"Name"},
                     {u"CompanyName", u"eCompany:"},
                     {u"IsWorker", u"eEmployee/user", TColumnShow::Flag}};
        const auto phones = NumberedColumns(u"Phone"_s, QString(), u"Phone", 2);
        l.columns.insert(l.columns.end(), phones.begin(), phones.end());
        l.inner = {u"Color"};
        return l;
    }
    QStringList headers() const
    {
        QStringList out;
        const QHeaderView *header = grid.view()->header();
        // Walks by visual position and maps each one to its logical column, so the result is the
        // order on screen. Hidden columns are included.
        for (int visual = 0; visual < header->count(); ++visual)
            out << grid.viewModel()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
        return out;
    }
    QStringList offered()
    {
        // Reads the chooser's own list, so the result keeps the order offered, with (hidden) added
        // to the unticked columns.
        grid.showColumnCustomization([] { return u"Columns"_s; });
        auto *chooser = grid.findChild<grid::ColumnChooser *>();
        QStringList out;
        for (int i = 0; chooser && i < chooser->list()->count(); ++i)
            out << chooser->list()->item(i)->text() +
                       (chooser->list()->item(i)->checkState() == Qt::Checked ? QString() : u" (hidden)"_s);
        chooser->hide();
        return out;
    }

    // Members are destroyed in reverse order, so the grid goes before the dataset it shows and the
    // dataset before its connection.
    std::unique_ptr<db::Connection> db;
    db::DataSet ds;
    grid::DataGrid grid;
};

} // namespace

TEST_F(ListColumns, KeysAndInnerFieldsAreNoColumnsAndTheOthersCarryTheirCaptions)
{
    ShowListColumns(grid, layout());
    EXPECT_EQ(headers(),
              (QStringList{u"Name"_s, u"Company"_s, u"Employee/user"_s, u""_s, u"Phone 1"_s, u"Phone 2"_s}));
    // What the chooser offers is what may be shown: no key, no inner colour.
    EXPECT_EQ(offered(), headers());
    EXPECT_EQ(grid.dataModel()->columnOfField(u"id"_s), -1);
    EXPECT_EQ(grid.dataModel()->columnOfField(u"Company_id"_s), -1);
    EXPECT_EQ(grid.dataModel()->columnOfField(u"Color"_s), -1);
    EXPECT_EQ(ds.field(u"id"_s).asInteger(), 5) << "the row keeps its key";
}

TEST_F(ListColumns, FlagsReadYesAndNoAndAnImageColumnShowsItsPictureEverywhereButInText)
{
    ShowListColumns(grid, layout());
    const grid::GridTable table = grid.table();
    // The picture column is found by its empty header. Both indexes are checked before use,
    // because -1 cast to size_t would read far outside the row.
    const int flag = int(table.headers.indexOf(u"Employee/user"_s));
    const int image = int(table.headers.indexOf(QString()));
    ASSERT_GE(flag, 0);
    ASSERT_GE(image, 0);
    EXPECT_EQ(table.rows[0][std::size_t(flag)].toString(), u"Yes"_s);
    EXPECT_EQ(table.rows[1][std::size_t(flag)].toString(), u"No"_s);
    EXPECT_EQ(table.rows[0][std::size_t(image)].toString(), QString()) << "no 2 in the export";
    // Sorting and the dataset keep the values.
    const QModelIndex cell = grid.indexOfSourceRow(0, grid.columnOfField(u"IsWorker"_s));
    // The cell displays Yes, but the edit role still gives the stored 1.
    EXPECT_EQ(cell.data(Qt::EditRole).toInt(), 1);
    EXPECT_FALSE(grid.columnImage(u"ImageIndex"_s, 0).isNull());
    EXPECT_EQ(grid.columnImage(u"ImageIndex"_s, 0).toImage(), GranteeImage(2).toImage());
    EXPECT_NE(GranteeImage(2).toImage(), GranteeImage(0).toImage());
    EXPECT_NE(GranteeImage(1).toImage(), GranteeImage(0).toImage());
    EXPECT_TRUE(grid.columnImage(u"Name"_s, 0).isNull());
}

TEST_F(ListColumns, TheColumnsShownAtFirstGiveWayToTheStoredLayoutAndTheOthersAreOffered)
{
    TListLayout l = layout();
    // Name and Phone1 start ticked; the rest start hidden but are still offered. With
    // inListedOrder the picture column comes first, as in layout(); without it the columns follow
    // the query, where ImageIndex comes after IsWorker.
    l.shownAtFirst = [](const QString &field) { return field == u"Name"_s || field == u"Phone1"_s; };
    l.inListedOrder = true;
    ShowListColumns(grid, l);
    EXPECT_EQ(offered(), (QStringList{u" (hidden)"_s, u"Name"_s, u"Company (hidden)"_s,
                                      u"Employee/user (hidden)"_s, u"Phone 1"_s, u"Phone 2 (hidden)"_s}));
    grid.setColumnVisible(u"CompanyName"_s, true);
    grid.storeLayout();

    // A second grid on the same registry path stands for the next opening of the list. The
    // predicate alone would hide CompanyName, so its being visible shows that the stored layout
    // wins.
    grid::DataGrid again;
    again.setDataSet(&ds);
    again.setRegistryPath(grid.registryPath());
    ShowListColumns(again, l);
    EXPECT_TRUE(again.columnVisible(u"CompanyName"_s)) << "the user's choice stands";
    EXPECT_FALSE(again.columnVisible(u"Phone2"_s));
}

TEST_F(ListColumns, AfterALanguageSwitchOnlyTheCaptionsChange)
{
    TListLayout l = layout();
    l.shownAtFirst = [](const QString &field) { return field != u"Phone2"_s; };
    ShowListColumns(grid, l);
    // The predicate would show Name, so hiding it by hand makes a difference that HeadListColumns
    // has to leave standing.
    grid.setColumnVisible(u"Name"_s, false);
    i18n::translator().setLanguage(i18n::Language::Russian);
    HeadListColumns(grid, l);
    EXPECT_EQ(offered(), (QStringList{u"Name (hidden)"_s, u"Компания"_s, u"Сотрудник"_s, u""_s,
                                      u"Телефон 1"_s, u"Телефон 2 (hidden)"_s}));
    EXPECT_EQ(grid.indexOfSourceRow(0, grid.columnOfField(u"IsWorker"_s)).data().toString(), u"Да"_s);
}

// Amounts show two decimals and rates four, with the locale's separators; cents as stored.
TEST(ListColumnsAmounts, AmountsAndRatesShowTheirFixedDecimals)
{
    // A default-built QLocale copies the current default, which is put back at the end so that
    // later tests format as before.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto db = std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s +
                                               QDir(morvane::test::scratchDir()).filePath(u"amounts.db"_s));
    db::DataSet ds;
    ds.setConnection(db.get());
    // The rows cover the edges of rounding: 4444.416 goes up to 4,444.42, the half cent in 833.325
    // becomes 833.32, 1.23456 becomes 1.2346, and a NULL rate stays blank.
    ds.setSql(u"SELECT 1 AS id, 81450 AS Amount, 90.5 AS Rate, 'x' AS Name "
              u"UNION SELECT 2, 4444.416, 1.23456, 'y' UNION SELECT 3, 833.325, NULL, 'z' "
              u"UNION SELECT 4, -0.5, 12345.67891, 'w' ORDER BY 1"_s);
    ds.open();
    grid::DataGrid grid;
    grid.setDataSet(&ds);
    TListLayout layout;
    layout.columns = {
        {u"Amount", nullptr, TColumnShow::Money}, {u"Rate", nullptr, TColumnShow::Rate}, {u"Name"}};
    ShowListColumns(grid, layout);
    const auto shown = [&](const char16_t *field) {
        QStringList out;
        const int column = grid.columnOfField(QString::fromUtf16(field));
        for (int row = 0; row < 4; ++row)
            out << grid.dataModel()->index(row, column).data(Qt::DisplayRole).toString();
        return out;
    };
    EXPECT_EQ(shown(u"Amount"), (QStringList{u"81,450.00"_s, u"4,444.42"_s, u"833.32"_s, u"-0.50"_s}));
    EXPECT_EQ(shown(u"Rate"), (QStringList{u"90.5000"_s, u"1.2346"_s, QString(), u"12,345.6789"_s}));
    EXPECT_EQ(shown(u"Name"), (QStringList{u"x"_s, u"y"_s, u"z"_s, u"w"_s}));
    QLocale::setDefault(previous);
}
