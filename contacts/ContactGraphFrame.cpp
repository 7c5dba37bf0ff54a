/*
 * Counts the section's contacts by one attribute and shows the result as bars. A table of chart
 * definitions supplies the name column and the joins; GraphSql turns the entry at an index into
 * one grouped query with the current condition, and BuildGraph runs it for the entry chosen in
 * dxGraphName. The table, the key list and the combo box share one index, so their order has to
 * agree. An empty query text means there is no chart to draw.
 */
#include "ContactGraphFrame.h"

#include "Connection.h"

#include <QComboBox>
#include <QSqlDatabase>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ContactChart
{
    QString key;
    // Both selected and grouped by, so it must name a column that the joins in from bring in.
    QString nameColumn;
    QString from;
    QString table = {}; // the chart needs this table besides the contacts
};

// Contacts without a value count under "-" (left joins); product interests count through inner
// joins, so that contacts without interests stay out. The condition always applies to the counted
// contacts (xr_Contact); the responsible worker is joined under his own name.
const ContactChart kCharts[] = {
    {u"gr Contacts by countries"_s, u"xr_Country.Name"_s,
     u"xr_Contact LEFT JOIN xr_Country ON xr_Country.ID = xr_Contact.Country_id"_s},
    {u"gr Contacts by regions"_s, u"xr_Region.Name"_s,
     u"xr_Contact LEFT JOIN xr_Region ON xr_Region.ID = xr_Contact.Region_id"_s},
    {u"gr Contacts by cities"_s, u"xr_City.Name"_s,
     u"xr_Contact LEFT JOIN xr_City ON xr_City.ID = xr_Contact.City_id"_s},
    {u"gr Contacts by sources"_s, u"xr_Source.Name"_s,
     u"xr_Contact LEFT JOIN xr_ContactSource ON xr_ContactSource.Subj_id = xr_Contact.ID "
     "LEFT JOIN xr_Source ON xr_ContactSource.Source_id = xr_Source.ID"_s,
     u"xr_ContactSource"_s},
    {u"gr Contacts by groups"_s, u"xr_Group.Name"_s,
     u"xr_Contact LEFT JOIN xr_ContactInGroup ON xr_Contact.ID = xr_ContactInGroup.Contact_id "
     "LEFT JOIN xr_Group ON xr_Group.ID = xr_ContactInGroup.Group_id"_s},
    {u"gr Contacts loyalty"_s, u"xr_LoyaltyType.Name"_s,
     u"xr_Contact LEFT JOIN xr_ContactLoyalty ON xr_ContactLoyalty.Subj_id = xr_Contact.ID "
     "LEFT JOIN xr_LoyaltyType ON xr_ContactLoyalty.Loyalty_id = xr_LoyaltyType.id"_s,
     u"xr_ContactLoyalty"_s},
    {u"gr Contacts by managers"_s, u"Manager.Name"_s,
     u"xr_Contact LEFT JOIN xr_Contact Manager ON xr_Contact.AccountManager_id = Manager.ID"_s},
    {u"gr Contacts by types"_s, u"xr_ContactType.Name"_s,
     u"xr_Contact LEFT JOIN xr_ContactType ON xr_ContactType.ID = xr_Contact.ContactType_id"_s},
    {u"gr Contacts by departments"_s, u"xr_Department.Name"_s,
     u"xr_Contact LEFT JOIN xr_Department ON xr_Department.ID = xr_Contact.Department_id"_s},
    {u"gr Contacts by positions"_s, u"xr_Position.Name"_s,
     u"xr_Contact LEFT JOIN xr_Position ON xr_Position.ID = xr_Contact.Position_id"_s},
    {u"gr What buy in our company"_s, u"xr_ProductGroup.Name"_s,
     u"xr_ContactProductInterest INNER JOIN xr_ProductGroup ON xr_ContactProductInterest.ProductGroup_id = "
     "xr_ProductGroup.id INNER JOIN xr_Contact ON xr_ContactProductInterest.Subj_id = xr_Contact.ID"_s,
     u"xr_ContactProductInterest"_s},
};
// Position of the groups entry in kCharts, counted from 0: countries 0, regions 1, cities 2,
// sources 3, groups 4. Inserting an entry before it means changing this number, or the visibility
// condition lands on another chart.
constexpr int kGroupsChart = 4;
const QString kGroupVisibility = u"((xr_Group.IsPrivate = 0) or (xr_Group.Owner_id = :GraphOwner_id))"_s;

} // namespace

const QStringList &TfmContactGraph::GraphKeys()
{
    static const QStringList keys = ChartKeys(kCharts);
    return keys;
}

TfmContactGraph::TfmContactGraph(morvane::db::Connection &db, int userId, QWidget *parent)
    : TfmGraphTemplate(db, parent), m_userId(userId)
{
    setObjectName(u"fmContactGraph"_s);
    SetGraphNames(GraphKeys());
}

QString TfmContactGraph::GraphSql(int index) const
{
    if (index < 0 || index >= int(std::size(kCharts)))
        return {};
    const ContactChart &chart = kCharts[index];
    if (!chart.table.isEmpty() && !Db().database().tables().contains(chart.table, Qt::CaseInsensitive))
        return {};
    // The text goes straight after the FROM part, so a condition that is not empty has to carry
    // its own WHERE.
    const QString where = index == kGroupsChart ? ConditionAnd(kGroupVisibility) : ConditionText();
    // The three-argument arg replaces the places in one pass, so a %1 inside the condition, as in
    // a LIKE pattern, stays untouched. ORDER BY 1 sorts by the count.
    return u"SELECT Count(xr_Contact.ID) AS AValue, %1 AS Name FROM %2 %3 GROUP BY %1 ORDER BY 1 DESC"_s.arg(
        chart.nameColumn, chart.from, where);
}

void TfmContactGraph::BuildGraph()
{
    TfmGraphTemplate::BuildGraph();
    const int index = dxGraphName->currentIndex();
    const QString sql = GraphSql(index);
    if (sql.isEmpty())
        return;
    // Only the groups query contains :GraphOwner_id, so the value is passed for that chart alone.
    morvane::db::Params extra;
    if (index == kGroupsChart)
        extra.insert(u"GraphOwner_id"_s, m_userId);
    ShowQueryAsBars(sql, GraphTitle(), true, extra);
}
