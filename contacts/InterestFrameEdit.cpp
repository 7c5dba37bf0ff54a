/*
 * Edits one product interest: a tree of product groups beside bound editors for the description
 * and the two dates. The tree is not bound to the edited row, so takeGroup copies the focused
 * group into it, and LocateGroup moves the focus the other way with m_showing set to keep that
 * copy from running. The groups are loaded on first need, by LocateGroup or FormShow, and OK goes
 * on to the base class once the date range passes.
 */
#include "InterestFrameEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DetailListTab.h"
#include "Field.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

TfrmInterestFrameEdit::TfrmInterestFrameEdit(morvane::db::Connection &connection, QWidget *parent)
    : TfrmEditTemplate(parent)
{
    setObjectName(u"frmInterestFrameEdit"_s);
    cdProductGroup = new DataSet(this);
    cdProductGroup->setConnection(&connection);
    cdProductGroup->setKeyField(u"id"_s);
    cdProductGroup->setSql(u"SELECT id, Name, Parent_id, IsRoot FROM xr_ProductGroup ORDER BY Name"_s);

    auto *grid = new QGridLayout(pnlControls);
    tlProductGroup = new morvane::grid::DataTreeList(pnlControls);
    tlProductGroup->setObjectName(u"tlProductGroup"_s);
    tlProductGroup->setKeyField(u"id"_s);
    tlProductGroup->setParentField(u"Parent_id"_s);
    tlProductGroup->setMinimumHeight(160);
    // Top-level groups are drawn bold and dark blue to set them apart from their subgroups.
    tlProductGroup->setCellStyleHook(
        [](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            if (cell.level == 0) {
                style.textColor = QColor(0, 0, 128);
                style.font.setBold(true);
            }
        });
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    edtDateBegin = BoundEditor<TDBDateEdit>("edtDateBegin", "DateBegin");
    edtDateEnd = BoundEditor<TDBDateEdit>("edtDateEnd", "DateEnd");
    // Grid row n pairs m_labels[n] with editors[n], and Retranslate lists its keys in the same
    // order, so a new field has to be added at the same position in both.
    QWidget *editors[] = {tlProductGroup, edtDescription, edtDateBegin, edtDateEnd};
    for (int row = 0; row < 4; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        grid->addWidget(m_labels[row], row, 0, Qt::AlignTop);
        grid->addWidget(editors[row], row, 1);
    }
    grid->setColumnMinimumWidth(1, 280);
    connect(tlProductGroup, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        if (!m_showing)
            takeGroup();
    });
    Retranslate();
}

void TfrmInterestFrameEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels do not exist until the constructor has built them, so an earlier call stops here.
    if (!m_labels[0])
        return;
    const char *keys[] = {"eProductGroup:", "eDescription:", "eStartDate:", "eCloseDate:"};
    for (int i = 0; i < 4; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
}

// Does its work once: while the data set stays open, later calls return at once and keep the
// loaded groups and the tree's expanded state.
void TfrmInterestFrameEdit::openGroups()
{
    if (cdProductGroup->isActive())
        return;
    cdProductGroup->open();
    tlProductGroup->setDataSet(cdProductGroup);
    for (const QString &hidden : {u"id"_s, u"Parent_id"_s, u"IsRoot"_s}) {
        const int column = tlProductGroup->columnOfField(hidden);
        if (column >= 0)
            tlProductGroup->view()->setColumnHidden(column, true);
    }
    tlProductGroup->view()->setHeaderHidden(true);
    tlProductGroup->view()->expandAll();
}

void TfrmInterestFrameEdit::LocateGroup(const QVariant &groupId)
{
    openGroups();
    const QModelIndex node = tlProductGroup->nodeOfKey(groupId);
    if (node.isValid()) {
        // Moving the focus emits focusedRowChanged; without the flag, merely showing a row's group
        // would write it back into a row being edited.
        m_showing = true;
        tlProductGroup->setFocusedNode(node);
        m_showing = false;
    }
}

// Writes into a row in Edit or Insert state and otherwise does nothing, so browsing the tree
// changes no data. The name is set along with the id so that the row's joined ProductGroupName
// matches the new group.
void TfrmInterestFrameEdit::takeGroup()
{
    DataSet *row = dsMainEdit->dataSet();
    if (!row || !(row->state() == DataSetState::Edit || row->state() == DataSetState::Insert))
        return;
    const QModelIndex node = tlProductGroup->focusedNode();
    if (!node.isValid())
        return;
    // The tree's order differs from the data set's, so the node is mapped to its source row before
    // the name is read.
    const int source = tlProductGroup->sourceRowOf(node);
    row->field(u"ProductGroup_id"_s).setValue(tlProductGroup->keyOfNode(node));
    row->field(u"ProductGroupName"_s)
        .setValue(cdProductGroup->valueAt(source, cdProductGroup->field(u"Name"_s).index()));
}

void TfrmInterestFrameEdit::FormShow()
{
    openGroups();
    TfrmEditTemplate::FormShow();
    DataSet *row = dsMainEdit->dataSet();
    // A group that already has the focus gives no change signal, so a new row without a group
    // takes the focused one here; a group already set is kept.
    if (row && row->state() == DataSetState::Insert && row->field(u"ProductGroup_id"_s).isNull())
        takeGroup();
}

void TfrmInterestFrameEdit::btnOKClick()
{
    // Takes the focus from the editor in use, so that a value it writes on losing focus is in the
    // row before the dates are checked. A failed check returns early and the base class's OK
    // handling does not run.
    btnOK->setFocus();
    if (DataSet *row = dsMainEdit->dataSet(); row && !CheckDateRange(*row))
        return;
    TfrmEditTemplate::btnOKClick();
}
