#pragma once

// The loyalty-reasons tab of a company or contact: reasons picked from their dictionary.

#include "DetailListTab.h"

class TfmLoyalty : public TfmDetailListTab
{
    Q_OBJECT
public:
    TfmLoyalty(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);

    // Picks reasons (several at once, a group for its reasons); one the record has is skipped.
    void AddRecord() override;
    // The picked dictionary rows (id, Name, Description).
    void AddReasons(const QList<QVariantMap> &picked);

protected:
    TfrmEditTemplate *Dialog() override { return nullptr; }
    QString DeleteQuestion() const override;
};
