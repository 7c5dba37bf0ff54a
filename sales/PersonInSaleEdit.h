#pragma once

#include "EditTemplate.h"

class QLabel;
class QToolButton;
class TDBLookupComboBox;
class TDBMemo;

// One contact of a sale: the contact, his role in the project and a note; edits
// dmSales.cdContactInSale.
class TfrmContactInSaleEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmContactInSaleEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtPerson_id, *edtRole_id;
    QToolButton *btnPerson_id, *btnRole_id;
    TDBMemo *edtDescription;

    void edtPerson_idChange();
    void edtRole_idChange();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_contact, *m_role, *m_description;
};
