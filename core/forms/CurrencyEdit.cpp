/*
 * Builds the dialog of a currency and the dialog of one dated rate on top of TfrmEditTemplate.
 * Their editors are bound by field name and work on the data set that the caller puts into
 * dsMainEdit. Each constructor makes the editors and empty labels and then calls its Retranslate,
 * which fills in the captions. The rate dialog also checks the count and the period on OK before
 * it lets the base go on.
 */
#include "CurrencyEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TfrmCurrencyEdit::TfrmCurrencyEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmCurrencyEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    edtShortName = BoundEditor<TDBTextEdit>("edtShortName", "ShortName");
    edtCoinsName = BoundEditor<TDBTextEdit>("edtCoinsName", "CoinsName");
    edtShortCoinsName = BoundEditor<TDBTextEdit>("edtShortCoinsName", "ShortCoinsName");
    chBaseCurrency = BoundEditor<TDBCheckBox>("chBaseCurrency", "isDefault");
    // The order must match the keys in Retranslate: row 3 holds edtCoinsName and takes the caption
    // of eCoinName.
    QWidget *editors[] = {edtName, edtCode, edtShortName, edtCoinsName, edtShortCoinsName};
    for (int row = 0; row < 5; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        m_labels[row]->setBuddy(editors[row]);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(editors[row], row, 1);
    }
    // The check box carries its own caption, so it stands in the editor column without a label.
    grid->addWidget(chBaseCurrency, 5, 1);
    Retranslate();
}

void TfrmCurrencyEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (!chBaseCurrency)
        return;
    const char *keys[] = {"eName:", "eCode:", "eShortName:", "eCoinName:", "eShortCoinName:"};
    for (int i = 0; i < 5; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
    chBaseCurrency->setText(msg(u"eBaseCurrency"_s));
}

TfrmCurrencyRateEdit::TfrmCurrencyRateEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmCurrencyRateEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtDateBegin = BoundEditor<TDBDateEdit>("edtDateBegin", "DateBegin");
    edtDateEnd = BoundEditor<TDBDateEdit>("edtDateEnd", "DateEnd");
    edtRate = BoundEditor<TDBSpinEdit>("edtRate", "Rate");
    edtCurCount = BoundEditor<TDBSpinEdit>("edtCurCount", "CurCount");
    // One step of the arrows moves the count by 10, from 10 to 20; other counts can still be
    // typed.
    edtCurCount->setSingleStep(10);
    QWidget *editors[] = {edtDateBegin, edtDateEnd, edtRate, edtCurCount};
    for (int row = 0; row < 4; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        m_labels[row]->setBuddy(editors[row]);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(editors[row], row, 1);
    }
    // A fifth label without an editor: a wrapped note across both columns.
    m_labels[4] = new QLabel(pnlControls);
    m_labels[4]->setWordWrap(true);
    grid->addWidget(m_labels[4], 4, 0, 1, 2);
    FocusControl = edtRate;
    Retranslate();
}

void TfrmCurrencyRateEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // This label is made last, so once it exists the other four do too.
    if (!m_labels[4])
        return;
    const char *keys[] = {"eDateFrom:", "eDateTo:", "eRate:", "eOf:", "eCurrencyEditToBaseCur"};
    for (int i = 0; i < 5; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
}

void TfrmCurrencyRateEdit::btnOKClick()
{
    // Takes over a value still being typed.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    morvane::db::DataSet *rate = dsMainEdit->dataSet();
    // The checks read the fields, not the editors, which is why the focus moves first. Without an
    // open data set they are skipped and the base decides.
    if (rate && rate->isActive()) {
        const morvane::db::Field &count = rate->field(u"CurCount"_s);
        // Rate is the price of CurCount units, so 45 for 10 units means 4.5 each; with a count of
        // zero there would be no price per unit.
        if (count.isNull() || count.asInteger() <= 0) {
            MessageDlgEx(msg(u"msgValueMustBeGreaterThanOne"_s), mtWarning, {mbOK}, 0, mbOK);
            FocusIfPossible(edtCurCount);
            return;
        }
        const morvane::db::Field &begin = rate->field(u"DateBegin"_s);
        const morvane::db::Field &end = rate->field(u"DateEnd"_s);
        // Equal dates pass, as a rate may hold for a single day. If either date is empty there is
        // no period to compare.
        if (!begin.isNull() && !end.isNull() && end.asDateTime() < begin.asDateTime()) {
            MessageDlgEx(msg(u"msgNeedValidDateRangeForRate"_s), mtWarning, {mbOK}, 0, mbOK);
            return;
        }
    }
    TfrmEditTemplate::btnOKClick();
}
