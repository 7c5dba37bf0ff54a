#pragma once

// The information-sources tab of a company or contact: sources picked from their dictionary.

#include "DetailListTab.h"

class TfmSource : public TfmDetailListTab
{
    Q_OBJECT
public:
    TfmSource(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);

    // Picks sources (several at once); a source picked again is listed again.
    void AddRecord() override;
    // The picked dictionary rows (id, Name).
    void AddSources(const QList<QVariantMap> &picked);

protected:
    TfrmEditTemplate *Dialog() override { return nullptr; }
    QString DeleteQuestion() const override;
};
