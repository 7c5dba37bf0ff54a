/*
 * Configures the general detail-list tab for product interests of companies and contacts, giving
 * it the tables, the query and the field lists. Adding and editing share one dialog, whose group
 * tree is positioned from the current row of cdList.
 */
#include "InterestFrame.h"

#include "DataSet.h"
#include "Field.h"
#include "InterestFrameEdit.h"
#include "TabControls.h"

using namespace Qt::StringLiterals;

// The inner join supplies ProductGroupName for display, and it drops an interest whose product
// group does not exist. #T# stands where the name of the interest table belongs.
TfmInterest::TfmInterest(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : TfmDetailListTab(
          connection, modify,
          {u"fmInterest"_s,
           {u"xr_CompanyProductInterest"_s, u"xr_ContactProductInterest"_s},
           u"SELECT #T#.DateBegin, #T#.DateEnd, #T#.id, #T#.ProductGroup_id, #T#.Description, "
           u"xr_ProductGroup.Name AS ProductGroupName, #T#.Subj_id FROM #T# INNER JOIN xr_ProductGroup "
           u"ON #T#.ProductGroup_id = xr_ProductGroup.id WHERE #T#.Subj_id = :Subj_id"_s,
           {u"Subj_id"_s, u"ProductGroup_id"_s, u"Description"_s, u"DateBegin"_s, u"DateEnd"_s},
           {u"DateBegin"_s, u"DateEnd"_s, u"ProductGroupName"_s, u"Description"_s},
           {u"ProductGroup_id"_s},
           u"\\Software\\Morvane\\CRM\\fmInterest\\grdData"_s},
          parent)
{
    Retranslate();
    UpdateButtons();
}

TfrmInterestFrameEdit *TfmInterest::InterestDialog()
{
    return SharedTabDialog<TfrmInterestFrameEdit>(m_connection, this);
}

TfrmEditTemplate *TfmInterest::Dialog()
{
    return InterestDialog();
}

// A group key that has no node in the tree leaves the tree's focus where it was.
void TfmInterest::BeforeDialog()
{
    InterestDialog()->LocateGroup(cdList->field(u"ProductGroup_id"_s).value());
}

void TfmInterest::AddRecord()
{
    addInDialog();
}
