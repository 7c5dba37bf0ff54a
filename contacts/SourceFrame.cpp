/*
 * Sets up a detail tab by handing the shared base its tables, query, columns and settings key, and
 * turns rows picked from a dictionary into linked rows. A pick travels from AddRecord through
 * AddSources to the base's addPicked, after which the button states are refreshed.
 */
#include "SourceFrame.h"

#include "WebButton.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kSources = 10;
}

TfmSource::TfmSource(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : TfmDetailListTab(
          connection, modify,
          {u"fmSource"_s,
           {u"xr_CompanySource"_s, u"xr_ContactSource"_s},
           u"SELECT #T#.id, #T#.Subj_id, #T#.Source_id, xr_Source.Name AS SourceName FROM #T# "
           u"INNER JOIN xr_Source ON #T#.Source_id = xr_Source.id WHERE #T#.Subj_id = :Subj_id"_s,
           {u"Subj_id"_s, u"Source_id"_s},
           {u"SourceName"_s},
           {},
           u"\\Software\\Morvane\\CRM\\fmSource\\grdData"_s,
           false},
          parent)
{
    Retranslate();
    UpdateButtons();
}

QString TfmSource::DeleteQuestion() const
{
    return u"Вы действительно хотите удалить источник информации?"_s;
}

void TfmSource::AddRecord()
{
    if (btnAdd->isEnabled())
        AddSources(PickDictionaryRows(kSources, {u"id"_s, u"Name"_s}));
}

void TfmSource::AddSources(const QList<QVariantMap> &picked)
{
    QList<QVariantMap> rows;
    // The dictionary's Name becomes SourceName, the alias the tab's query uses, so picked rows
    // fill the same column as loaded ones.
    for (const QVariantMap &row : picked)
        rows << QVariantMap{{u"id"_s, row.value(u"id"_s)}, {u"SourceName"_s, row.value(u"Name"_s)}};
    addPicked(rows, u"Source_id"_s, u"xr_Source"_s, false);
    UpdateButtons();
}
