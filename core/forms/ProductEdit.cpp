/*
 * Builds the product dialog and the price dialog on the edit template, whose bound editors work on
 * the row behind dsMainEdit. Beside a lookup stands a button that sends the same row to the
 * dictionary picker, so an id and its name are filled together either way. When a dialog is shown,
 * the price check is cleared and a new row may get the default currency. OK passes through the
 * price check before the template's own handler runs.
 */
#include "ProductEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "Money.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

constexpr int kUnits = 34, kCurrencies = 35, kPriceTypes = 36;

// The text comes by value, so stripping ordinary and no-break spaces leaves the caller's string
// alone: "1 250" is tested as "1250".
bool isNumber(QString text)
{
    text.remove(u' ').remove(QChar(0x00A0));
    return morvane::db::Money::tryParse(text).has_value();
}

bool editing(const DataSet &ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

// A lookup with its "..." button, which picks the dictionary into the id and name fields.
QToolButton *pickButton(TfrmEditTemplate *dialog, TDBLookupComboBox *lookup, int dictionary,
                        const QString &idField, const QString &nameField)
{
    auto *button = new QToolButton(dialog->pnlControls);
    button->setText(u"..."_s);
    QObject::connect(button, &QToolButton::clicked, dialog, [dialog, dictionary, idField, nameField] {
        DataSet *row = dialog->dsMainEdit->dataSet();
        if (!row || !row->isActive())
            return;
        // A row already in edit or insert is left in that state; only a browsing one has to be
        // switched before the picker can fill it.
        if (row->state() == DataSetState::Browse)
            row->edit();
        const morvane::db::Field &id = row->field(idField);
        PickDictionaryRecord(dictionary, row, idField, nameField, true, false, true,
                             id.isNull() ? 0 : id.asInteger());
    });
    // The list shows the chosen name without a second query.
    QObject::connect(lookup, &QComboBox::activated, dialog, [dialog, lookup, nameField] {
        // QComboBox::activated comes from the user's choice alone, so a combo that is merely
        // following the row does not write the name back. A row outside edit and insert is not
        // touched.
        DataSet *row = dialog->dsMainEdit->dataSet();
        if (row && editing(*row))
            row->field(nameField).setValue(lookup->currentText());
    });
    return button;
}

QHBoxLayout *withButton(QWidget *editor, QToolButton *button)
{
    // The layout has no parent yet; the grid takes it over in addLayout. The stretch gives spare
    // width to the editor, not to the button.
    auto *row = new QHBoxLayout;
    row->addWidget(editor, 1);
    row->addWidget(button);
    return row;
}

} // namespace

void FillBaseCurrency(DataSet &row)
{
    // Existing rows keep an empty currency, and a new row that already has one keeps it.
    if (row.state() != DataSetState::Insert || !row.field(u"Currency_id"_s).isNull() || !dmSales)
        return;
    DataSet &currencies = *dmSales->cdCurrency;
    // Locating moves the cursor of the shared currency list, and the two values are read from that
    // record. With the list closed or no default in it, the row stays without a currency.
    if (currencies.isActive() && currencies.locate(u"isDefault"_s, 1)) {
        row.field(u"Currency_id"_s).setValue(currencies.field(u"id"_s).value());
        row.field(u"CurrencyName"_s).setValue(currencies.field(u"Name"_s).value());
    }
}

TPriceEntryCheck::TPriceEntryCheck(TDBCalcEdit *editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    // textEdited reports typing but not setText, so putting the refused text back into the editor
    // does not pass through edited() again.
    connect(editor, &QLineEdit::textEdited, this, &TPriceEntryCheck::edited);
    connect(editor, &QLineEdit::editingFinished, this, &TPriceEntryCheck::left);
}

void TPriceEntryCheck::Reset()
{
    // Without this, a refused text from an earlier showing of the same dialog would still block
    // OK.
    m_invalidText.clear();
}

void TPriceEntryCheck::edited(const QString &text)
{
    // Judged anew at each keystroke: "abc" is kept as invalid, and typing "12" over it clears the
    // mark. Empty text is accepted, so a price may be left blank.
    m_invalidText = text.trimmed().isEmpty() || isNumber(text) ? QString() : text;
}

void TPriceEntryCheck::left()
{
    if (m_invalidText.isEmpty())
        return;
    // The copy is captured by the timer's lambda, which runs after this method has returned to the
    // event loop. The editor is the timer's context, so the call is dropped if the editor is gone
    // by then.
    const QString text = m_invalidText;
    MessageDlgEx(morvane::i18n::msgFormat(u"msgInvalidNumber"_s, text), mtWarning, {mbOK}, 0, mbOK);
    // Leaving the editor shows the stored value again; the user sees what he typed instead.
    QTimer::singleShot(0, m_editor, [editor = m_editor, text] { editor->setText(text); });
}

bool TPriceEntryCheck::Accept()
{
    if (m_invalidText.isEmpty())
        return true;
    MessageDlgEx(morvane::i18n::msgFormat(u"msgInvalidNumber"_s, m_invalidText), mtWarning, {mbOK}, 0, mbOK);
    // The editor may be showing the stored value by now. The invalid mark is not cleared here, so
    // a second OK is refused as well until the user types something acceptable.
    m_editor->setText(m_invalidText);
    m_editor->setFocus(Qt::OtherFocusReason);
    return false;
}

TfrmProductEdit::TfrmProductEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmProductEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtPrice = BoundEditor<TDBCalcEdit>("edtPrice", "Price");
    edtUnit = BoundEditor<TDBLookupComboBox>("edtUnit", "DefaultUnit_id");
    edtCurrency = BoundEditor<TDBLookupComboBox>("edtCurrency", "Currency_id");
    edtStoreUnits = BoundEditor<TDBSpinEdit>("edtStoreUnits", "StoreUnits");
    edtStoreUnits->setMinimum(0);
    if (dmSales) {
        edtUnit->SetListSource(dmSales->cdUnit, u"id"_s, u"Name"_s);
        edtCurrency->SetListSource(dmSales->cdCurrency, u"id"_s, u"Name"_s);
    }
    btnUnit = pickButton(this, edtUnit, kUnits, u"DefaultUnit_id"_s, u"UnitName"_s);
    btnCurrency = pickButton(this, edtCurrency, kCurrencies, u"Currency_id"_s, u"CurrencyName"_s);
    PriceCheck = new TPriceEntryCheck(edtPrice, this);
    // Label i stands in grid row i and takes key i in Retranslate, so the editors below must keep
    // the same order.
    for (int row = 0; row < 6; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        grid->addWidget(m_labels[row], row, 0);
    }
    grid->addWidget(edtCode, 0, 1);
    grid->addWidget(edtName, 1, 1);
    grid->addWidget(edtPrice, 2, 1);
    grid->addLayout(withButton(edtUnit, btnUnit), 3, 1);
    grid->addLayout(withButton(edtCurrency, btnCurrency), 4, 1);
    grid->addWidget(edtStoreUnits, 5, 1);
    Retranslate();
}

void TfrmProductEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels are made in order, so once the last exists all six do; an earlier call stops
    // here.
    if (!m_labels[5])
        return;
    const char *keys[] = {"eCode:", "eName:", "ePrice:", "eUnit:", "eCurrency:", "eCountInWarehouse:"};
    for (int i = 0; i < 6; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
}

void TfrmProductEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    PriceCheck->Reset();
    if (DataSet *row = dsMainEdit->dataSet())
        FillBaseCurrency(*row);
}

void TfrmProductEdit::btnOKClick()
{
    // On refusal the template's handler is not reached.
    if (!PriceCheck->Accept())
        return;
    TfrmEditTemplate::btnOKClick();
}

TfrmProductPriceEdit::TfrmProductPriceEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmProductPriceEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtPriceType = BoundEditor<TDBLookupComboBox>("edtPriceType", "PriceType_id");
    chUseByDefault = BoundEditor<TDBCheckBox>("chUseByDefault", "isDefault");
    edtCurrency = BoundEditor<TDBLookupComboBox>("edtCurrency", "Currency_id");
    edtPrice = BoundEditor<TDBCalcEdit>("edtPrice", "Price");
    edtCoefficient = BoundEditor<TDBCalcEdit>("edtCoefficient", "Coeficient");
    if (dmSales) {
        // Lists that are already open are used as they are, without another query.
        for (DataSet *list : {dmSales->cdCurrency, dmSales->cdPriceType})
            if (!list->isActive())
                dmSales->Open(*list);
        edtPriceType->SetListSource(dmSales->cdPriceType, u"id"_s, u"Name"_s);
        edtCurrency->SetListSource(dmSales->cdCurrency, u"id"_s, u"Name"_s);
    }
    btnPriceType = pickButton(this, edtPriceType, kPriceTypes, u"PriceType_id"_s, u"PriceTypeName"_s);
    btnCurrency = pickButton(this, edtCurrency, kCurrencies, u"Currency_id"_s, u"CurrencyName"_s);
    PriceCheck = new TPriceEntryCheck(edtPrice, this);
    for (int row = 0; row < 4; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        // Grid row 1 belongs to the check box, which carries its own caption. Label 0 goes to row
        // 0, and labels 1 to 3 go to rows 2 to 4.
        grid->addWidget(m_labels[row], row < 1 ? 0 : row + 1, 0);
    }
    grid->addLayout(withButton(edtPriceType, btnPriceType), 0, 1);
    grid->addWidget(chUseByDefault, 1, 1);
    grid->addLayout(withButton(edtCurrency, btnCurrency), 2, 1);
    grid->addWidget(edtPrice, 3, 1);
    grid->addWidget(edtCoefficient, 4, 1);
    Retranslate();
}

void TfrmProductPriceEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (!m_labels[3])
        return;
    const char *keys[] = {"ePriceType:", "eCurrency:", "ePrice:", "eCoefficient:"};
    for (int i = 0; i < 4; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
    chUseByDefault->setText(msg(u"eUseByDefault"_s));
}

void TfrmProductPriceEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The check is cleared before the user can type, and the currency is filled after the template
    // has prepared the row.
    PriceCheck->Reset();
    if (DataSet *row = dsMainEdit->dataSet())
        FillBaseCurrency(*row);
}

void TfrmProductPriceEdit::btnOKClick()
{
    if (!PriceCheck->Accept())
        return;
    TfrmEditTemplate::btnOKClick();
}

TfrmProductGroupEdit::TfrmProductGroupEdit(QWidget *parent) : TfrmSysInfoGroupEdit(parent)
{
    setObjectName(u"frmProductGroupEdit"_s);
}
