#pragma once

// The current user's mail accounts (dictionary 28): managed here, or one picked for a rule.

#include "DictionaryTemplate.h"

class TdictMailAcount : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictMailAcount(QWidget *parent = nullptr);

    // Each shows the default flags the data module changed by refreshing the list afterwards.
    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;

protected:
    void FormShow() override;
    void Retranslate() override;
};
