#pragma once

// The dialog of one campaign group: its name, goal and audience, private or public, static or
// dynamic. Only administrators change the private flag and public groups; a group with members
// cannot become dynamic.

#include "EditTemplate.h"

class QLabel;
class TDBCheckBox;
class TDBMemo;
class TDBTextEdit;

class TfrmMarketingGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmMarketingGroupEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtName;
    TDBMemo *edtTarget, *edtTargetSegment;
    TDBCheckBox *chPrivate, *chDynamic;

    void chPrivateChange();
    // Refuses a dynamic group that still has campaigns of its own.
    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_name, *m_target, *m_segment;
};
