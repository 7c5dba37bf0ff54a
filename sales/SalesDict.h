#pragma once

// The sales picker (dictionary 24): the sales the user may read, with their company and
// responsible, only picked from. Its Add... makes a sale through the sales section, unless the
// sale dialog is already on screen.

#include "DictionaryTemplate.h"

#include <functional>

class TdictSales : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictSales(QWidget *parent = nullptr);

    // Adds a sale through the sales section (asking to open it when its list is closed); true when
    // one was stored. Set where the section is registered; without it Add... stays off.
    static std::function<bool()> &NewSaleInSection();

    bool AddRecord() override;
    void UpdateButtons() override;

protected:
    void Retranslate() override;
};

// Registers dictionary 24 with the picker.
void RegisterSalesPicker();
