#pragma once

// The pattern of a rule's condition or forward action: a list of entries that the rule joins with
// " или ", each entry once whatever its letter case.

#include "EditTemplate.h"

class QLabel;
class QLineEdit;
class QListWidget;
class TWebStyleButton;

// The text of a parameter that is not set.
inline const QString RuleParamEmpty = QStringLiteral("(...)");

class TfrmRulePatternEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmRulePatternEdit(QWidget *parent = nullptr);

    QLineEdit *edtCondition = nullptr;
    QListWidget *lbConditions = nullptr;
    TWebStyleButton *btnAdd = nullptr;
    TWebStyleButton *btnDeleteEntry = nullptr;
    QLabel *lblSeparatorHint = nullptr;

    // Fills the list from a parameter text ("(...)" gives an empty list).
    void SetPattern(const QString &pattern);
    // "(...)" for an empty list, else the entries joined by the separator.
    QString Pattern() const;
    // Shows the dialog on the text; true on OK, the text then replaced.
    bool Execute(QString &pattern);

    void AddEntry();
    void DeleteEntry();
    void UpdateButtons();

protected:
    void Retranslate() override;

private:
    QLabel *m_conditionLabel = nullptr;
    QLabel *m_listLabel = nullptr;
};
