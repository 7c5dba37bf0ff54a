#pragma once

#include "EditTemplate.h"

class QLabel;
class QToolButton;
class TDBLookupComboBox;
class TDBMemo;

// One contact of a task: the contact, his role and a description; edits dmTask.cdContactInTask.
class TfrmContactInTaskEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmContactInTaskEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtPerson_id, *edtTaskRole_id;
    QToolButton *btnPerson_id, *btnTaskRole_id;
    TDBMemo *edtDescription;

    void edtPersonChange();
    void edtRoleChange();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_contact, *m_role, *m_description;
};
