#pragma once

// The editor of a number-translation rule, with the server's checks of its masks.

#include "CallCenter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class TfrmTranslateRuleEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTranslateRuleEdit(TranslateRule_ptr rule, QWidget *parent = nullptr);
    void accept() override;

    QLineEdit *edName, *edOldMask, *edNewMask;
    QCheckBox *cbEnabled;

private:
    TranslateRule_var m_rule;
};

// The text of a mask check's answer; empty for a pass and for a code without a text.
QString TranslateRuleCheckErrorText(int code);

// True for a pass; otherwise shows the answer's text, when it has one, and gives false.
bool TranslateRuleCheckPassed(TranslateRuleCheckError code);

bool EditTranslateRule(TranslateRule_ptr rule, QWidget *parent = nullptr);
