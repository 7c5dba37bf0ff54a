/*
 * Tests the filter pages and the dialog that holds them by working their widgets, with items
 * supplied by the tests instead of a database. A page gets its fields first and then Init, which
 * fills the widgets from them; after that its state is read through InUse and GetCondition. The
 * dialog builds its pages from definitions and gives a filter only for those in use.
 */
#include "ReportFilterForm.h"

#include "Translator.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Neither ids nor names are in order here, so a sorted list on the page shows that Init sorts.
// Odesa's id 9 also cannot be mistaken for a list position.
const QList<TLookupItem> kCities = {{9, u"Odesa"_s}, {3, u"Kyiv"_s}, {7, u"Lviv"_s}};

TEST(ReportFilterPage, PickListButtonsMoveItemsAndMarkThePage)
{
    TDataSetFilterPage page;
    page.Items = kCities;
    page.Caption = u"City"_s;
    page.FieldSQLName = u"x.City_id #SIGN# #VALUE#"_s;
    page.Init();
    EXPECT_EQ(texts(page.lbAvailable), (QStringList{u"Kyiv"_s, u"Lviv"_s, u"Odesa"_s}));
    EXPECT_TRUE(page.btnAdd->isEnabled());
    EXPECT_FALSE(page.btnRemove->isEnabled());
    EXPECT_FALSE(page.InUse());

    page.lbAvailable->setCurrentRow(2);
    page.btnAdd->click();
    EXPECT_EQ(texts(page.lbSelected), QStringList{u"Odesa"_s});
    EXPECT_EQ(page.lbAvailable->currentRow(), 1); // the old index is beyond the end now
    EXPECT_TRUE(page.btnRemove->isEnabled());
    EXPECT_TRUE(page.InUse());
    // With one item chosen #SIGN# becomes an equals sign and #VALUE# a parameter, named by the
    // given prefix f1_ and the number 1. The sign brings its own spaces, hence the double ones.
    EXPECT_EQ(page.GetCondition(u"f1_"_s).sql, u"(x.City_id  =  :f1_1)"_s);
    EXPECT_EQ(page.GetCondition(u"f1_"_s).params.value(u"f1_1"_s), QVariant(qint64(9)));
    EXPECT_EQ(page.GetDescription(), u"(City: 'Odesa')"_s);

    page.btnAddAll->click();
    EXPECT_EQ(page.lbAvailable->count(), 0);
    EXPECT_FALSE(page.btnAdd->isEnabled());
    EXPECT_FALSE(page.InUse()); // everything chosen restricts nothing
    EXPECT_EQ(page.GetCondition(u"f1_"_s).sql, QString());

    page.btnRemoveAll->click();
    EXPECT_EQ(page.lbSelected->count(), 0);
    EXPECT_FALSE(page.btnRemoveAll->isEnabled());

    // With SelectAll set, Init starts with the three items on the chosen side. That restricts
    // nothing, so the page does not count as set.
    page.SelectAll = true;
    page.Init();
    EXPECT_EQ(page.lbSelected->count(), 3);
    EXPECT_FALSE(page.IsSet());
}

TEST(ReportFilterPage, TypeAheadFindsTheFirstItemAndRestartsAfterAPause)
{
    TDataSetFilterPage page;
    page.Items = {{1, u"Lviv"_s}, {2, u"Lutsk"_s}, {3, u"Odesa"_s}, {4, u"lugansk"_s}};
    page.Init();
    struct Step
    {
        const char *typed;
        bool backspace;
        qint64 ms;
        const char *text;
        const char *current;
    };
    // Sorted with letter case: Lutsk, Lviv, Odesa, lugansk.
    const Step steps[] = {
        {"l", false, 1000, "l", "Lutsk"},     {"v", false, 1500, "lv", "Lviv"},
        {"", true, 2400, "l", "Lutsk"},       {"u", false, 3000, "lu", "Lutsk"},
        {"g", false, 3500, "lug", "lugansk"}, {"o", false, 4600, "o", "Odesa"},
        {"z", false, 4700, "oz", "Odesa"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.text);
        // The time of the key is passed in, so the pause is tested without waiting.
        page.TypeAheadKey(page.lbAvailable, QString::fromLatin1(s.typed), s.backspace, s.ms);
        EXPECT_EQ(page.TypeAhead.text, QString::fromLatin1(s.text));
        EXPECT_EQ(page.lbAvailable->currentItem()->text(), QString::fromLatin1(s.current));
        // The search has to replace the selection, because the list's buttons would otherwise move
        // earlier hits too.
        EXPECT_EQ(page.lbAvailable->selectedItems().size(), 1);
    }
}

TEST(ReportFilterPage, DatePresetsFillTheEditsFromTheInjectedDay)
{
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    TDateFilterPage page;
    // The presets count from this function's day, so a fixed one gives fixed dates.
    page.Today = [] { return QDate(2026, 2, 10); };
    page.Caption = u"Start"_s;
    page.FieldSQLName = u"xr_Task.StartDateTime"_s;
    page.Init();
    EXPECT_EQ(page.lbPresets->count(), 16);
    EXPECT_FALSE(page.InUse());
    // 10 February 2026 lies in the first quarter, so the last quarter is October to December of
    // the year before.
    page.ApplyPreset(6); // last quarter
    EXPECT_EQ(page.edFrom->text(), u"01.10.2025"_s);
    EXPECT_EQ(page.edTo->text(), u"31.12.2025"_s);
    EXPECT_TRUE(page.InUse());
    page.ApplyPreset(0); // past
    EXPECT_EQ(page.edFrom->text(), QString());
    EXPECT_EQ(page.edTo->text(), u"09.02.2026"_s);
    // The preset emptied From, so only the upper bound is left in the condition.
    EXPECT_EQ(page.GetCondition(u"p_"_s).sql, u"((xr_Task.StartDateTime<:p_to))"_s);
}

TEST(ReportFilterDialog, OnlyMarkedPagesGiveFiltersAndClearResetsThem)
{
    TfrmReportFilter dialog;
    TFilterRec city{u"City"_s, u"x.City_id #SIGN# #VALUE#"_s, u"cdCity"_s, 2, u"8"_s};
    TFilterRec date{u"Date"_s, u"TableName.FieldName"_s, QString(), 1, u"7"_s};
    const std::vector<TFilterPageDef> specs = {{u"City"_s, u"x.City_id #SIGN# #VALUE#"_s, 2, city},
                                               {u"When"_s, u"x.At"_s, 1, date}};
    dialog.BuildPages(
        specs, [](const TFilterRec &) { return kCities; }, false);
    ASSERT_EQ(dialog.Pages().size(), 2);
    EXPECT_TRUE(dialog.Filters().empty());

    // The cast is unchecked: it relies on kind 8 making a list page and on the pages keeping the
    // order of the definitions.
    auto *list = static_cast<TDataSetFilterPage *>(dialog.Pages()[0]);
    list->lbAvailable->setCurrentRow(0);
    list->btnAdd->click();
    const auto filters = dialog.Filters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].group, 2);
    EXPECT_EQ(filters[0].condition.sql, u"(x.City_id  =  :f1_1)"_s);
    EXPECT_EQ(filters[0].description, u"(City: 'Kyiv')"_s);

    dialog.btnClearFilter->click();
    EXPECT_TRUE(dialog.Filters().empty());
    // Building again replaces the pages, leaving one and not three. A date page needs no items, so
    // the empty item function is enough.
    dialog.BuildPages({specs[1]}, {}, false);
    EXPECT_EQ(dialog.Pages().size(), 1);
    EXPECT_EQ(dialog.pcFilters->GetPageCount(), 1);
}

} // namespace
