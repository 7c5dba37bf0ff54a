#pragma once

// The template group dialog: the name and description of a group of mail templates.

#include "EditTemplate.h"

class QLabel;
class TDBMemo;
class TDBTextEdit;

class TfrmMailTemplateGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmMailTemplateGroupEdit(QWidget *parent = nullptr);

    TDBTextEdit *eName = nullptr;
    TDBMemo *eDescription = nullptr;

protected:
    void Retranslate() override;

private:
    QLabel *m_nameLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
};
