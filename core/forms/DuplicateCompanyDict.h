#pragma once

#include "DictionaryTemplate.h"

class TdictDuplicateCompany : public TdictTemplate
{
    Q_OBJECT
public:
    // Opens the company list of dmDuplicate, which must exist.
    explicit TdictDuplicateCompany(QWidget *parent = nullptr);

    TWebStyleButton *btnCompany = nullptr;
    void GoToCompany();

protected:
    void FormShow() override;
    void Retranslate() override;
};
