/*
 * Builds the edit dialog of one property, keeps its two dictionary pickers in step with the chosen
 * value type and checks the choice on OK. The editors are bound to fields of the dialog's dataset,
 * so a user's input reaches the record through them and the OK handler reads the fields rather
 * than the widgets. Value types 5 and 6 are the ones that need a dictionary: UpdateControls
 * enables the matching picker, and btnOKClick refuses a missing reference and clears the other one
 * before handing over to the base. Captions and choice lists are filled in Retranslate, so they
 * can be refilled in another language.
 */
#include "AddInfoTypeEdit.h"

#include "AddInfoDataModule.h"
#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "ServiceDictionaryRoutines.h"
#include "SystemDictionary.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The number under which registerUserDictionaries registers the list of user dictionaries. The two
// must stay equal, or the "..." button opens a different list.
constexpr int kUserDictionaries = 47;

// Falls back to the raw field name when the field has no display label, so a warning always names
// the field it is about.
QString fieldLabel(const DataSet &ds, const QString &name)
{
    const morvane::db::Field &f = ds.field(name);
    return f.displayLabel().isEmpty() ? f.fieldName() : f.displayLabel();
}

} // namespace

// The numbers are the stored DataType values and must not be renumbered. The captions are
// translated at the time of the call, so a language change needs a fresh list.
std::vector<std::pair<QVariant, QString>> AddInfoSectionChoices()
{
    return {{1, msg(u"Companies"_s)}, {2, msg(u"Contacts"_s)}, {3, msg(u"Opportunities"_s)},
            {4, msg(u"Tasks"_s)},     {5, msg(u"Products"_s)}, {6, msg(u"Invoices"_s)},
            {7, msg(u"Campaigns"_s)}};
}

std::vector<std::pair<QVariant, QString>> AddInfoValueTypeChoices()
{
    return {{1, msg(u"String"_s)}, {2, msg(u"Integer number"_s)}, {3, msg(u"Float number"_s)},
            {4, msg(u"Date"_s)},   {5, msg(u"Lookup"_s)},         {6, msg(u"System lookup"_s)}};
}

std::vector<std::pair<QVariant, QString>> SystemLookupChoices()
{
    std::vector<std::pair<QVariant, QString>> choices;
    if (!LookupListBuilt())
        return choices;
    // Entries are numbered from 1 up to and including SystemDictionaryCount. What gets stored is
    // the entry's own number, not its position in the loop.
    for (int index = 1; index <= SystemDictionaryCount; ++index) {
        const TSystemDictionaryDescription &entry = SystemDictionary(index);
        choices.emplace_back(entry.number, msg(entry.captionKey));
    }
    return choices;
}

TfrmAddInfoTypeEdit::TfrmAddInfoTypeEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmAddInfoTypeEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtSection = BoundEditor<TDBImageComboBox>("edtSection", "DataType");
    edtDataType = BoundEditor<TDBImageComboBox>("edtDataType", "FieldDataType");
    edtUserDict = BoundEditor<TDBLookupComboBox>("edtUserDict", "CustomDictionary_id");
    if (dmAddInfo)
        edtUserDict->SetListSource(dmAddInfo->cdCustomDictionary, u"id"_s, u"Name"_s);
    btnUserDict = new QToolButton(pnlControls);
    btnUserDict->setObjectName(u"btnUserDict"_s);
    btnUserDict->setText(u"..."_s);
    edtColumn = BoundEditor<TDBSpinEdit>("edtColumn", "XPos");
    edtColumn->setRange(1, 2);
    edtRow = BoundEditor<TDBSpinEdit>("edtRow", "YPos");
    edtRow->setRange(0, 1000);
    chUseForAllTypes = BoundEditor<TDBCheckBox>("chUseForAllTypes", "IsDefault");
    edtSystemLookup = BoundEditor<TDBImageComboBox>("edtSystemLookup", "SystemDictionary");

    // These four editors take grid rows 0 to 3 with m_labels[0] to m_labels[3]. The two dictionary
    // rows have labels of their own, so m_labels[4] and m_labels[5] continue at rows 6 and 7.
    QWidget *rows[] = {edtCode, edtName, edtSection, edtDataType};
    for (int row = 0; row < 4; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        m_labels[row]->setBuddy(rows[row]);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(rows[row], row, 1);
    }
    lblUserDict = new QLabel(pnlControls);
    lblUserDict->setBuddy(edtUserDict);
    auto *userDict = new QHBoxLayout;
    userDict->addWidget(edtUserDict, 1);
    userDict->addWidget(btnUserDict);
    grid->addWidget(lblUserDict, 4, 0);
    grid->addLayout(userDict, 4, 1);
    lblSystemLookup = new QLabel(pnlControls);
    lblSystemLookup->setBuddy(edtSystemLookup);
    grid->addWidget(lblSystemLookup, 5, 0);
    grid->addWidget(edtSystemLookup, 5, 1);
    m_labels[4] = new QLabel(pnlControls);
    m_labels[5] = new QLabel(pnlControls);
    grid->addWidget(m_labels[4], 6, 0);
    grid->addWidget(edtColumn, 6, 1);
    grid->addWidget(m_labels[5], 7, 0);
    grid->addWidget(edtRow, 7, 1);
    grid->addWidget(chUseForAllTypes, 8, 1);

    // QComboBox emits activated for a user's choice only, not when a record sets the value.
    // FormShow therefore calls UpdateControls itself.
    for (TDBImageComboBox *editor : {edtDataType, edtSection, edtSystemLookup})
        connect(editor, &QComboBox::activated, this, &TfrmAddInfoTypeEdit::UpdateControls);
    connect(btnUserDict, &QToolButton::clicked, this, &TfrmAddInfoTypeEdit::pickUserDictionary);
    // The list shows the dictionary's name without a second query.
    connect(edtUserDict, &QComboBox::activated, this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        // The name is written only while the record is being edited or inserted; in any other
        // state the choice leaves the field alone.
        if (ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert))
            ds->field(u"DictionaryName"_s).setValue(edtUserDict->currentText());
    });
    Retranslate();
}

void TfrmAddInfoTypeEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels are created after this editor, so while it is null there is nothing here to
    // translate.
    if (!edtSystemLookup)
        return;
    // The order must match m_labels: the first four belong to grid rows 0 to 3, the last two to
    // column and row.
    const char *keys[] = {
        "eCode:", "ePropertyName:", "eAppPage/Dictionary:", "eDataType:", "eColumn:", "eRow:"};
    for (int i = 0; i < 6; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
    lblUserDict->setText(msg(u"eUserDict:"_s));
    lblSystemLookup->setText(msg(u"eSystemLookup"_s));
    chUseForAllTypes->setText(msg(u"UseForAllTypes"_s));
    edtSection->SetChoices(AddInfoSectionChoices());
    edtDataType->SetChoices(AddInfoValueTypeChoices());
    edtSystemLookup->SetChoices(SystemLookupChoices());
}

void TfrmAddInfoTypeEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The choices stay empty if the lookup list was not yet built when the dialog was constructed,
    // so each showing tries again until they are filled.
    if (edtSystemLookup->count() == 0)
        edtSystemLookup->SetChoices(SystemLookupChoices());
    UpdateControls();
}

void TfrmAddInfoTypeEdit::UpdateControls()
{
    // A null type becomes 0, which matches neither 5 nor 6, so both pickers are disabled.
    const int type = edtDataType->Value().isNull() ? 0 : edtDataType->Value().toInt();
    const bool writable = btnOK->isEnabled();
    // The label follows the type alone, while the editors also need an enabled OK button. With
    // type 5 and OK disabled, the label stays enabled and the combo box and its button do not.
    for (QWidget *w : std::initializer_list<QWidget *>{edtUserDict, btnUserDict, lblUserDict})
        w->setEnabled(type == 5 && (writable || w == lblUserDict));
    for (QWidget *w : std::initializer_list<QWidget *>{edtSystemLookup, lblSystemLookup})
        w->setEnabled(type == 6 && (writable || w == lblSystemLookup));
}

void TfrmAddInfoTypeEdit::pickUserDictionary()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds)
        return;
    // The picker is given this dataset to write the chosen id and name into, so a record that is
    // only being browsed is put into edit state first.
    if (ds->state() == DataSetState::Browse)
        ds->edit();
    // The last argument is the id currently stored, with 0 standing for none.
    PickDictionaryRecord(
        kUserDictionaries, ds, u"CustomDictionary_id"_s, u"DictionaryName"_s, true, false, true,
        ds->field(u"CustomDictionary_id"_s).isNull() ? 0 : ds->field(u"CustomDictionary_id"_s).asInteger());
}

void TfrmAddInfoTypeEdit::btnOKClick()
{
    // Moving the focus to OK takes it away from the editor being typed in, so that editor's
    // focus-out handling runs before the fields are read below.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds || !ds->isActive()) {
        TfrmEditTemplate::btnOKClick();
        return;
    }
    const morvane::db::Field &type = ds->field(u"FieldDataType"_s);
    const int valueType = type.isNull() ? 0 : type.asInteger();
    // A property switched from type 6 to type 5 loses its SystemDictionary value here and must
    // have a user dictionary. If it has none, the return comes before the base's OK handling.
    if (valueType == 5) {
        ds->field(u"SystemDictionary"_s).setValue(QVariant());
        if (ds->field(u"CustomDictionary_id"_s).isNull()) {
            MessageDlgEx(morvane::i18n::msgFormat(u"msgNeedToSetDataForField"_s,
                                                  fieldLabel(*ds, u"CustomDictionary_id"_s)),
                         mtWarning, {mbOK}, 0, mbOK);
            return;
        }
    } else if (valueType == 6) {
        if (ds->field(u"SystemDictionary"_s).isNull()) {
            MessageDlgEx(morvane::i18n::msgFormat(u"msgNeedToSetDataForField"_s,
                                                  fieldLabel(*ds, u"SystemDictionary"_s)),
                         mtWarning, {mbOK}, 0, mbOK);
            return;
        }
        // The id and the name shown for it are cleared together, so no dictionary name is left
        // behind without its id.
        ds->field(u"CustomDictionary_id"_s).setValue(QVariant());
        ds->field(u"DictionaryName"_s).setValue(QVariant());
    }
    TfrmEditTemplate::btnOKClick();
}
