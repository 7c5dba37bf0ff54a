/*
 * Turns the chosen picker entry into a query that counts companies by one attribute and has the
 * base class draw it as bars. The position in kCharts is also the position in the picker and the
 * index GraphSql takes, so the table's order ties them together. The groups chart differs from the
 * rest: it adds a visibility term to the condition and binds the user's id for it.
 */
#include "CompanyGraphFrame.h"

#include <QComboBox>

using namespace Qt::Literals::StringLiterals;

namespace {

// One picker entry: its caption key, the column that names and groups the bars, and the joined
// tables. Entries 6 and 10 use inner joins, so a company without a match there is not counted.
// Where a join gives several rows, a company with two industries counts under both.
struct CompanyChart
{
    QString key;
    QString nameColumn;
    QString from;
};

// Companies without a value count under "-" (left joins); only product interests count through
// inner joins, so that companies without interests stay out.
const CompanyChart kCharts[] = {
    {u"gr Companies by countries"_s, u"xr_Country.Name"_s,
     u"xr_Company LEFT JOIN xr_Country ON xr_Country.id = xr_Company.Country_id"_s},
    {u"gr Companies by region"_s, u"xr_Region.Name"_s,
     u"xr_Company LEFT JOIN xr_Region ON xr_Region.id = xr_Company.Region_id"_s},
    {u"gr Companies by cities"_s, u"xr_City.Name"_s,
     u"xr_Company LEFT JOIN xr_City ON xr_City.id = xr_Company.City_id"_s},
    {u"gr Companies by industries"_s, u"xr_Industry.Name"_s,
     u"xr_Company LEFT JOIN xr_CompanyActivity ON xr_CompanyActivity.Company_id = xr_Company.id "
     "LEFT JOIN xr_Industry ON xr_Industry.id = xr_CompanyActivity.Industry_id"_s},
    {u"gr Companies by activitytypes"_s, u"xr_ActivityType.Name"_s,
     u"xr_Company LEFT JOIN xr_CompanyActivity ON xr_CompanyActivity.Company_id = xr_Company.id "
     "LEFT JOIN xr_ActivityType ON xr_ActivityType.id = xr_CompanyActivity.ActivityType_id"_s},
    {u"gr Companies by sources"_s, u"xr_Source.Name"_s,
     u"xr_Company LEFT JOIN xr_CompanySource ON xr_CompanySource.Subj_id = xr_Company.id "
     "LEFT JOIN xr_Source ON xr_Source.id = xr_CompanySource.Source_id"_s},
    {u"gr Companies by groups"_s, u"xr_CompanyGroup.Name"_s,
     u"xr_Company INNER JOIN xr_CompanyInGroup ON xr_CompanyInGroup.Company_id = xr_Company.id "
     "INNER JOIN xr_CompanyGroup ON xr_CompanyGroup.id = xr_CompanyInGroup.CompanyGroup_id"_s},
    {u"gr Companies loyality"_s, u"xr_LoyaltyType.Name"_s,
     u"xr_Company LEFT JOIN xr_CompanyLoyalty ON xr_CompanyLoyalty.Subj_id = xr_Company.id "
     "LEFT JOIN xr_LoyaltyType ON xr_LoyaltyType.id = xr_CompanyLoyalty.Loyalty_id"_s},
    {u"gr Companies by managers"_s, u"xr_Contact.Name"_s,
     u"xr_Company LEFT JOIN xr_Contact ON xr_Contact.id = xr_Company.AccountManager_id"_s},
    {u"gr Companies by types"_s, u"xr_CompanyType.Name"_s,
     u"xr_Company LEFT JOIN xr_CompanyType ON xr_CompanyType.id = xr_Company.CompanyType_id"_s},
    {u"gr What buy in our company"_s, u"xr_ProductGroup.Name"_s,
     u"xr_Company INNER JOIN xr_CompanyProductInterest ON xr_CompanyProductInterest.Subj_id = xr_Company.id "
     "INNER JOIN xr_ProductGroup ON xr_ProductGroup.id = xr_CompanyProductInterest.ProductGroup_id"_s},
};
// The position of the groups entry in kCharts, counted from 0; moving entries in the table means
// changing it too.
constexpr int kGroupsChart = 6;
const QString kGroupVisibility =
    u"(xr_CompanyGroup.IsPrivate = 0 OR xr_CompanyGroup.Owner_id = :GraphOwner_id)"_s;

} // namespace

const QStringList &TfmCompanyGraph::GraphKeys()
{
    static const QStringList keys = ChartKeys(kCharts);
    return keys;
}

TfmCompanyGraph::TfmCompanyGraph(morvane::db::Connection &db, int userId, QWidget *parent)
    : TfmGraphTemplate(db, parent), m_userId(userId)
{
    SetGraphNames(GraphKeys());
}

// The index is not checked here; it must lie within kCharts. The aliases AValue and Name are the
// columns ShowQueryAsBars looks up, and ORDER BY 1 sorts by the count.
QString TfmCompanyGraph::GraphSql(int index) const
{
    const CompanyChart &chart = kCharts[index];
    const QString where = index == kGroupsChart ? ConditionAnd(kGroupVisibility) : ConditionText();
    // A single arg() call fills the places in one pass, so a "%1" inside the condition text is not
    // replaced.
    return u"SELECT Count(xr_Company.ID) AS AValue, %1 AS Name FROM %2 %3 GROUP BY %1 ORDER BY 1 DESC"_s.arg(
        chart.nameColumn, chart.from, where);
}

void TfmCompanyGraph::BuildGraph()
{
    const int index = dxGraphName->currentIndex();
    // The index is -1 while nothing is chosen in the picker.
    if (index < 0 || index >= int(std::size(kCharts)))
        return;
    morvane::db::Params extra;
    // Only the groups query contains this placeholder, so only it gets the value.
    if (index == kGroupsChart)
        extra.insert(u"GraphOwner_id"_s, m_userId);
    ShowQueryAsBars(GraphSql(index), GraphTitle(), true, extra);
}
