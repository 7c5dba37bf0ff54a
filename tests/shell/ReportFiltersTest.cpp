/*
 * Tests the functions that turn filter choices into SQL conditions, bound parameters and readable
 * descriptions. List and date conditions are also run through a report dataset on a small table,
 * so both the SQL text and the rows it picks are checked. Further tests cover the date arithmetic
 * of the presets, the order of filter kinds by language, and the joining of page filters into
 * numbered groups. The joined names, Filter and FilterText with a number from the second group on,
 * are what a report template refers to.
 */
#include "ReportFilters.h"
#include "DataModuleTestSupport.h"
#include "ReportEngine.h"

using namespace Qt::StringLiterals;
using morvane::report::SqlCondition;

namespace {

class ReportFiltersTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().exec(u"CREATE TABLE ft (id INTEGER PRIMARY KEY, country_id INTEGER, at TEXT)"_s);
        // The times sit on the edges of 2 March: row 2 is its first moment, row 3 its afternoon
        // and row 4 the first moment of 3 March. Row 5 holds NULLs, which satisfy no comparison,
        // so it appears only when there is no condition.
        db().exec(u"INSERT INTO ft VALUES (1, 3, '2005-03-01 10:00:00'), (2, 7, '2005-03-02 00:00:00'), "
                  u"(3, 9, '2005-03-02 15:00:00'), (4, 3, '2005-03-03 00:00:00'), (5, NULL, NULL)"_s);
    }

    // The ids the report dataset reads with the condition at its marker.
    QList<qint64> idsWith(const SqlCondition &condition)
    {
        morvane::report::ReportTemplate t;
        // The marker follows WHERE directly, so an empty condition must still leave a query that
        // runs. The cases without a restriction check this by expecting the five rows.
        t.datasets.push_back({u"rows"_s, u"SELECT id FROM ft WHERE {Filter} ORDER BY id"_s});
        morvane::report::ReportInput input;
        input.conditions.insert(u"Filter"_s, condition);
        const auto data = morvane::report::readDatasets(db(), t, input);
        QList<qint64> ids;
        for (const auto &row : data.front().rows)
            ids << row[0].toLongLong();
        return ids;
    }
};

TEST_F(ReportFiltersTest, PickListPagesBindTheChosenIds)
{
    struct Case
    {
        const char *name;
        QString conditionTemplate;
        // A choice holds the ids, their captions and the number of items left unchosen. Zero left
        // means the whole list is chosen, which gives no condition, the same as choosing nothing.
        TListChoice choice;
        QString sql;
        QList<qint64> ids;
        QString description;
    };
    const QString country = u"ft.country_id #SIGN# #VALUE#"_s;
    // One id gives an equals sign and several give IN with a parameter for each, as in :c1,:c2 for
    // 3 and 7. A template without markers is used as it stands: id 3 is chosen, yet the fixed 9
    // picks row 3. The apostrophe in a caption is not doubled, since the description is text to
    // read and not SQL.
    const Case cases[] = {
        {"one id",
         country,
         {{3}, {u"Ukraine"_s}, 4},
         u"(ft.country_id  =  :c1)"_s,
         {1, 4},
         u"(Country: 'Ukraine')"_s},
        {"several",
         country,
         {{3, 7}, {u"Ukraine"_s, u"Côte d'Ivoire"_s}, 2},
         u"(ft.country_id  IN  (:c1,:c2))"_s,
         {1, 2, 4},
         u"(Country: 'Ukraine','Côte d'Ivoire')"_s},
        {"all chosen",
         country,
         {{3, 7, 9}, {u"a"_s, u"b"_s, u"c"_s}, 0},
         QString(),
         {1, 2, 3, 4, 5},
         QString()},
        {"none chosen", country, {{}, {}, 3}, QString(), {1, 2, 3, 4, 5}, QString()},
        {"no sign or value",
         u"ft.country_id = 9"_s,
         {{3}, {u"x"_s}, 1},
         u"(ft.country_id = 9)"_s,
         {3},
         u"(Country: 'x')"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SqlCondition condition = ListCondition(c.conditionTemplate, c.choice, u"c"_s);
        EXPECT_EQ(condition.sql, c.sql);
        EXPECT_EQ(idsWith(condition), c.ids);
        EXPECT_EQ(ListDescription(u"Country"_s, c.choice), c.description);
    }
}

TEST_F(ReportFiltersTest, DatePagesBindCanonicalDaysAndKeepTheWholeLastDay)
{
    struct Case
    {
        const char *name;
        TDateChoice choice;
        QString sql;
        QList<qint64> ids;
        QString description;
    };
    const QDate first(2005, 3, 1), second(2005, 3, 2);
    // Two equal dates become a single day test that finds rows 2 and 3. An upper date is compared
    // with "less than" against the start of the following day, though the description says "less
    // or equal". So "to 2 March" keeps row 3 at 15:00 and leaves out row 4 at midnight.
    const Case cases[] = {
        {"same day",
         {second, second},
         u"(DateDiff (\"d\", ft.at, :dday)=0)"_s,
         {2, 3},
         u"(Start: 02.03.2005)"_s},
        {"from only",
         {second, std::nullopt},
         u"((:dfrom<=ft.at))"_s,
         {2, 3, 4},
         u"(Start more or equal 02.03.2005)"_s},
        {"to only",
         {std::nullopt, second},
         u"((ft.at<:dto))"_s,
         {1, 2, 3},
         u"(Start less or equal 02.03.2005)"_s},
        {"range",
         {first, second},
         u"((:dfrom<=ft.at) and (ft.at<:dto))"_s,
         {1, 2, 3},
         u"(Start between 01.03.2005 and 02.03.2005)"_s},
        {"no dates", {}, QString(), {1, 2, 3, 4, 5}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SqlCondition condition = DateCondition(u"ft.at"_s, c.choice, u"d"_s);
        EXPECT_EQ(condition.sql, c.sql);
        EXPECT_EQ(idsWith(condition), c.ids);
        EXPECT_EQ(DateDescription(u"Start"_s, c.choice), c.description);
    }
    // The chosen end is 2 March but dto is bound to 3 March at midnight. The values are text
    // written from year down to second, the same form as the column, so comparing them as text
    // follows time order.
    EXPECT_EQ(
        DateCondition(u"ft.at"_s, {first, second}, u"d"_s).params,
        (morvane::db::Params{{u"dfrom"_s, u"2005-03-01 00:00:00"_s}, {u"dto"_s, u"2005-03-03 00:00:00"_s}}));
}

TEST(ReportFilterPresets, PeriodsFollowTheInjectedDay)
{
    struct Case
    {
        QDate today;
        TPresetPeriod preset;
        // An empty bound means the period is open on that side.
        std::optional<QDate> from, to;
    };
    // Weeks run from Monday to Sunday: 31 December 2026 is a Thursday, so its week is 28 December
    // to 3 January, and Saturday 2 January 2027 still belongs to it. The month before 31 March
    // ends on 28 February, so the length comes from the target month. Past stops at yesterday and
    // Future starts tomorrow, while TodayAndFuture includes the day itself.
    const Case cases[] = {
        {{2026, 2, 10}, TPresetPeriod::LastQuarter, QDate(2025, 10, 1), QDate(2025, 12, 31)},
        {{2026, 11, 20}, TPresetPeriod::NextQuarter, QDate(2027, 1, 1), QDate(2027, 3, 31)},
        {{2026, 5, 15}, TPresetPeriod::CurrentQuarter, QDate(2026, 4, 1), QDate(2026, 6, 30)},
        {{2026, 12, 31}, TPresetPeriod::CurrentWeek, QDate(2026, 12, 28), QDate(2027, 1, 3)},
        {{2026, 12, 31}, TPresetPeriod::NextWeek, QDate(2027, 1, 4), QDate(2027, 1, 10)},
        {{2027, 1, 2}, TPresetPeriod::LastWeek, QDate(2026, 12, 21), QDate(2026, 12, 27)},
        {{2026, 3, 31}, TPresetPeriod::LastMonth, QDate(2026, 2, 1), QDate(2026, 2, 28)},
        {{2026, 12, 5}, TPresetPeriod::NextMonth, QDate(2027, 1, 1), QDate(2027, 1, 31)},
        {{2026, 5, 15}, TPresetPeriod::Past, std::nullopt, QDate(2026, 5, 14)},
        {{2026, 5, 15}, TPresetPeriod::Future, QDate(2026, 5, 16), std::nullopt},
        {{2026, 5, 15}, TPresetPeriod::TodayAndFuture, QDate(2026, 5, 15), std::nullopt},
        {{2026, 5, 15}, TPresetPeriod::LastYear, QDate(2025, 1, 1), QDate(2025, 12, 31)},
    };
    for (const Case &c : cases) {
        // Several cases share a day, so the trace names the preset as well.
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + std::to_string(int(c.preset)));
        const TDateChoice got = ApplyPresetPeriod(c.preset, c.today);
        EXPECT_EQ(got.from, c.from);
        EXPECT_EQ(got.to, c.to);
    }
}

TEST_F(ReportFiltersTest, KindOrderFollowsTheLanguageAndIndexesStay)
{
    struct Case
    {
        morvane::i18n::Language language;
        QStringList order;
    };
    // Both lists hold the indexes 0 to 21, once each, in the order shown to the user. Date, index
    // 7, is sixth in English and fifth in Russian. Filter rows store the index, so it must mean
    // the same kind in either language.
    const Case cases[] = {
        {morvane::i18n::Language::English,
         u"8 13 0 2 1 7 10 17 14 15 16 3 19 18 20 9 6 5 4 21 12 11"_s.split(u' ')},
        {morvane::i18n::Language::Russian,
         u"8 14 15 16 7 9 13 0 10 3 4 17 12 19 1 11 18 2 20 21 6 5"_s.split(u' ')},
    };
    for (const Case &c : cases) {
        // The language has to be set before the records are filled, because their order depends on
        // it.
        morvane::i18n::translator().setLanguage(c.language);
        const auto recs = FillFilterRecs();
        QStringList order;
        for (const auto &r : recs)
            order << r.index;
        EXPECT_EQ(order, c.order);
        const auto date = FindFilterRec(recs, u"7"_s);
        ASSERT_TRUE(date);
        EXPECT_EQ(date->kind, 1);
        EXPECT_EQ(date->conditionTemplate, u"TableName.FieldName"_s);
        EXPECT_EQ(FindFilterRec(recs, u"17"_s)->kind, 3);
    }
    // 22 is one past the highest index, and an unknown index gives an empty result.
    EXPECT_FALSE(FindFilterRec(FillFilterRecs(), u"22"_s));
}

TEST(ReportFilterGroups, PagesJoinPerGroupAndEveryGroupIsSet)
{
    // Each entry is a group, a condition and a description. The group 3 page stands between the
    // two of group 1, so the join has to go by group and keep page order within it. The parameter
    // names differ because joined pages share one parameter map, where equal names would collide.
    const std::vector<TPageFilter> pages = {
        {1, {u"(a = :p1)"_s, {{u"p1"_s, 1}}}, u"(A: 'x')"_s},
        {3, {u"(c = :p3)"_s, {{u"p3"_s, 3}}}, u"(C: 'z')"_s},
        {1, {u"(b = :p2)"_s, {{u"p2"_s, 2}}}, u"(B: 'y')"_s},
    };
    const auto conditions = JoinFilterConditions(pages);
    const auto texts = JoinFilterDescriptions(pages);
    // Ten groups are present even though two are used, and an unused one has empty text. A
    // template can therefore name a group for which no page was filled in.
    EXPECT_EQ(conditions.size(), 10);
    EXPECT_EQ(texts.size(), 10);
    EXPECT_EQ(conditions[u"Filter"_s].sql, u"(a = :p1) and (b = :p2)"_s);
    EXPECT_EQ(conditions[u"Filter"_s].params, (morvane::db::Params{{u"p1"_s, 1}, {u"p2"_s, 2}}));
    EXPECT_EQ(conditions[u"Filter3"_s].sql, u"(c = :p3)"_s);
    EXPECT_EQ(conditions[u"Filter10"_s].sql, QString());
    EXPECT_EQ(texts[u"FilterText"_s], u"(A: 'x') и (B: 'y')"_s);
    EXPECT_EQ(texts[u"FilterText3"_s], u"(C: 'z')"_s);
    EXPECT_EQ(texts[u"FilterText2"_s], QString());
}

} // namespace
