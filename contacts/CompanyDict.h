#pragma once

// The companies picker (dictionary 1): companies are picked from it into other records, and a
// new one is made through the companies section.

#include "DictionaryTemplate.h"

#include <functional>

class TfmCompany;

class TdictCompany : public TdictTemplate
{
    Q_OBJECT
public:
    // activate makes the companies section (false when it cannot); section is the section once made.
    TdictCompany(QWidget *parent, std::function<bool()> activate, std::function<TfmCompany *()> section);

    bool AddRecord() override; // btnNewClick
    void UpdateButtons() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    std::function<bool()> m_activate;
    std::function<TfmCompany *()> m_section;
};

void RegisterCompanyDictionary(std::function<bool()> activate, std::function<TfmCompany *()> section);
