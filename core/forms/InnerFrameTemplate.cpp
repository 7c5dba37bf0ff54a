/*
 * Builds a list section's frame, a grid above a row of buttons, and routes buttons, keys and the
 * double click into the same record methods. A section passes its dataset to SetMainDataSet, which
 * feeds both dsMain and the grid; SetListQuery does nothing before that. The record methods hand
 * the section's dialog and prompts to the grid routines, and UpdateButtons then works out from the
 * dataset's state what is enabled. Insert, Delete and F2 go through the buttons, so UpdateButtons
 * governs them as well. The print previewer is one function shared by the whole program.
 */
#include "InnerFrameTemplate.h"

#include "AdminDataModule.h"
#include "Colors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "GridOptionsForm.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

// The static is made at the first call, so a previewer set early is not overwritten by a later
// initialisation. The returned reference lets setPrintPreviewer exchange it in place.
TfmInnerTemplate::PrintPreviewer &printPreviewer()
{
    static TfmInnerTemplate::PrintPreviewer previewer = [](DataGrid *grid) { grid->printPreview(); };
    return previewer;
}

QToolButton *imageButton(QWidget *parent, const QString &name, QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(icon));
    return button;
}

TWebStyleButton *webButton(QWidget *parent, const QString &name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(name);
    return button;
}

// Level n of the group rows' band: RGB(v, v, v) with v = 235 - 10n.
QColor groupLevelColor(int level)
{
    // Level 0 gives 235 and level 3 gives 205; at level 24 the formula reaches -5 and is held at
    // 0, since a colour component may not be negative.
    const int v = std::max(0, 235 - 10 * level);
    return QColor(v, v, v);
}

} // namespace

TfmInnerTemplate::TfmInnerTemplate(QWidget *owner, const QString &name) : TfmBaseTemplate(owner, name)
{
    auto *layout = new QVBoxLayout(pnlGridAndButtons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grdData = new DataGrid(pnlGridAndButtons);
    grdData->setObjectName(u"grdData"_s);
    grdData->setKeyField(u"id"_s);
    grdData->setGroupPanelVisible(true);
    grdData->setSummarySeparator(u", "_s);
    grdData->setSelectionColors(colorFromBgr(16766935), colorFromBgr(16774388), Qt::black);
    grdData->setCellStyleHook(GetGridStripeColor);
    grdData->setLevelColorHook(groupLevelColor);
    layout->addWidget(grdData, 1);

    pnlButtonArea = new QWidget(pnlGridAndButtons);
    pnlButtonArea->setObjectName(u"pnlButtonArea"_s);
    auto *buttons = new QHBoxLayout(pnlButtonArea);
    buttons->setContentsMargins(4, 4, 4, 4);
    btnPrint = imageButton(pnlButtonArea, u"btnPrint"_s, QStyle::SP_FileDialogDetailedView);
    btnChooseSalesColumn =
        imageButton(pnlButtonArea, u"btnChooseSalesColumn"_s, QStyle::SP_FileDialogListView);
    btnCustomizeSalesGrid =
        imageButton(pnlButtonArea, u"btnCustomizeSalesGrid"_s, QStyle::SP_FileDialogInfoView);
    btnRefresh = imageButton(pnlButtonArea, u"btnRefresh"_s, QStyle::SP_BrowserReload);
    btnNew = webButton(pnlButtonArea, u"btnNew"_s);
    btnEdit = webButton(pnlButtonArea, u"btnEdit"_s);
    btnDelete = webButton(pnlButtonArea, u"btnDelete"_s);
    btnCopy = webButton(pnlButtonArea, u"btnCopy"_s);
    // The casts give the list one element type; the buttons' own types differ from QWidget only by
    // inheritance, which the braces do not deduce.
    for (QWidget *w : {static_cast<QWidget *>(btnPrint), static_cast<QWidget *>(btnChooseSalesColumn),
                       static_cast<QWidget *>(btnCustomizeSalesGrid), static_cast<QWidget *>(btnRefresh)})
        buttons->addWidget(w);
    // The stretch takes the spare width, so the record buttons stay at the far end.
    buttons->addStretch(1);
    for (QWidget *w : {btnNew, btnEdit, btnDelete, btnCopy})
        buttons->addWidget(w);
    layout->addWidget(pnlButtonArea);

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(u"pmGrid"_s);

    // The lambdas call virtual methods at click time, so a section's override runs although the
    // connection is made here.
    connect(btnNew, &QPushButton::clicked, this, [this] { AddRecord(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditRecord(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteRecord(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { CopyRecord(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { RefreshKeepPosition(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnChooseSalesColumn, &QToolButton::clicked, this,
            [this] { grdData->showColumnCustomization([this] { return btnChooseSalesColumn->toolTip(); }); });
    connect(btnCustomizeSalesGrid, &QToolButton::clicked, this, [this] { btnCustomizeSalesGridClick(); });
    connect(grdData, &DataGrid::nodeDoubleClicked, this, [this](const QModelIndex &node) {
        if (!grdData->isGroupRow(node)) // a group row opens and closes
            clickIfEnabled(btnEdit);
    });
    // With this policy the view emits a signal instead of handling the menu event itself. The menu
    // is empty until a section fills it, and an empty one is not popped up.
    grdData->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!pmGrid->isEmpty())
            pmGrid->popup(grdData->view()->viewport()->mapToGlobal(pos));
    });
    // The focused view receives the key presses, not the frame, so the filter has to sit on the
    // view.
    grdData->view()->installEventFilter(this);
    // Virtual calls do not reach a section's override while this constructor runs, so a section
    // sets its own texts and button states itself. Both calls need the grid and buttons made
    // above.
    TfmInnerTemplate::Retranslate();
    UpdateButtons();
}

TfmInnerTemplate::~TfmInnerTemplate()
{
    // An exception that left a destructor would end the program, so a failed store is only logged.
    try {
        grdData->storeLayout();
    } catch (const std::exception &e) {
        qWarning() << "grid layout not stored:" << e.what();
    }
}

void TfmInnerTemplate::Retranslate()
{
    TfmBaseTemplate::Retranslate();
    btnPrint->setToolTip(msg(u"Print"_s));
    btnChooseSalesColumn->setToolTip(msg(u"Column customizing"_s));
    btnCustomizeSalesGrid->setToolTip(msg(u"Display params and export"_s));
    btnRefresh->setToolTip(msg(u"Refresh"_s));
    btnNew->setText(msg(u"Add..."_s));
    btnEdit->setText(msg(u"Edit..."_s));
    btnDelete->setText(msg(u"Delete..."_s));
    btnCopy->setText(msg(u"Copy..."_s));
}

void TfmInnerTemplate::SetMainDataSet(DataSet *dataSet)
{
    dsMain->setDataSet(dataSet);
    grdData->setDataSet(dataSet);
    // The layout can be restored only once the grid has its dataset. SetGridLayoutKey restores
    // too, so key and dataset may be set in either order.
    grdData->restoreLayout();
    UpdateButtons();
}

void TfmInnerTemplate::SetGridLayoutKey(const QString &key)
{
    grdData->setRegistryPath(key);
    grdData->restoreLayout(); // nothing until the grid has its dataset
}

// The parts are joined only where they hold text: "SELECT a FROM t" with blank conditions and the
// order "a" gives "SELECT a FROM t ORDER BY a". Because WHERE is added here, the select must not
// bring its own when there are conditions. When restricted, the conditions come from
// AddRightsClause instead.
QString TfmInnerTemplate::ListSql(const TSectionListQuery &query, bool restricted)
{
    const QString conditions =
        restricted ? TdmAdmin::AddRightsClause(query.conditions, query.table, query.rightsTable)
                   : query.conditions.trimmed();
    QString sql = query.select;
    if (!conditions.isEmpty())
        sql += u" WHERE "_s + conditions;
    if (!query.orderBy.isEmpty())
        sql += u" ORDER BY "_s + query.orderBy;
    return sql;
}

void TfmInnerTemplate::SetListQuery(const TSectionListQuery &query)
{
    DataSet *ds = dsMain->dataSet();
    if (!ds)
        return;
    const bool restricted = !CurrentUserIsAdmin;
    ds->setSql(ListSql(query, restricted));
    if (restricted) {
        ds->setParam(u"Contact_id"_s, CurrentUserId);
        return;
    }
    // A text without the clause must not keep its parameter.
    const morvane::db::Params kept = ds->params();
    // The copy above is taken first because this empties the dataset's parameters. All but
    // Contact_id, matched in any letter case, are put back: State = 1 and contact_id = 7 leave
    // State = 1.
    ds->clearParams();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it.key().compare(u"Contact_id"_s, Qt::CaseInsensitive) != 0)
            ds->setParam(it.key(), it.value());
    }
}

// Everything needs a dataset in browse state. Without a dialog, a grid that has columns counts as
// the editor. An empty list enables only New. Delete and Copy read the state of btnNew, so it must
// be set first. Edit does not depend on CanWrite, because EditRecord passes !CanWrite on to the
// grid routine.
void TfmInnerTemplate::UpdateButtons()
{
    const DataSet *ds = grdData->dataSet();
    const bool browsing = ds && ds->state() == DataSetState::Browse;
    const bool hasEditor = EditDialog || (grdData->dataModel() && grdData->dataModel()->columnCount() > 0);
    const bool hasRecords = browsing && ds->recordCount() > 0;
    btnNew->setEnabled(browsing && hasEditor);
    btnDelete->setEnabled(CanWrite && btnNew->isEnabled() && hasRecords);
    btnCopy->setEnabled(btnNew->isEnabled() && hasRecords);
    btnEdit->setEnabled(browsing && hasEditor && hasRecords);
}

bool TfmInnerTemplate::AddRecord()
{
    return AddGridRecord(EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); });
}

bool TfmInnerTemplate::EditRecord()
{
    return EditGridRecord(
        EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !CanWrite);
}

bool TfmInnerTemplate::CopyRecord()
{
    return CopyGridRecord(
        EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, false);
}

bool TfmInnerTemplate::DeleteRecord()
{
    const bool deleted = DeleteGridRecords(grdData, DeletePrompt);
    // DeleteGridRecords takes no callback, so the buttons are updated here, whether or not a
    // record went.
    UpdateButtons();
    return deleted;
}

void TfmInnerTemplate::RefreshKeepPosition()
{
    try {
        RefreshGridKeepPosition(grdData);
    } catch (...) {
        // A failed refresh may have changed the dataset's state, so the buttons follow it before
        // the error goes on to the caller.
        UpdateButtons();
        throw;
    }
    UpdateButtons();
}

void TfmInnerTemplate::btnPrintClick()
{
    // UpdateButtons leaves btnPrint alone, so the right to print is checked at the click.
    if (!CurrentUserIsAdmin && !SharedSettings.UserCanPrintData) {
        MessageDlgEx(msg(u"msgOnlyAdminCanPrintGrid"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    try {
        grdData->setPrintTitle(lblFrameCaption->text());
        grdData->setPrintFooter(msg(u"msgReportFooter"_s));
        printPreviewer()(grdData);
    } catch (const std::exception &e) {
        // The preview is a convenience: its failure leaves the list as it is.
        qWarning() << "print preview failed:" << e.what();
    }
}

void TfmInnerTemplate::btnCustomizeSalesGridClick()
{
    TfrmGridOptions *dialog = GridOptionsDialog(window());
    // The section's caption becomes the save dialog's file name, so it is set before the options
    // are shown.
    dialog->SaveDialog.FileName = lblFrameCaption->text();
    ShowGridOptions(grdData);
}

void TfmInnerTemplate::PreviewGrid(DataGrid *grid)
{
    printPreviewer()(grid);
}

TfmInnerTemplate::PrintPreviewer TfmInnerTemplate::setPrintPreviewer(PrintPreviewer previewer)
{
    // The previous previewer is returned so that a caller can put it back.
    return std::exchange(printPreviewer(), std::move(previewer));
}

void TfmInnerTemplate::clickIfEnabled(TWebStyleButton *button)
{
    if (button->isEnabled())
        button->click();
}

bool TfmInnerTemplate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != grdData->view() || event->type() != QEvent::KeyPress)
        return TfmBaseTemplate::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad keys carry an extra modifier. Dropping it makes Alt with the keypad's Enter compare
    // equal to plain Alt, like the main Enter key.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Insert)
        clickIfEnabled(btnNew);
    else if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete)
        clickIfEnabled(btnDelete);
    else if ((mods == Qt::NoModifier && key->key() == Qt::Key_F2) || (mods == Qt::AltModifier && enter))
        clickIfEnabled(btnEdit);
    else if (mods == Qt::NoModifier && key->key() == Qt::Key_F5)
        RefreshKeepPosition();
    else if (mods == Qt::ControlModifier && key->key() == Qt::Key_A)
        grdData->selectAll();
    else
        return TfmBaseTemplate::eventFilter(watched, event);
    // The key counts as handled even when its button was disabled, so the view does not act on it
    // as well.
    return true;
}
