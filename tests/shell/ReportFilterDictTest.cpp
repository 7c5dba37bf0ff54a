/*
 * Tests the window that edits a report's filter rows, once through the call that gives the rows
 * back and once as a bare window joined to its edit dialog. The fixture fills a two-row filter
 * table and points the program's globals at its own connection. The tests change the window's
 * cdFilters dataset and then check the caller's table or the dataset's fields. EditReportFilters
 * returns only after the window has closed, so the work on the window is queued before the call.
 */
#include "ReportFilterDict.h"
#include "DBImageComboBox.h"
#include "DataModuleTestSupport.h"
#include "MemTable.h"
#include "ModalResult.h"
#include "ReportDataModule.h"
#include "ServiceDictionaryRoutines.h"

#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class ReportFilterDictTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        CurrentUserIsAdmin = true;
        rows = TdmReport::NewFilterTable();
        // The columns are name, condition, order, group and kind index. The last row has order 2
        // and group 2, so a new row with order 3 and group 1 shows that the order is counted on
        // while the group is not copied.
        rows.rows = {{u"City"_s, u"xr_contact.City_id #SIGN# #VALUE#"_s, 1, 1, u"8"_s},
                     {u"Created"_s, u"xr_Sale.Created"_s, 2, 2, u"7"_s}};
    }
    void TearDown() override
    {
        ClearDictionaryRegistrations();
        // The global points at the fixture's connection, so it is cleared before the base class
        // tears down.
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Runs the window; while it shows, work is done on it and it closes with the result.
    bool edit(const std::function<void(TdictReportFilter &)> &work, bool confirm)
    {
        // A zero timer fires once an event loop runs, here the one inside EditReportFilters. The
        // captured references stay valid because this function does not return before that call
        // does.
        QTimer::singleShot(0, [&] {
            auto *window = qobject_cast<TdictReportFilter *>(DictionaryWindow(ReportFilterDictionary));
            if (!window)
                return;
            work(*window);
            confirm ? window->accept() : window->reject();
        });
        return EditReportFilters(u"Sales by city"_s, rows);
    }

    morvane::db::MemTable rows;
};

TEST_F(ReportFilterDictTest, ConfirmedRowsComeBackAndCancelledOnesDoNot)
{
    QString title;
    QStringList names;
    const auto addRow = [&](TdictReportFilter &w) {
        title = w.windowTitle();
        for (w.cdFilters->first(); !w.cdFilters->eof(); w.cdFilters->next())
            names << w.cdFilters->field(u"Name"_s).asString();
        w.cdFilters->append();
        w.cdFilters->field(u"Name"_s).setValue(u"Stage"_s);
        w.cdFilters->field(u"FieldSQLName"_s).setValue(u"xr_sale.SaleStage_id #SIGN# #VALUE#"_s);
        w.cdFilters->field(u"FilterTypeIndex"_s).setValue(u"5"_s);
        w.cdFilters->post();
    };
    EXPECT_FALSE(edit(addRow, false));
    EXPECT_EQ(title, u"  Filters of the report \"Sales by city\""_s);
    // In Russian the title reads as it always has, and follows a switch of language.
    auto *window = qobject_cast<TdictReportFilter *>(DictionaryWindow(ReportFilterDictionary));
    ASSERT_NE(window, nullptr);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    EXPECT_EQ(window->windowTitle(), u"  Фильтры в отчёте \"Sales by city\""_s);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    // The names are gathered by addRow and not cleared between runs, so this check has to come
    // before the second edit, which adds three more.
    EXPECT_EQ(names, (QStringList{u"City"_s, u"Created"_s}));
    EXPECT_EQ(rows.rows.size(), 2u);

    ASSERT_TRUE(edit(addRow, true));
    ASSERT_EQ(rows.rows.size(), 3u);
    // A new row comes after the last one, in group 1.
    EXPECT_EQ(rows.rows[2],
              (morvane::db::Row{u"Stage"_s, u"xr_sale.SaleStage_id #SIGN# #VALUE#"_s, 3, 1, u"5"_s}));
    EXPECT_EQ(rows.rows[1], (morvane::db::Row{u"Created"_s, u"xr_Sale.Created"_s, 2, 2, u"7"_s}));
}

TEST_F(ReportFilterDictTest, ChoosingAKindFillsCaptionAndCondition)
{
    TdictReportFilter window;
    window.LoadRows(rows);
    TfrmReportFilterEdit dialog;
    dialog.dsMainEdit->setDataSet(window.cdFilters);
    // KindChosen writes into the current record, so the new one must be open before a kind is
    // picked.
    window.cdFilters->append();
    // The kind is looked up by caption because its place in the list is not fixed. What gets
    // stored is the kind's own index, 7, not the combo position.
    const int date = dialog.cbFilterType->findText(u"Date"_s);
    ASSERT_GE(date, 0);
    dialog.cbFilterType->setCurrentIndex(date);
    dialog.KindChosen();
    EXPECT_EQ(window.cdFilters->field(u"FilterTypeIndex"_s).asString(), u"7"_s);
    EXPECT_EQ(window.cdFilters->field(u"Name"_s).asString(), u"Date"_s);
    EXPECT_EQ(window.cdFilters->field(u"FieldSQLName"_s).asString(), u"TableName.FieldName"_s);
    EXPECT_EQ(window.cdFilters->field(u"Order"_s).asInteger(), 3);
}

} // namespace
