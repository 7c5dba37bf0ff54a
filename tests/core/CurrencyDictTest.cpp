/*
 * Drives the currency dictionary window and its rate dialog against a seeded database. The fixture
 * publishes its sales module in the global dmSales before a test builds a window, so window and
 * test share the same data sets. A test moves the current row of cdCurrency and then reads what
 * follows from it: the rate rows, the enabled buttons, the cell style or the dialog's answer.
 */
#include "CurrencyDict.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "CurrencyEdit.h"
#include "DataGrid.h"
#include "SalesDataModule.h"
#include "WebButton.h"

#include <QTabWidget>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

class CurrencyDictTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        dmSales = &sales;
        CurrentUserIsAdmin = true;
        // Currency 1 has all three rates, 2 and 3 have none. Rate 1 covers all of 2026, rate 2
        // ends on 4 March 2026 and rate 3 begins on 6 March 2026, so on 5 March only rate 1 is in
        // force.
        db().execScript(
            u"INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Dollar', 'USD', 0), "
            u"(2, 'Euro', 'EUR', 0), (3, 'Rouble', 'RUB', 1);"
            u"INSERT INTO xr_CurrencyRate (id, DateBegin, DateEnd, Rate, Currency_id, CurCount) VALUES "
            u"(1, '2026-01-01T00:00:00', '2026-12-31T00:00:00', 90.5, 1, 1), "
            u"(2, '2025-01-01T00:00:00', '2026-03-04T00:00:00', 88, 1, 1), "
            u"(3, '2026-03-06T00:00:00', '2027-01-01T00:00:00', 91, 1, 1);"_s);
    }
    void TearDown() override
    {
        // The module is a member of the fixture, so the global pointer must be dropped before the
        // fixture is destroyed.
        dmSales = nullptr;
        CoreDatabaseTest::TearDown();
    }

    TdmSales sales{connection, modify, admin};
};

struct RateButtons
{
    bool add, remove, edit, copy;
    bool operator==(const RateButtons &) const = default;
};

RateButtons rateButtons(const TdictCurrency &w)
{
    return {w.btnNewRate->isEnabled(), w.btnDeleteRate->isEnabled(), w.btnEditRate->isEnabled(),
            w.btnCopyRate->isEnabled()};
}

} // namespace

TEST_F(CurrencyDictTest, RateListAndButtonsFollowTheCurrentCurrency)
{
    TdictCurrency w;
    w.show();
    // Currency 1 comes twice: the second visit shows that the buttons switched off by the empty
    // currency 2 come on again.
    const struct
    {
        int currency;
        int rates; // -1: list closed
        RateButtons buttons;
    } cases[] = {{1, 3, {true, true, true, true}},
                 {2, 0, {true, false, false, false}},
                 {1, 3, {true, true, true, true}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.currency);
        ASSERT_TRUE(sales.cdCurrency->locate(u"id"_s, c.currency));
        EXPECT_EQ(sales.cdCurrencyRate->recordCount(), c.rates);
        EXPECT_EQ(rateButtons(w), c.buttons);
    }
    // With no currency left the rate list is closed, not merely empty, and even the add button
    // goes off, since a new rate would have no currency to belong to.
    db().execScript(u"DELETE FROM xr_CurrencyRate; DELETE FROM xr_Currency;"_s);
    w.RefreshKeepPosition();
    EXPECT_FALSE(sales.cdCurrencyRate->isActive());
    EXPECT_EQ(rateButtons(w), (RateButtons{false, false, false, false}));
}

TEST_F(CurrencyDictTest, TodaysRateIsBoldNavy)
{
    TdictCurrency w;
    // The window takes the day from this function, so the test can fix it on the one day that
    // separates the three periods.
    w.Today = [] { return QDate(2026, 3, 5); };
    w.show();
    ASSERT_TRUE(sales.cdCurrency->locate(u"id"_s, 1));
    const DataSet &rates = *sales.cdCurrencyRate;
    for (int row = 0; row < rates.rowCount(); ++row) {
        const int id = rates.valueAt(row, rates.field(u"id"_s).index()).toInt();
        SCOPED_TRACE(id);
        morvane::grid::CellDrawInfo cell;
        cell.grid = w.grdRate;
        cell.sourceRow = row;
        cell.indexInParent = 1;
        cell.node = w.grdRate->indexOfSourceRow(row, w.grdRate->columnOfField(u"Rate"_s));
        morvane::grid::CellStyle style;
        w.grdRate->cellStyleHook()(cell, style);
        EXPECT_EQ(style.font.bold(), id == 1);
        EXPECT_EQ(style.textColor == QColor(0, 0, 128), id == 1);
        // Indexed by rate id; ids start at 1, so the first entry is a filler.
        const char *text[] = {"", "90.5000", "88.0000", "91.0000"};
        EXPECT_EQ(style.text, QString::fromLatin1(text[id]));
    }
}

TEST_F(CurrencyDictTest, RateDialogRefusesNoUnitsAndAnEndBeforeTheBegin)
{
    TdictCurrency w;
    w.show();
    ASSERT_TRUE(sales.cdCurrency->locate(u"id"_s, 2));
    TfrmCurrencyRateEdit &dialog = w.RateDialog();
    const QDateTime d1(QDate(2026, 3, 1), QTime(0, 0)), d2(QDate(2026, 3, 9), QTime(0, 0));
    const struct
    {
        int count;
        QDateTime begin, end;
        // Equal dates are accepted: the end is refused only when it lies before the begin.
        const char *message; // nullptr: the dialog closes
    } cases[] = {
        {0, d1, d2, "The value must be at least one."},
        {-10, d1, d2, "The value must be at least one."},
        {1, d2, d1, "The rate's end date is before its begin date."},
        {1, d1, d1, nullptr},
        // An empty date passes these checks and is refused as a required field.
        {100, {}, d1, "Please fill in the field \"DateBegin\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        boxes.clear();
        sales.cdCurrencyRate->append();
        sales.cdCurrencyRate->field(u"CurCount"_s).setValue(c.count);
        sales.cdCurrencyRate->field(u"Rate"_s).setValue(90);
        sales.cdCurrencyRate->field(u"DateBegin"_s)
            .setValue(c.begin.isValid() ? QVariant(c.begin) : QVariant());
        sales.cdCurrencyRate->field(u"DateEnd"_s).setValue(c.end);
        dialog.show();
        dialog.btnOKClick();
        EXPECT_EQ(dialog.isVisible(), c.message != nullptr);
        EXPECT_EQ(boxes, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        // A refused count stays in the field as entered, neither reset nor corrected.
        EXPECT_EQ(sales.cdCurrencyRate->field(u"CurCount"_s).asInteger(), c.count);
        // Dialog and pending row are both put away, so the next case appends to a data set that is
        // not being edited.
        dialog.hide();
        sales.cdCurrencyRate->cancel();
    }
}
