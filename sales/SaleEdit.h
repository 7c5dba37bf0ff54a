#pragma once

// The dialog of one sales project: its general fields with the additional information of its
// type, and its money: currency, rate, amount in currency, discount and tax, from which the
// amounts are worked out. It never posts: the sales section posts the row after OK and saves the
// additional information.

#include "EditTemplate.h"

#include <QDate>

#include <functional>

class QLabel;
class QTabWidget;
class QToolButton;
class TDBCalcEdit;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBSpinEdit;
class TDBTextEdit;
class TFieldView;
class TWebStyleButton;
class TfmAddInfoInner;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

class TfrmSaleEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // connection: where the additional fields are read and written; the program's when null.
    explicit TfrmSaleEdit(QWidget *parent = nullptr, morvane::db::Connection *connection = nullptr);

    QTabWidget *PageControl;
    QWidget *tsCommon, *tsFinance;
    TDBTextEdit *edtName, *edtAgreementNumber;
    TDBLookupComboBox *edtResponsibility, *edtCompany, *edtSaleState, *edtCurrency, *edtTax;
    QToolButton *btnResponsibility, *btnCompany, *btnSaleState, *btnCurrency, *btnTax;
    TDBDateEdit *edtStartDate, *edtCloseByDate;
    QToolButton *btnStartToday, *btnCloseByToday;
    TDBSpinEdit *edtProbability;
    TFieldView *edtActualCloseDate;
    TDBCalcEdit *edtCurrencyRate, *edtAmountInCurrency, *edtDiscountPercent, *edtDiscountAmount;
    TFieldView *edtAmount, *edtTaxAmount, *edtAmountWithTax;
    TfmAddInfoInner *AddInfo;
    TWebStyleButton *btnRecalc; // "eCalcSums"
    QWidget *pnlMessage;
    QLabel *lblMessage;

    // False until the end of the show handler and after closing: nothing is calculated then.
    bool DialogActive = false;
    // The discount percent is the input (else the discount amount): the one touched last.
    bool DiscountByPercent = false;
    // Today, for the rate and the close dates; tests set it.
    std::function<QDate()> Today;

    void RecalcAmounts();
    void ApplyCurrencyRate();
    void ShowCalcMessage(const QString &text); // empty hides the strip
    void WarnExistingSales();
    QString CalcMessage() const; // the strip's text without its two leading blanks; empty when hidden

    // The lookup handlers (typed or picked) and the "..." buttons.
    void edtCompanyChange();
    void edtResponsibilityChange();
    void edtSaleStateChange();
    void edtCurrencyChange();
    void edtTaxChange();
    void btnCompanyClick();
    void btnResponsibilityClick();
    void btnSaleStateClick();
    void btnCurrencyClick();
    void btnTaxClick();

    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    morvane::db::DataSet *row() const;
    bool editing() const;
    void lookupChanged(TDBLookupComboBox *editor, const QString &nameField);
    void applyState(bool typed);
    void validateNumber(TDBCalcEdit *editor);

    morvane::db::Connection *m_connection;
    QList<std::pair<QLabel *, const char *>> m_labels;
    bool m_built = false; // the base filters events of its panel before the editors exist
};
