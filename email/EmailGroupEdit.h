#pragma once

// The folder dialog of the e-mail section: the name of a mail folder.

#include "EditTemplate.h"

class QLabel;
class TDBTextEdit;

class TfrmMailGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmMailGroupEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtName = nullptr;

    // A system folder keeps its name: OK says so and the dialog stays open until cancelled.
    void btnOKClick() override;

protected:
    void Retranslate() override;

private:
    QLabel *m_label = nullptr;
};
