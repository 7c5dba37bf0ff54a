/*
 * Fits the general detail-list tab to product interests by supplying their edit dialog, the
 * dialog's starting group and the add command.
 */
#pragma once

// The product-interests tab of a company or contact.

#include "DetailListTab.h"

class TfrmInterestFrameEdit;

class TfmInterest : public TfmDetailListTab
{
    Q_OBJECT
public:
    TfmInterest(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);

    void AddRecord() override;
    TfrmInterestFrameEdit *InterestDialog();

protected:
    TfrmEditTemplate *Dialog() override;
    void BeforeDialog() override;
};
