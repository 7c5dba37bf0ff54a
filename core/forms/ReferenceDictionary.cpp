/*
 * Turns descriptors into dictionary windows and edit dialogs, so a simple dictionary needs data
 * instead of classes of its own. Registration keeps each descriptor in one table for the whole
 * process and hands out factories that refer to the kept copy. The window shows the descriptor's
 * list with the chosen columns, and the dialog makes one editor for each entry and binds it to the
 * same list. Lookups reach other dictionaries' lists through their numbers, so those must be
 * registered before a dialog is shown. Optional hooks run after the common steps, except the one
 * for OK, which runs before them.
 */
#include "ReferenceDictionary.h"

#include "Colors.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeView>

#include <map>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// Being local to the function, the table exists from its first use, whatever the order of static
// initialisation. Map entries do not move when others are added, so references and pointers to a
// descriptor stay valid.
std::map<int, TReferenceDescriptor> &descriptors()
{
    static std::map<int, TReferenceDescriptor> table;
    return table;
}

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// Null counts as not editing, so callers can pass the data set on untested and use it once this
// returns true.
bool editing(const DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Windows colour integers are blue-green-red.
int bgrOf(const QColor &c)
{
    // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. Alpha is dropped.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// A click on the colour sample opens the colour dialog.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject *parent, std::function<void()> then) : QObject(parent), m_then(std::move(then)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The release of any mouse button counts. Returning false lets the event go on to the
        // watched widget.
        if (event->type() == QEvent::MouseButtonRelease)
            m_then();
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

TdictReference::TdictReference(const TReferenceDescriptor &descriptor, QWidget *parent)
    : TdictTemplate(latin(descriptor.window), parent), m_descriptor(descriptor)
{
    // The list is set on dsMain only after construction, by the registered prepare step, so the
    // columns are arranged when this signal arrives.
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, &TdictReference::hideColumns);
    if (m_descriptor.colourDefault || m_descriptor.nullColour) {
        // The tag lets the style hook find the colour column without knowing its position.
        grdData->setColumnTag(u"Color"_s, 1);
        const std::optional<int> nullColour = m_descriptor.nullColour;
        grdData->setCellStyleHook(
            [nullColour](const morvane::grid::CellDrawInfo &info, morvane::grid::CellStyle &style) {
                // The stripe comes first, so the colour below replaces it in the colour column
                // while the other cells keep it.
                GetGridStripeColor(info, style);
                const morvane::grid::GridControl *grid = info.grid;
                if (info.groupRow || grid->fieldOfColumnTag(1).isEmpty() ||
                    grid->fieldNameOfColumn(info.node.column())
                            .compare(grid->fieldOfColumnTag(1), Qt::CaseInsensitive) != 0)
                    return;
                const DataSet *ds = grid->dataSet();
                const morvane::db::Field *color = ds ? ds->findField(grid->fieldOfColumnTag(1)) : nullptr;
                // The cell shows the colour alone, not its integer.
                style.text.clear();
                // Reads the painted row directly instead of moving the data set's cursor. A
                // missing field or row yields a null value and is treated like an empty colour:
                // the descriptor's null colour if there is one, otherwise the stripe.
                const QVariant value =
                    color && info.sourceRow >= 0 ? ds->valueAt(info.sourceRow, color->index()) : QVariant();
                if (!value.isNull())
                    style.background = morvane::controls::colorFromBgr(value.toInt());
                else if (nullColour)
                    style.background = morvane::controls::colorFromBgr(*nullColour);
            });
    }
    // The null slot cuts every connection from this signal to the window, so a double click no
    // longer reaches it.
    if (m_descriptor.readOnlyList)
        disconnect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, nullptr);
    // Virtual calls made while the base was being constructed could not reach this override, so
    // the captions are set here. The setup hook follows and finds a complete window.
    TdictReference::Retranslate();
    if (m_descriptor.setupWindow)
        m_descriptor.setupWindow(*this);
}

void TdictReference::Retranslate()
{
    TdictTemplate::Retranslate();
    const QString caption = msg(latin(m_descriptor.caption));
    setWindowTitle(caption);
    lblTitle->setText(caption);
    Label3->setText(m_descriptor.noteKey ? msg(latin(m_descriptor.noteKey)) : QString());
}

// Headers and the required-field warning show the dialog's caption of a field, not its name.
void TdictReference::labelFields(DataSet &ds) const
{
    // Passes over null names, fields the list lacks and fields that already have a label.
    auto label = [&ds](const char *field, const char *key) {
        morvane::db::Field *f = field ? ds.findField(latin(field)) : nullptr;
        if (f && !f->hasDisplayLabel())
            f->setTranslatedLabel(morvane::i18n::translation(latin(key)));
    };
    for (const TReferenceEditor &editor : m_descriptor.editors) {
        label(editor.field, editor.label);
        // The name field holds the text shown for a lookup's id, so it shares the caption of that
        // lookup.
        label(editor.nameField, editor.label);
    }
    // A column's name serves as its caption key only when the translator knows it; otherwise the
    // field's label is left alone.
    for (const char *column : m_descriptor.columns)
        if (morvane::i18n::translator().contains(latin(column)))
            label(column, column);
}

void TdictReference::hideColumns()
{
    const DataSet *ds = dsMain->dataSet();
    // Works once for each window. Until the grid shows this very data set and has an id column it
    // returns without setting the flag, so a later signal can try again.
    if (m_columnsSet || !ds || grdData->dataSet() != ds || grdData->columnOfField(u"id"_s) < 0)
        return;
    // The member's columns in its order, the others hidden; a layout the user saved wins.
    m_columnsSet = true;
    labelFields(*dsMain->dataSet());
    QHeaderView *header = grdData->view()->header();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const QString name = ds->fieldAt(i).fieldName();
        bool shown = false;
        for (const char *column : m_descriptor.columns)
            shown = shown || name.compare(latin(column), Qt::CaseInsensitive) == 0;
        if (grdData->columnOfField(name) >= 0)
            grdData->setColumnVisible(name, shown);
    }
    // moveSection takes visual positions, hence the translation from the logical index. Only
    // columns that are found use up a place: with A, B and C listed and B missing, A goes to 0 and
    // C to 1.
    int place = 0;
    for (const char *column : m_descriptor.columns) {
        const int logical = grdData->columnOfField(latin(column));
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), place++);
    }
    // Has to follow the loops above, which would otherwise undo the saved widths, order and
    // visibility.
    grdData->restoreLayout();
}

void TdictReference::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    // Comes after the template's method, which may have enabled these buttons for the current
    // record. The hook below has the last word.
    if (m_descriptor.readOnlyList)
        for (TWebStyleButton *b : {btnNew, btnEdit, btnCopy, btnDelete})
            b->setEnabled(false);
    if (OnUpdateButtons)
        OnUpdateButtons();
}

TfrmReferenceEdit::TfrmReferenceEdit(const TReferenceDescriptor &descriptor, QWidget *parent)
    : TfrmEditTemplate(parent), m_descriptor(descriptor)
{
    setObjectName(latin(descriptor.dialog));
    if (m_descriptor.list)
        dsMainEdit->setDataSet(m_descriptor.list());
    // A function member, so the colour can come from another source than the standard dialog.
    // Cancelling yields an invalid colour, passed on as no value.
    ChooseColor = [this](const QColor &current) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, this);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    m_form = new QFormLayout(pnlControls);
    for (const TReferenceEditor &editor : m_descriptor.editors) {
        // widget is the editor itself, which Editor() returns later. row is the container that
        // goes into the form when the editor has a button beside it, and stays null otherwise.
        QWidget *widget = nullptr;
        QWidget *row = nullptr;
        auto bind = [&](auto *e) {
            e->SetDataSource(dsMainEdit);
            e->SetDataField(latin(editor.field));
            widget = e;
        };
        switch (editor.kind) {
        case TReferenceEditorKind::Text:
            bind(new TDBTextEdit(pnlControls));
            break;
        case TReferenceEditorKind::Memo:
            bind(new TDBMemo(pnlControls));
            break;
        case TReferenceEditorKind::Number:
            bind(new TDBSpinEdit(pnlControls));
            break;
        case TReferenceEditorKind::Check: {
            auto *check = morvane::i18n::translatedText(new TDBCheckBox(pnlControls), latin(editor.label));
            bind(check);
            break;
        }
        case TReferenceEditorKind::Lookup: {
            auto *combo = new TDBLookupComboBox(pnlControls);
            bind(combo);
            row = new QWidget(pnlControls);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *dots = new QToolButton(row);
            dots->setText(u"..."_s);
            dots->setObjectName(u"btn"_s + latin(editor.field));
            line->addWidget(combo, 1);
            line->addWidget(dots);
            // Both lambdas hold their own copy of the entry, since they run long after this loop
            // has ended.
            connect(dots, &QToolButton::clicked, this, [this, editor] { pick(editor); });
            connect(combo, &QComboBox::activated, this, [this, editor] { lookupChanged(editor); });
            break;
        }
        // This editor is not bound to a field: PaintColour reads Color from the row and
        // ChooseColour writes it.
        case TReferenceEditorKind::Colour: {
            row = new QWidget(pnlControls);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            shpColor = new QFrame(row);
            shpColor->setObjectName(u"shpColor"_s);
            shpColor->setFrameShape(QFrame::Box);
            // Without the automatic fill the frame would not paint the palette's Window colour,
            // which PaintColour sets.
            shpColor->setAutoFillBackground(true);
            shpColor->setMinimumSize(40, 20);
            shpColor->installEventFilter(new ClickFilter(shpColor, [this] { ChooseColour(); }));
            btnColor = new QToolButton(row);
            btnColor->setObjectName(u"btnColor"_s);
            btnColor->setText(u"..."_s);
            line->addWidget(shpColor);
            line->addWidget(btnColor);
            line->addStretch(1);
            connect(btnColor, &QToolButton::clicked, this, &TfrmReferenceEdit::ChooseColour);
            widget = shpColor;
            break;
        }
        }
        // An explicit name wins. A widget that already has one, such as the colour sample, keeps
        // it, and the rest are named after the field: Code becomes edtCode.
        if (editor.objectName)
            widget->setObjectName(latin(editor.objectName));
        else if (widget->objectName().isEmpty())
            widget->setObjectName(u"edt"_s + latin(editor.field));
        m_editors.emplace_back(latin(editor.field), widget);
        // A check box carries its own caption and so gets no label. Other labels are stored with
        // their keys so that Retranslate can set their text.
        if (editor.kind == TReferenceEditorKind::Check) {
            m_form->addRow(widget);
        } else {
            auto *label = new QLabel(pnlControls);
            m_labels.emplace_back(editor.label, label);
            m_form->addRow(label, row ? row : widget);
        }
    }
    TfrmReferenceEdit::Retranslate();
    if (m_descriptor.setupDialog)
        m_descriptor.setupDialog(*this);
}

void TfrmReferenceEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (m_descriptor.dialogCaption)
        setWindowTitle(msg(latin(m_descriptor.dialogCaption)));
    for (auto &[key, label] : m_labels)
        label->setText(msg(latin(key)));
}

QWidget *TfrmReferenceEdit::Editor(const QString &field) const
{
    // Case is ignored, and the first editor of the field wins. An unknown field gives null, which
    // the callers' qobject_cast passes through.
    for (const auto &[name, widget] : m_editors)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return widget;
    return nullptr;
}

void TfrmReferenceEdit::FormShow()
{
    // The lookups list other members: open them when they are closed.
    for (const TReferenceEditor &editor : m_descriptor.editors)
        if (editor.kind == TReferenceEditorKind::Lookup) {
            // With no list registered under the number, the combo keeps the source it had.
            if (DataSet *list = OpenReferenceList(editor.pickNumber))
                if (auto *combo = qobject_cast<TDBLookupComboBox *>(Editor(latin(editor.field))))
                    combo->SetListSource(list, u"id"_s, u"Name"_s);
        }
    TfrmEditTemplate::FormShow();
    DataSet *ds = dsMainEdit->dataSet();
    // Applies to any row in edit or insert, so an existing record without a colour gets the
    // default too. It comes before the painting below so that the sample shows it.
    if (m_descriptor.colourDefault && ds && editing(ds)) {
        morvane::db::Field &color = ds->field(u"Color"_s);
        if (color.isNull())
            color.setValue(*m_descriptor.colourDefault);
    }
    if (shpColor)
        PaintColour();
    if (OnShow)
        OnShow();
}

void TfrmReferenceEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    if (OnClose)
        OnClose();
}

void TfrmReferenceEdit::btnOKClick()
{
    // Runs first, so the hook can still change the row before the template handles OK. No result
    // is looked at, so it cannot refuse by returning.
    if (OnOk)
        OnOk();
    TfrmEditTemplate::btnOKClick();
}

void TfrmReferenceEdit::PaintColour()
{
    const DataSet *ds = dsMainEdit->dataSet();
    const morvane::db::Field *color = ds && ds->isActive() ? ds->findField(u"Color"_s) : nullptr;
    QPalette palette = shpColor->palette();
    // A closed list, a missing field or an empty colour shows the palette's Base colour.
    palette.setColor(QPalette::Window, color && !color->isNull()
                                           ? morvane::controls::colorFromBgr(color->asInteger())
                                           : palette.color(QPalette::Base));
    shpColor->setPalette(palette);
}

void TfrmReferenceEdit::ChooseColour()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!editing(ds))
        return;
    // The dialog opens on the colour the sample shows, which is the Base colour for a row without
    // one. Cancelling leaves the row as it was.
    const std::optional<QColor> chosen = ChooseColor(shpColor->palette().color(QPalette::Window));
    if (!chosen)
        return;
    ds->field(u"Color"_s).setValue(bgrOf(*chosen));
    PaintColour();
}

void TfrmReferenceEdit::pick(const TReferenceEditor &editor)
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds)
        return;
    const int id =
        PickDictionaryRecord(editor.pickNumber, ds, latin(editor.field),
                             editor.nameField ? latin(editor.nameField) : QString(), true, false, true, 0);
    // The hook hears only of a real choice; an id of zero or less means nothing was picked.
    if (id > 0 && OnLookupChanged)
        OnLookupChanged(latin(editor.field));
}

void TfrmReferenceEdit::lookupChanged(const TReferenceEditor &editor)
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!editing(ds))
        return;
    if (editor.nameField) {
        auto *combo = qobject_cast<TDBLookupComboBox *>(Editor(latin(editor.field)));
        // An emptied lookup clears the name as well, so no name is left beside an empty id.
        ds->field(latin(editor.nameField))
            .setValue(combo && !combo->KeyValue().isNull() ? combo->currentText() : QVariant());
    }
    if (OnLookupChanged)
        OnLookupChanged(latin(editor.field));
}

TReferenceDescriptor ReferenceMember(int number, const char *window, const char *caption, const char *noteKey,
                                     std::vector<const char *> columns, const char *dialog,
                                     std::vector<TReferenceEditor> editors, const char *promptStem,
                                     std::function<DataSet *()> list, std::function<void(DataSet &)> open,
                                     bool reopen)
{
    // Fills the members common to most dictionaries. Those not set here, such as the default
    // colour or the read-only mark, keep their initial values, and the caller can set them before
    // registering.
    TReferenceDescriptor d;
    d.number = number;
    d.window = window;
    d.caption = caption;
    d.noteKey = noteKey;
    d.columns = std::move(columns);
    d.dialog = dialog;
    d.editors = std::move(editors);
    d.promptStem = promptStem;
    d.list = std::move(list);
    d.open = std::move(open);
    d.reopen = reopen;
    return d;
}

void RegisterReferenceDictionary(TReferenceDescriptor descriptor)
{
    // Read before the descriptor is moved into the table. Registering a number again replaces the
    // kept descriptor in place.
    const int number = descriptor.number;
    const TReferenceDescriptor &kept = descriptors()[number] = std::move(descriptor);
    TDictionaryRegistration registration;
    // The lambdas refer to the table's entry, which lives as long as the process, and not to the
    // parameter.
    registration.createWindow = [&kept](QWidget *owner) -> TdictTemplate * {
        return new TdictReference(kept, owner);
    };
    registration.list = kept.list;
    if (kept.dialog)
        registration.createEditDialog = [&kept](QWidget *owner) -> TfrmEditTemplate * {
            // A dictionary's own dialog factory takes precedence over the generic dialog.
            return kept.makeDialog ? kept.makeDialog(kept, owner) : new TfrmReferenceEdit(kept, owner);
        };
    if (kept.promptStem)
        registration.promptStem = latin(kept.promptStem);
    if (kept.deletePrompt)
        registration.deletePromptKey = latin(kept.deletePrompt);
    registration.prepare = [&kept](TdictTemplate &window) {
        DataSet *list = kept.list();
        // reopen runs the query for every window; otherwise a list that is already open is shown
        // as it stands.
        if (kept.open && (kept.reopen || !list->isActive()))
            kept.open(*list);
        window.dsMain->setDataSet(list);
        // Called once dsMain has its list. The cast holds because createWindow above makes a
        // TdictReference.
        if (kept.prepare)
            kept.prepare(static_cast<TdictReference &>(window));
    };
    RegisterDictionary(number, std::move(registration));
}

const TReferenceDescriptor *FindReferenceDescriptor(int number)
{
    // find is used because the index operator would add an empty descriptor for an unknown number.
    auto it = descriptors().find(number);
    return it == descriptors().end() ? nullptr : &it->second;
}

DataSet *OpenReferenceList(int number)
{
    const TReferenceDescriptor *descriptor = FindReferenceDescriptor(number);
    if (!descriptor || !descriptor->list)
        return nullptr;
    DataSet *list = descriptor->list();
    // An open list is returned without a new query, even when its descriptor asks for reopen.
    // Without an open function a closed list is returned closed.
    if (!list->isActive() && descriptor->open)
        descriptor->open(*list);
    return list;
}
