/*
 * Sets up the general detail tab for loyalty reasons, with one query text for both the company and
 * the contact table, and fills it from a dictionary picker. AddRecord fetches the picked rows,
 * AddReasons renames their fields to those of the list, and addPicked of the base class adds them.
 */
#include "LoyaltyFrame.h"

#include "WebButton.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kLoyaltyReasons = 41;
}

TfmLoyalty::TfmLoyalty(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : TfmDetailListTab(connection, modify,
                       {u"fmLoyalty"_s,
                        {u"xr_CompanyLoyalty"_s, u"xr_ContactLoyalty"_s},
                        u"SELECT xr_LoyaltyType.Description, xr_LoyaltyType.Name AS LoyaltyTypeName, #T#.id, "
                        u"#T#.Loyalty_id, #T#.Subj_id FROM #T# INNER JOIN xr_LoyaltyType ON #T#.Loyalty_id = "
                        u"xr_LoyaltyType.id WHERE #T#.Subj_id = :Subj_id"_s,
                        {u"Subj_id"_s, u"Loyalty_id"_s},
                        {u"LoyaltyTypeName"_s, u"Description"_s},
                        {},
                        u"\\Software\\Morvane\\CRM\\fmLoyalty\\grdData"_s,
                        false},
                       parent)
{
    Retranslate();
    UpdateButtons();
}

QString TfmLoyalty::DeleteQuestion() const
{
    return u"Вы действительно хотите удалить причину лояльности?"_s;
}

void TfmLoyalty::AddRecord()
{
    // The button's state doubles as the permission check, so a direct call does nothing while
    // adding is off.
    if (btnAdd->isEnabled())
        AddReasons(PickDictionaryRows(kLoyaltyReasons, {u"id"_s, u"Name"_s, u"Description"_s}));
}

void TfmLoyalty::AddReasons(const QList<QVariantMap> &picked)
{
    QList<QVariantMap> rows;
    // The dictionary's Name becomes LoyaltyTypeName, the alias in the tab's query, while id and
    // Description keep their names.
    for (const QVariantMap &row : picked)
        rows << QVariantMap{{u"id"_s, row.value(u"id"_s)},
                            {u"LoyaltyTypeName"_s, row.value(u"Name"_s)},
                            {u"Description"_s, row.value(u"Description"_s)}};
    addPicked(rows, u"Loyalty_id"_s, u"xr_LoyaltyType"_s, true);
    UpdateButtons();
}
