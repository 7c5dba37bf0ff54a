/*
 * Runs a window over one reference list: a title row with tools, a grid and a row of buttons. A
 * dataset given to dsMain reaches dataSetAssigned, which opens it, binds the grid and restores the
 * stored layout once. Later changes of state or rows come back through UpdateButtons, which works
 * out from the read-only flag, the dataset state and the row count what the user may do. Double
 * clicks and the editing keys go through the buttons, so they obey the same decision. The layout
 * is stored again when the window ends through done().
 */
#include "DictionaryTemplate.h"

#include "AddInfoDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EditTemplate.h"
#include "Error.h"
#include "GridOptionsForm.h"
#include "InnerFrameTemplate.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

Q_LOGGING_CATEGORY(lcDictionary, "morvane.dictionary")

// Whether users who are not administrators may change dictionaries; 1 (yes) when unset.
bool usersMayChangeDictionaries()
{
    if (!dmAddInfo)
        return true;
    try {
        // Any number other than 1, such as 0 or 2, means no; the last argument is the value used
        // when nothing is stored.
        return ReadSysInfoInt(&dmAddInfo->OpenSysInfo(u"UserCanChangeDictionary"_s),
                              u"UserCanChangeDictionary"_s, 1) == 1;
    } catch (const std::exception &e) {
        // Unknown is not permission: the dictionary opens read-only.
        qCWarning(lcDictionary) << "the dictionary setting cannot be read:" << e.what();
        return false;
    }
}

QToolButton *imageButton(QWidget *parent, QStyle::StandardPixmap icon, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    return button;
}

TWebStyleButton *webButton(QWidget *parent, const char *name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

TdictTemplate::TdictTemplate(const QString &name, QWidget *parent) : QDialog(parent)
{
    // The lambda makes a virtual call, so on a change of language the override of the derived
    // window runs, not just the base captions.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    setObjectName(name);
    setMinimumSize(625, 224);
    dsMain = new morvane::db::DataSource(this);

    pnlMain = new QWidget(this);
    pnlMain->setMinimumWidth(408);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlMain);
    auto *main = new QVBoxLayout(pnlMain);

    pnlTitle = new QWidget(pnlMain);
    auto *title = new QHBoxLayout(pnlTitle);
    title->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    lblTitle = new QLabel(pnlTitle);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    Label3 = new QLabel(pnlTitle);
    Label3->setWordWrap(true);
    texts->addWidget(lblTitle);
    texts->addWidget(Label3);
    title->addLayout(texts, 1);
    btnPrint = imageButton(pnlTitle, QStyle::SP_FileDialogDetailedView, "btnPrint");
    btnChooseSalesColumn = imageButton(pnlTitle, QStyle::SP_FileDialogListView, "btnChooseSalesColumn");
    btnCustomizeSalesGrid = imageButton(pnlTitle, QStyle::SP_FileDialogContentsView, "btnCustomizeSalesGrid");
    btnRefresh = imageButton(pnlTitle, QStyle::SP_BrowserReload, "btnRefresh");
    for (QToolButton *b : {btnPrint, btnChooseSalesColumn, btnCustomizeSalesGrid, btnRefresh})
        title->addWidget(b);
    main->addWidget(pnlTitle);

    grdData = new morvane::grid::DataGrid(pnlMain);
    grdData->setObjectName(u"grdData"_s);
    grdData->setKeyField(u"id"_s);
    grdData->setGroupPanelVisible(true);
    grdData->setAutoSearch(true);
    // The component name is part of the path, so two windows given the same name would overwrite
    // each other's grid layout.
    grdData->setRegistryPath(u"\\Software\\Morvane\\CRM\\"_s + name);
    grdData->setCellStyleHook(GetGridStripeColor);
    // Key presses go to the grid's view, which holds the focus, so the shortcuts have to be caught
    // there before the view handles them itself.
    grdData->view()->installEventFilter(this);
    main->addWidget(grdData, 1);

    pnlButtons = new QWidget(pnlMain);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnNew = webButton(pnlButtons, "btnNew");
    btnEdit = webButton(pnlButtons, "btnEdit");
    btnCopy = webButton(pnlButtons, "btnCopy");
    btnDelete = webButton(pnlButtons, "btnDelete");
    btnOK = webButton(pnlButtons, "btnOK");
    btnCancel = webButton(pnlButtons, "btnCancel");
    for (TWebStyleButton *b : {btnNew, btnEdit, btnCopy, btnDelete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    btnOK->setDefault(true);
    main->addWidget(pnlButtons);

    connect(btnNew, &QAbstractButton::clicked, this, [this] { AddRecord(); });
    connect(btnEdit, &QAbstractButton::clicked, this, [this] { EditRecord(); });
    connect(btnCopy, &QAbstractButton::clicked, this, [this] { CopyRecord(); });
    connect(btnDelete, &QAbstractButton::clicked, this, [this] { DeleteRecord(); });
    connect(btnRefresh, &QAbstractButton::clicked, this, [this] { RefreshKeepPosition(); });
    connect(btnPrint, &QAbstractButton::clicked, this, &TdictTemplate::PrintGrid);
    connect(btnChooseSalesColumn, &QAbstractButton::clicked, this,
            [this] { grdData->showColumnCustomization([this] { return lblTitle->text().trimmed(); }); });
    connect(btnCustomizeSalesGrid, &QAbstractButton::clicked, this, [this] {
        GridOptionsDialog(window())->SaveDialog.FileName = lblTitle->text().trimmed();
        ShowGridOptions(grdData);
    });
    connect(btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Going through btnEdit makes a double click obey the button's state: in a read-only or empty
    // list nothing happens. Derived windows that want another action must disconnect this handler
    // first.
    connect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            btnEdit->click();
    });
    // Connected before any dataset can be assigned, since dataSetAssigned is what binds the grid.
    // A derived constructor may therefore set the dataset as soon as this one has returned.
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, &TdictTemplate::dataSetAssigned);
    connect(dsMain, &morvane::db::DataSource::stateChanged, this, &TdictTemplate::UpdateButtons);
    connect(dsMain, &morvane::db::DataSource::rowInserted, this, &TdictTemplate::UpdateButtons);
    connect(dsMain, &morvane::db::DataSource::rowRemoved, this, &TdictTemplate::UpdateButtons);

    // Inside this constructor the call reaches the base version even for a derived window, so
    // derived constructors call Retranslate again once their own controls exist.
    Retranslate();
    // FormCreate: the picker replaces the prompts afterwards.
    AddPrompt = msg(u"Add..."_s);
    EditPrompt = msg(u"Edit..."_s);
    CopyPrompt = msg(u"Copy..."_s);
    DeletePrompt = msg(u"Are you sure you want to delete record?"_s);
    // Administrators skip the setting altogether. The result is kept for the life of the window,
    // so a later change of the setting shows in the next window opened.
    m_readOnly = !CurrentUserIsAdmin && !usersMayChangeDictionaries();
    UpdateButtons();
}

// Leaves the four prompts alone, so a change of language does not overwrite those a picker has put
// in.
void TdictTemplate::Retranslate()
{
    btnPrint->setToolTip(msg(u"Print"_s));
    btnChooseSalesColumn->setToolTip(msg(u"Column customizing"_s));
    btnCustomizeSalesGrid->setToolTip(msg(u"Display params and export"_s));
    btnRefresh->setToolTip(msg(u"Refresh"_s));
    btnNew->setText(msg(u"Add..."_s));
    btnDelete->setText(msg(u"Delete..."_s));
    btnOK->setText(msg(u"OK"_s));
    btnCancel->setText(msg(u"Cancel"_s));
    btnEdit->setText(msg(u"Edit..."_s));
    btnCopy->setText(msg(u"Copy..."_s));
}

// Runs whenever dsMain reports its dataset, be it a new one, none, or the same one opened or
// closed. The grid is rebound only when the dataset differs from the one it shows.
void TdictTemplate::dataSetAssigned()
{
    DataSet *ds = dsMain->dataSet();
    if (ds == grdData->dataSet()) {
        // Opened, closed or reloaded: only the buttons follow.
        UpdateButtons();
        return;
    }
    if (ds && !ds->isActive()) {
        // Opening tells the data source again, which binds the grid.
        ds->open();
        // The nested call made during open() has then bound the grid, restored the layout and set
        // the title; going on would do it all a second time.
        if (ds == grdData->dataSet())
            return;
    }
    grdData->setDataSet(ds);
    // The layout needs the columns, which come with the first dataset.
    if (ds && !m_layoutRestored) {
        grdData->restoreLayout();
        m_layoutRestored = true;
    }
    grdData->setPrintTitle(lblTitle->text().trimmed());
    UpdateButtons();
}

void TdictTemplate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. They must not move the focus or select a row again.
    if (!event->spontaneous())
        FormShow();
}

void TdictTemplate::FormShow()
{
    grdData->view()->setFocus();
    const QModelIndex focused = grdData->focusedNode();
    // Selects the focused row as well, so that the row the user starts on is also the selected
    // one.
    if (focused.isValid())
        grdData->view()->selectionModel()->select(focused,
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    UpdateButtons();
}

// Both accept and reject end here, so the layout is stored whichever way the dialog is ended.
// FormClose runs first, while the window is still shown.
void TdictTemplate::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TdictTemplate::FormClose()
{
    grdData->storeLayout();
}

void TdictTemplate::UpdateButtons()
{
    const DataSet *ds = grdData->dataSet();
    btnRefresh->setEnabled(ds != nullptr);
    // Adding needs an open dataset in browse state, so the four record buttons go grey while a row
    // is being edited or inserted. Without an edit dialog the grid must have at least one column.
    const bool canAdd =
        !m_readOnly && ds && ds->isActive() && ds->state() == DataSetState::Browse &&
        (EditDialog || (grdData->view()->model() && grdData->view()->model()->columnCount() > 0));
    btnNew->setEnabled(canAdd);
    // canAdd already implies a dataset, so ds may be used here. An open, empty list thus allows
    // adding but not deleting, copying or editing.
    const bool hasRows = canAdd && ds->recordCount() > 0;
    btnDelete->setEnabled(hasRows);
    btnCopy->setEnabled(hasRows);
    btnEdit->setEnabled(hasRows);
}

bool TdictTemplate::AddRecord()
{
    return AddGridRecord(EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); });
}

bool TdictTemplate::EditRecord()
{
    return EditGridRecord(
        EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, false);
}

bool TdictTemplate::CopyRecord()
{
    return CopyGridRecord(
        EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, false);
}

bool TdictTemplate::DeleteRecord()
{
    DataSet *ds = grdData->dataSet();
    const morvane::db::Field *key = ds && ds->isActive() ? ds->findField(grdData->keyField()) : nullptr;
    // Read before the delete, because afterwards the dataset stands on another row or on none. 0
    // stands for no current row.
    const qint64 keyValue = key && !ds->isEmpty() ? key->asInteger() : 0;
    const bool deleted = DeleteGridRecords(grdData, DeletePrompt);
    // The caller's record is touched only while it is being edited or inserted; in browse state it
    // keeps its values.
    if (deleted && TargetDataSet &&
        (TargetDataSet->state() == DataSetState::Edit || TargetDataSet->state() == DataSetState::Insert)) {
        morvane::db::Field *target = TargetDataSet->findField(IdFieldName);
        // Clears the pick if it pointed at the deleted row. With key 12 deleted, a caller's field
        // holding 12 is emptied together with its name field, while one holding 7 stays as it is.
        if (target && !target->isNull() && target->asInteger() == keyValue) {
            target->setValue(QVariant());
            if (!NameFieldName.isEmpty())
                TargetDataSet->field(NameFieldName).setValue(QVariant());
        }
    }
    UpdateButtons();
    return deleted;
}

void TdictTemplate::RefreshKeepPosition()
{
    RefreshGridKeepPosition(grdData);
    UpdateButtons();
}

void TdictTemplate::PrintGrid()
{
    // The button stays enabled for everyone; the right to print is checked at the click, and a
    // refusal is explained in a message.
    if (!CurrentUserIsAdmin && !SharedSettings.UserCanPrintData) {
        MessageDlgEx(msg(u"msgOnlyAdminCanPrintGrid"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    // A failed preview leaves the window as it was; the user learns why.
    morvane::runGuarded([this] {
        grdData->setPrintTitle(lblTitle->text().trimmed());
        grdData->setPrintFooter(msg(u"msgReportFooter"_s));
        TfmInnerTemplate::PreviewGrid(grdData);
    });
}

bool TdictTemplate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdData->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys of the numeric keypad carry an extra modifier. Dropping it lets the keypad's
        // Insert, Delete and Enter work like those of the main block.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Returns true even when the button is disabled: the key is used up, so the view cannot
        // act on it in its own way.
        auto clickIfEnabled = [](QAbstractButton *button) {
            if (button->isEnabled())
                button->click();
            return true;
        };
        if (mods == Qt::NoModifier && key->key() == Qt::Key_Insert)
            return clickIfEnabled(btnNew);
        if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete)
            return clickIfEnabled(btnDelete);
        // F2 and Alt+Enter both edit. Enter without Alt is not taken here and goes on to the view.
        if ((mods == Qt::NoModifier && key->key() == Qt::Key_F2) ||
            (mods == Qt::AltModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)))
            return clickIfEnabled(btnEdit);
        if (mods == Qt::NoModifier && key->key() == Qt::Key_F5) {
            RefreshKeepPosition();
            return true;
        }
        if (mods == Qt::ControlModifier && key->key() == Qt::Key_A) {
            grdData->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
