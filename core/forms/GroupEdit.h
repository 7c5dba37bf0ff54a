#pragma once

// The edit dialog of a contact or company group, static or dynamic. Only administrators change
// the private flag and public groups; a group still referred to cannot become dynamic.

#include "EditTemplate.h"

class QLabel;
class TDBCheckBox;
class TDBMemo;
class TDBTextEdit;

class TfrmGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmGroupEdit(QWidget *parent = nullptr);

    QLabel *lblName = nullptr;
    TDBTextEdit *edtName = nullptr;
    QLabel *lblDescription = nullptr;
    TDBMemo *edtDescription = nullptr;
    TDBCheckBox *chPrivate = nullptr;
    TDBCheckBox *chDynamic = nullptr;

    // The message key of the first reason that keeps the edited group from being dynamic, with
    // its argument (a section word); empty when it may be.
    struct TRefusal
    {
        QString key;
        QString sectionKey;
    };
    TRefusal DynamicGroupRefusal() const;

protected:
    void FormShow() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    void chPrivateChange();
    bool editable() const;
};
