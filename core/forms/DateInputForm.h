#pragma once

// The small "Date" prompt: one date editor bound to no dataset. OK refuses an empty date.

#include "EditTemplate.h"

#include <QDate>

class QLabel;
class TDBDateEdit;

class TfrmDateInput : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmDateInput(QWidget *parent = nullptr);

    // The entered day; invalid while the editor is empty.
    QDate Date() const;
    void SetDate(const QDate &date);

    QLabel *lblDate = nullptr;
    TDBDateEdit *edtDate = nullptr;

protected:
    void btnOKClick() override;
    void Retranslate() override;
};
