#pragma once

// The current user's incoming-mail rules (dictionary 56), edited in the rule dialog; a link opens
// the order dialog while there is more than one rule.

#include "DictionaryTemplate.h"

class QLabel;
class TfrmEmailRulesEdit;
class TfrmRuleOrderEdit;

class TdictEmailRules : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictEmailRules(QWidget *parent = nullptr);

    QWidget *pnlOrder = nullptr;
    QLabel *lblOrder = nullptr;
    TfrmRuleOrderEdit *frmOrder = nullptr;

    TfrmEmailRulesEdit *RulesDialog() const;
    // The current rule into the rule dialog, the list refreshed first.
    void InitParamControls();
    // The order dialog on the rules; afterwards the rule that was current is current again.
    void ChangeOrder();

    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    void UpdateButtons() override;

protected:
    void FormShow() override;
    void Retranslate() override;
};
